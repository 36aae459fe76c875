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
