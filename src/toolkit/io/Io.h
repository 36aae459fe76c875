/* Umbrella header of the toolkit's text output: the table of text columns
 * and the export of arrays into it, by which every parameter is printed.
 * It sits above the arrays, whose ranges and typed columns it is made of. */
#ifndef ORB_IO_IO_H
#define ORB_IO_IO_H

#include "ExportToCsv.h"
#include "TReadWriteCsv.h"

#endif  // ORB_IO_IO_H
