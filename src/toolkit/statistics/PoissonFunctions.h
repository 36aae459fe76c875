/* Poisson density in the saddle-point form of C. Loader (2000),
 * "Fast and accurate computation of binomial probabilities":
 *
 *   p(x; lambda) = lambda^x e^-lambda / Gamma(x + 1)
 *                = exp(-E(x) - D(x, lambda)) / sqrt(2 pi x),
 *
 * with E the Stirling error and D(x, lambda) = x ln(x/lambda) + lambda - x the
 * deviance term, summed as a series when x and lambda are close (|v| < 1/8,
 * v = (x - lambda)/(x + lambda)) to avoid its cancellation. x is real, so this
 * is also the Gamma density up to a factor (used by Law::Gamma).
 *
 * Where x / lambda leaves the range of doubles the deviance term would
 * overflow, and the two limits R's dpois_raw takes are used instead: e^-lambda
 * when x <= lambda DBL_MIN, and the direct form -lambda + x ln lambda -
 * ln Gamma(x + 1) when lambda < x DBL_MIN (a denormal lambda, as for the Gamma
 * density at a denormal x); an infinite lambda gives 0.
 *
 * Accuracy against R (the Gamma(x + 1, 1) density at lambda, from dgamma;
 * tests/cpp/statistics/PoissonFunctions_test.cpp) for x in 0.3 .. 10000.5 and
 * lambda in 0.1 .. 10000: worst relative error 7.3e-14 (poissonPdf, the
 * rounding of its exponent, up to 16 eps per unit of |ln p|) and 2.1e-15
 * (poissonLnPdf). Extreme arguments are measured through Law::Gamma (Gamma.h).
 */
#ifndef ORB_STATISTICS_POISSONFUNCTIONS_H
#define ORB_STATISTICS_POISSONFUNCTIONS_H

namespace ORB {
namespace Funct {

double devianceTerm(const double& x, const double& lambda);

double poissonPdf(const double& x, const double& lambda);
double poissonPdf(const int& x, const double& lambda);
double poissonLnPdf(const double& x, const double& lambda);
double poissonLnPdf(const int& x, const double& lambda);

}  // namespace Funct
}  // namespace ORB

#endif  // ORB_STATISTICS_POISSONFUNCTIONS_H
