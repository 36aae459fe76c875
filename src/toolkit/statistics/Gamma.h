/* Gamma law with shape a and scale b (mean a b, variance a b^2).
 *
 * Densities in Loader's saddle-point form through the Poisson density:
 * f(x) = p(a - 1; x/b) / b for a >= 1 and p(a; x/b) a / x for a < 1, accurate
 * for large shapes where x^(a-1) and Gamma(a) would overflow separately.
 * cdf: the regularised incomplete gamma ratio P(a, x/b).
 * Sampling: Marsaglia and Tsang (2000), "A simple method for generating gamma
 * variables", for a > 1; the exponential for a = 1; Ahrens and Dieter (1974)
 * GS method for a < 1. The constructor caches the sampling constants
 * (d = a - 1/3, c = 1/sqrt(9 d) for a >= 1; c = 1 + a/e for a < 1).
 *
 * Accuracy against R's dgamma (tests/cpp/statistics/Gamma_test.cpp, tables
 * written by tools/make-reference-tables.R):
 *  - x in 1e-8 .. 1e4, shapes 0.3 .. 100, scales 0.5 and 2: worst relative
 *    error 3.8e-14 (pdf) and 1.2e-15 (lpdf);
 *  - x from the smallest denormal to 1.8e308, shapes 0.05 .. 1e4, scales 0.5,
 *    1 and 2: lpdf within 1.2e-13 of R relative to max(|lpdf|, 1), the same
 *    infinities where R gives one; for a < 1 and tiny x both carry an
 *    absolute error of a few eps |ln x| (ln(a/x) and the Poisson log-density
 *    nearly cancel). pdf within 1.3e-13 relative of exp(R's lpdf) where it is
 *    a normal double (R's dgamma itself loses digits at denormal x, a < 1).
 * cdf: see GammaRatio.h.
 */
#ifndef ORB_STATISTICS_GAMMA_H
#define ORB_STATISTICS_GAMMA_H

#include "IUnivLaw.h"

namespace ORB {
class RandomGenerator;
}

namespace ORB {
namespace Law {

class Gamma : public IUnivLaw<double> {
 public:
  /** @throw ORB::domain_error when a or b is not finite or not positive. */
  Gamma(const double& a = 1.0, const double& b = 1.0);
  ~Gamma() override = default;

  double shape() const { return a_; }
  double scale() const { return b_; }

#ifndef ORB_NO_SHARED_GENERATORS
  double rand() const override;
#endif
  double pdf(const double& x) const override;
  double lpdf(const double& x) const override;
  double cdf(const double& t) const override;
  /** @throw ORB::runtime_error always: the Gamma quantile is not implemented. */
  double icdf(const double& p) const override;

#ifndef ORB_NO_SHARED_GENERATORS
  /** A draw from the generators the process shares: this module's, and
   *  for a = 1 the exponential law's (Exponential::rand(b)).
   *  @throw ORB::domain_error when a or b is not finite or not positive. */
  static double rand(const double& a, const double& b);
#endif
  /** The same draw from @p stream, and for a = 1 (an exponential draw)
   *  from @p exponentialStream. */
  static double rand(RandomGenerator& stream, RandomGenerator& exponentialStream, const double& a,
                     const double& b);
  /** The static forms compute what the member functions compute for a law
   * built with a and b; a NaN x gives NaN whatever a and b are.
   * @throw ORB::domain_error when a or b is not finite or not positive, as
   * rand; the text carries every argument of the call. */
  static double pdf(const double& x, const double& a, const double& b);
  static double lpdf(const double& x, const double& a, const double& b);
  static double cdf(const double& t, const double& a, const double& b);

#ifndef ORB_NO_SHARED_GENERATORS
  /** The generator of this module, which the process shares. */
  static RandomGenerator& sharedGenerator();
#endif
 private:
  double a_;
  double b_;
  double d_;  // a - 1/3 (a >= 1)
  double c_;  // 1/sqrt(9 d) (a >= 1) or 1 + a/e (a < 1)
};

}  // namespace Law
}  // namespace ORB

#endif  // ORB_STATISTICS_GAMMA_H
