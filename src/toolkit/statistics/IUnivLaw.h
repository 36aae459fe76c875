/* Interface of the univariate laws. Type is the type of the variate: double
 * for the continuous laws, int for the categorical law. Every concrete law
 * also offers static functions taking the parameters explicitly, which the
 * models call per observation without building a law object. */
#ifndef ORB_STATISTICS_IUNIVLAW_H
#define ORB_STATISTICS_IUNIVLAW_H

#include "ILawBase.h"

namespace ORB {
namespace Law {

template <class Type>
class IUnivLaw : public ILawBase {
 public:
  ~IUnivLaw() override = default;
#ifndef ORB_NO_SHARED_GENERATORS
  /** @return one draw from the generator of the law's module, which the
   *  process shares. */
  virtual Type rand() const = 0;
#endif
  /** @return the density (the probability for int) at x. */
  virtual double pdf(const Type& x) const = 0;
  /** @return the natural logarithm of the density at x. */
  virtual double lpdf(const Type& x) const = 0;
  /** @return the distribution function at the real t. */
  virtual double cdf(const double& t) const = 0;
  /** @return the quantile of probability p. */
  virtual Type icdf(const double& p) const = 0;

 protected:
  explicit IUnivLaw(const std::string& name) : ILawBase(name) {}
  IUnivLaw(const IUnivLaw&) = default;
  IUnivLaw& operator=(const IUnivLaw&) = default;
};

}  // namespace Law
}  // namespace ORB

#endif  // ORB_STATISTICS_IUNIVLAW_H
