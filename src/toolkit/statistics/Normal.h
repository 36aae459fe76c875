/* Normal law N(mu, sigma^2), sigma the standard deviation; sigma = 0 is a
 * degenerate law at mu.
 *
 * cdf: W. J. Cody (1969), "Rational Chebyshev approximations for the error
 * function", written for the normal argument, on the three ranges his
 * coefficients were fitted for: |z| <= 0.46875 sqrt 2, <= 4 sqrt 2 (w = |z|/sqrt 2
 * <= 4) and beyond; exp(-z^2/2) is split as in Cody (1993), ACM TOMS 715, so
 * that the rounding of z^2 does not grow with z. icdf: P. J. Acklam's rational
 * approximation of the normal quantile (relative error 1.15e-9) followed by
 * one Halley step on Cody's cdf.
 *
 * Accuracy against R (tests/cpp/statistics/Normal_test.cpp, tables written
 * by tools/make-reference-tables.R):
 *  - cdf: worst relative error 7.8e-16 against pnorm over -37.5 <= z <= 8.25
 *    (step 1/64 and both sides of each switch), upper tails included; below
 *    -37.5 R gives 0 and the cdf a denormal;
 *  - icdf: worst error 4.4e-16 relative to max(|q|, 1) against qnorm for
 *    1e-300 <= p <= 1 - 1e-10; below about 1e-310 the Halley step overflows and
 *    Acklam's estimate is returned alone (1.8e-9 relative at the smallest
 *    denormal).
 */
#ifndef ORB_STATISTICS_NORMAL_H
#define ORB_STATISTICS_NORMAL_H

#include "IUnivLaw.h"

namespace ORB {
class RandomGenerator;
}

namespace ORB {
namespace Law {

class Normal : public IUnivLaw<double> {
 public:
  /** @throw ORB::domain_error when mu or sigma is not finite or sigma < 0. */
  Normal(const double& mu = 0.0, const double& sigma = 1.0);
  ~Normal() override = default;

  double mu() const { return mu_; }
  double sigma() const { return sigma_; }

#ifndef ORB_NO_SHARED_GENERATORS
  double rand() const override;
#endif
  double pdf(const double& x) const override;
  double lpdf(const double& x) const override;
  double cdf(const double& t) const override;
  double icdf(const double& p) const override;

#ifndef ORB_NO_SHARED_GENERATORS
  /** A draw from the generator of this module, which the process shares.
   *  No check: sigma = 0 returns mu without drawing. */
  static double rand(const double& mu, const double& sigma);
#endif
  /** The same draw from @p stream. */
  static double rand(RandomGenerator& stream, const double& mu, const double& sigma);
  /** The static forms compute what the member functions compute for a law
   * built with mu and sigma.
   * @throw ORB::domain_error when the argument is not finite (p outside [0, 1]
   * for icdf), then when mu or sigma is not finite or sigma < 0, as the
   * constructor; the text then carries every argument of the call. */
  static double pdf(const double& x, const double& mu, const double& sigma);
  static double lpdf(const double& x, const double& mu, const double& sigma);
  static double cdf(const double& t, const double& mu, const double& sigma);
  static double icdf(const double& p, const double& mu, const double& sigma);

#ifndef ORB_NO_SHARED_GENERATORS
  /** The generator of this module, which the process shares. */
  static RandomGenerator& sharedGenerator();
#endif
 private:
  double mu_;
  double sigma_;
};

}  // namespace Law
}  // namespace ORB

#endif  // ORB_STATISTICS_NORMAL_H
