/* Umbrella header of the toolkit's diagnostics: exceptions, value-to-text
 * conversion and the message form. */
#ifndef ORB_SDK_SDK_H
#define ORB_SDK_SDK_H

#include "Exceptions.h"
#include "TypeToString.h"
#include "ErrorMessage.h"

#endif  // ORB_SDK_SDK_H
