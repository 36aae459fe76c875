/* Root of the probability laws: holds the law's name ("Normal", "Gamma",
 * "Uniform", "Exponential", "Categorical"), set by each concrete constructor. */
#ifndef ORB_STATISTICS_ILAWBASE_H
#define ORB_STATISTICS_ILAWBASE_H

#include <string>

namespace ORB {
namespace Law {

class ILawBase {
 public:
  virtual ~ILawBase() = default;
  const std::string& name() const { return name_; }

 protected:
  explicit ILawBase(const std::string& name) : name_(name) {}
  ILawBase(const ILawBase&) = default;
  ILawBase& operator=(const ILawBase&) = default;

  std::string name_;
};

}  // namespace Law
}  // namespace ORB

#endif  // ORB_STATISTICS_ILAWBASE_H
