/* Regularised incomplete gamma ratio
 *
 *   P(a, x) = gamma(a, x) / Gamma(a) = (1/Gamma(a)) int_0^x t^(a-1) e^-t dt,
 *   Q(a, x) = 1 - P(a, x),
 *
 * for a > 0, x >= 0. Branches, in order:
 *  - x <= 1: the power series of gamma(a, x) as an alternating series summed
 *    with the acceleration of Cohen, Rodriguez Villegas and Zagier (34 terms);
 *    Q through e^x - 1 to keep its accuracy when P is small;
 *  - x < 0.75 a (or a < 100 and x < a): the series x^a e^-x / Gamma(a + 1)
 *    sum_n x^n / ((a + 1) ... (a + n));
 *  - x > a / 0.75 (or a < 100 and x >= a): for a > 1 the downward recurrence
 *    Q(a, x) = Q(a - 1, x) + x^(a-1) e^-x / Gamma(a) ending in the series or
 *    the continued fraction; for a <= 1 Legendre's continued fraction for Q,
 *    evaluated by the three-term recurrence with rescaling;
 *  - a >= 100 and x near a: the uniform asymptotic expansion of Temme (1979)
 *    in the variable eta = sign(x - a') sqrt(2 D(a', x)), a' = a - 1.
 * The prefactor x^a e^-x / Gamma(a) is computed in Loader's form
 * (PoissonFunctions.h), which keeps it accurate for large a and x.
 *
 * Accuracy against R's pgamma, both tails (tests/cpp/statistics/
 * GammaRatio_test.cpp), shapes 1e-8 .. 1e4 and x 1e-8 .. 1.3e4 over every
 * branch: worst relative error 6.7e-13 for P and 4.0e-13 for Q (the
 * asymptotic branch; 3e-13 or less elsewhere), within the bound
 * (1e-13 + 16 eps |ln P|) that the deviance term's rounding imposes on any
 * algorithm; for x <= 1 and a tiny shape Q is accurate to 4e-16 absolutely
 * (6e-8 relative at a = 1e-8), ln Gamma(1 + a) having an absolute error of eps.
 */
#ifndef ORB_STATISTICS_GAMMARATIO_H
#define ORB_STATISTICS_GAMMARATIO_H

namespace ORB {
namespace Funct {

/** @return P(a, x) when lowerTail, else Q(a, x). */
double gammaRatio(const double& a, const double& x, bool lowerTail);
inline double gammaRatioP(const double& a, const double& x) { return gammaRatio(a, x, true); }
inline double gammaRatioQ(const double& a, const double& x) { return gammaRatio(a, x, false); }

/** x^a e^-x / Gamma(a) = a poissonPdf(a, x). */
double gammaRatioPrefactor(const double& a, const double& x);
double gammaRatioSeries(const double& a, const double& x, bool lowerTail);
double gammaRatioContinuedFraction(const double& a, const double& x, bool lowerTail);
double gammaRatioRecurrence(const double& a, const double& x, bool lowerTail);

}  // namespace Funct
}  // namespace ORB

#endif  // ORB_STATISTICS_GAMMARATIO_H
