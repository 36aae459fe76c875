/* The toolkit's exception hierarchy.
 *
 * Every structural failure of the toolkit (a missing link between objects,
 * an index outside a range, an array that may not change shape, a failed
 * allocation, a parameter outside the domain of a law) throws one of these
 * classes by value. Each object carries one complete text, built by
 * ORB::errorMessage() in the form
 *
 *   Error in <where>(<arg1>,<arg2>)
 *   What: <what>
 *
 * The root deliberately does not derive from std::exception: the failures of
 * the estimation steps travel on another channel (ORB::Clust::exceptions), and
 * the package layer translates these objects into R errors itself.
 */
#ifndef ORB_SDK_EXCEPTIONS_H
#define ORB_SDK_EXCEPTIONS_H

#include <string>

namespace ORB {

class Exception {
 public:
  Exception();
  explicit Exception(const std::string& text);
  Exception(const Exception& other) = default;
  Exception& operator=(const Exception& other) = default;
  virtual ~Exception();

  /** @return a copy of the complete text. */
  virtual std::string message() const;

 protected:
  std::string message_;
};

class logic_error : public Exception {
 public:
  explicit logic_error(const std::string& text);
};

class domain_error : public logic_error {
 public:
  explicit domain_error(const std::string& text);
};

class invalid_argument : public logic_error {
 public:
  explicit invalid_argument(const std::string& text);
};

class length_error : public logic_error {
 public:
  explicit length_error(const std::string& text);
};

class out_of_range : public logic_error {
 public:
  explicit out_of_range(const std::string& text);
};

class runtime_error : public Exception {
 public:
  explicit runtime_error(const std::string& text);
};

class range_error : public runtime_error {
 public:
  explicit range_error(const std::string& text);
};

class overflow_error : public runtime_error {
 public:
  explicit overflow_error(const std::string& text);
};

class underflow_error : public runtime_error {
 public:
  explicit underflow_error(const std::string& text);
};

}  // namespace ORB

#endif  // ORB_SDK_EXCEPTIONS_H
