/* Value-to-text conversion for error messages and text tables.
 *
 * typeToString writes a value to a string stream with a formatting
 * manipulator (decimal by default). The toolkit's missing values print as
 * "." : the missing integer 2147483647 and the missing real NaN. Doubles use
 * the stream's default format (6 significant digits, general notation).
 * Any type with an operator<< is accepted; index ranges print first:last
 * through the operator<< declared beside TRange.
 */
#ifndef ORB_SDK_TYPETOSTRING_H
#define ORB_SDK_TYPETOSTRING_H

#include <cmath>
#include <ios>
#include <sstream>
#include <string>

namespace ORB {

/** Text that every missing value prints as. */
inline const std::string& missingValueText() {
  static const std::string text(".");
  return text;
}

/** The toolkit's missing integer (also its "unknown size"). */
constexpr int missingInt = 2147483647;

template <class Type>
std::string typeToString(const Type& value, std::ios_base& (*format)(std::ios_base&) = std::dec) {
  std::ostringstream os;
  os << format << value;
  return os.str();
}

inline std::string typeToString(const int& value,
                                std::ios_base& (*format)(std::ios_base&) = std::dec) {
  if (value == missingInt) return missingValueText();
  std::ostringstream os;
  os << format << value;
  return os.str();
}

inline std::string typeToString(const double& value,
                                std::ios_base& (*format)(std::ios_base&) = std::dec) {
  if (std::isnan(value)) return missingValueText();
  std::ostringstream os;
  os << format << value;
  return os.str();
}

inline std::string typeToString(const std::string& value,
                                std::ios_base& (*)(std::ios_base&) = std::dec) {
  return value;
}

}  // namespace ORB

#endif  // ORB_SDK_TYPETOSTRING_H
