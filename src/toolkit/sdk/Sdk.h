/* Umbrella header of the toolkit's diagnostics: exceptions, value-to-text
 * conversion, the message form, the data-access contract and the
 * text-table writer. */
#ifndef ORB_SDK_SDK_H
#define ORB_SDK_SDK_H

#include "Exceptions.h"
#include "TypeToString.h"
#include "ErrorMessage.h"
#include "IDataHandler.h"
#include "TReadWriteCsv.h"
#include "ExportToCsv.h"

#endif  // ORB_SDK_SDK_H
