/* Umbrella header of the toolkit's diagnostics: exceptions, value-to-text
 * conversion, the message form and the data-access contract. The text-table
 * writer, which needs the arrays, is in io/. */
#ifndef ORB_SDK_SDK_H
#define ORB_SDK_SDK_H

#include "ErrorMessage.h"
#include "Exceptions.h"
#include "IDataHandler.h"
#include "TypeToString.h"

#endif  // ORB_SDK_SDK_H
