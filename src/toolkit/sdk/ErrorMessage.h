/* Builds the text every toolkit exception carries:
 *
 *   "Error in " + where + "(" + arg1 + "," + arg2 ... + ")\nWhat: " + what
 *
 * Arguments are the values of the failing call in the order of its
 * parameters, each converted with typeToString. Typical use:
 *
 *   throw ORB::runtime_error(ORB::errorMessage("IArray2D::resize",
 *                                              "cannot operate on reference", I, J));
 */
#ifndef ORB_SDK_ERRORMESSAGE_H
#define ORB_SDK_ERRORMESSAGE_H

#include <string>

#include "TypeToString.h"

namespace ORB {
namespace hidden {

inline void appendArguments(std::string&) {}

template <class First, class... Rest>
void appendArguments(std::string& text, const First& first, const Rest&... rest) {
  text += typeToString(first);
  if (sizeof...(rest) > 0) text += ",";
  appendArguments(text, rest...);
}

}  // namespace hidden

template <class... Args>
std::string errorMessage(const std::string& where, const std::string& what, const Args&... args) {
  std::string text = "Error in " + where;
  text += "(";
  hidden::appendArguments(text, args...);
  text += ")\nWhat: ";
  text += what;
  return text;
}

}  // namespace ORB

#endif  // ORB_SDK_ERRORMESSAGE_H
