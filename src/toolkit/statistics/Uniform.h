/* Uniform law on [a, b]; draws lie strictly inside (a, b). Closed forms,
 * exact up to the rounding of one division or logarithm; no reference table. */
#ifndef ORB_STATISTICS_UNIFORM_H
#define ORB_STATISTICS_UNIFORM_H

#include "IUnivLaw.h"

namespace ORB {
class RandomGenerator;
}

namespace ORB {
namespace Law {

class Uniform : public IUnivLaw<double> {
 public:
  /** @throw ORB::invalid_argument when b - a <= 0 (a NaN width passes). */
  Uniform(const double& a = 0.0, const double& b = 1.0);
  Uniform(const Uniform& law);
  ~Uniform() override = default;

  double lower() const { return a_; }
  double upper() const { return b_; }

#ifndef ORB_NO_SHARED_GENERATORS
  double rand() const override;
#endif
  double pdf(const double& x) const override;
  double lpdf(const double& x) const override;
  double cdf(const double& t) const override;
  double icdf(const double& p) const override;

#ifndef ORB_NO_SHARED_GENERATORS
  /** A draw from the generator of this module, which the process shares. */
  static double rand(const double& a, const double& b);
#endif
  /** A draw a + (b - a) u, u the next open uniform of @p stream. */
  static double rand(RandomGenerator& stream, const double& a, const double& b);
  /** The static densities compute what the member functions compute for a
   * law built with a and b; a non-finite x is returned unchanged first.
   * @throw ORB::invalid_argument when b - a <= 0, as the constructor; the
   * text carries every argument of the call. */
  static double pdf(const double& x, const double& a, const double& b);
  static double lpdf(const double& x, const double& a, const double& b);

#ifndef ORB_NO_SHARED_GENERATORS
  /** The generator of this module, which the process shares. */
  static RandomGenerator& sharedGenerator();
#endif
 private:
  double a_;
  double b_;
  double range_;  // b - a
};

}  // namespace Law
}  // namespace ORB

#endif  // ORB_STATISTICS_UNIFORM_H
