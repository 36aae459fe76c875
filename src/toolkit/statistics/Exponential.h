/* Exponential law of scale s (mean s, density exp(-x/s)/s on x >= 0).
 * Closed forms, exact up to the rounding of exp and log; no reference table. */
#ifndef ORB_STATISTICS_EXPONENTIAL_H
#define ORB_STATISTICS_EXPONENTIAL_H

#include "IUnivLaw.h"

namespace ORB {
class RandomGenerator;
}

namespace ORB {
namespace Law {

class Exponential : public IUnivLaw<double> {
 public:
  /** @throw ORB::domain_error when scale is not finite or not positive. */
  explicit Exponential(const double& scale = 1.0);
  ~Exponential() override = default;

  double scale() const { return scale_; }

#ifndef ORB_NO_SHARED_GENERATORS
  double rand() const override;
#endif
  double pdf(const double& x) const override;
  double lpdf(const double& x) const override;
  double cdf(const double& t) const override;
  double icdf(const double& p) const override;

#ifndef ORB_NO_SHARED_GENERATORS
  /** A draw from the generator of this module, which the process shares.
   *  @throw ORB::domain_error when scale <= 0. */
  static double rand(const double& scale);
#endif
  /** The same draw from @p stream. */
  static double rand(RandomGenerator& stream, const double& scale);
  /** The static forms compute what the member functions compute for a law
   * built with scale; a NaN x gives NaN whatever the scale.
   * @throw ORB::domain_error when scale is not finite or not positive, as
   * the constructor; the text carries both arguments. */
  static double pdf(const double& x, const double& scale);
  static double lpdf(const double& x, const double& scale);

#ifndef ORB_NO_SHARED_GENERATORS
  /** The generator of this module, which the process shares. */
  static RandomGenerator& sharedGenerator();
#endif
 private:
  double scale_;
};

}  // namespace Law
}  // namespace ORB

#endif  // ORB_STATISTICS_EXPONENTIAL_H
