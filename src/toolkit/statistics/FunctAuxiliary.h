/* Small auxiliary functions of the incomplete gamma ratio.
 *
 *   standardNormalPdf(x), standardNormalCdf(x)  phi and Phi through erf/erfc
 *   expMinusOne(x)                              e^x - 1, Taylor series for
 *                                               eps < |x| < ln 2
 *   alternateSeriesSum(terms, n)                sum_j (-1)^j a_j accelerated by
 *       Cohen, Rodriguez Villegas and Zagier (2000), "Convergence acceleration
 *       of alternating series", algorithm 1, normalised so that the weights
 *       stay below 1; n terms are read (n = 0 means 34, which gives an error
 *       near 5.8^-34 ~ 1e-26 of the sum for totally monotone a_j).
 */
#ifndef ORB_STATISTICS_FUNCTAUXILIARY_H
#define ORB_STATISTICS_FUNCTAUXILIARY_H

#include <cmath>

namespace ORB {
namespace Funct {

double standardNormalPdf(const double& x);
double standardNormalCdf(const double& x);
double expMinusOne(const double& x);

/** @param terms a generator: each call terms() returns the next a_j (j = 0, 1, ...).
 *  @param n the number of terms read (0 means 34). */
template <class Terms>
double alternateSeriesSum(Terms& terms, int n) {
  const bool byDefault = (n == 0);
  if (byDefault) n = 34;
  // d = -2 / (g + 1/g), g = (3 + sqrt 8)^n; for n = 34, g + 1/g = 1.0684313016191274e26
  const double d = (n == 34)
                       ? -2.0 / 1.0684313016191274e26
                       : -2.0 / (std::pow(5.82842712474619, n) + std::pow(5.82842712474619, -n));
  double c = byDefault ? 1.0 : 1.0 + d;
  double m = -2.0 * n * n * d;
  double sum = terms() * c;
  for (int j = 1; j < n; ++j) {
    c = m - c;
    sum += terms() * c;
    m *= 2.0 * (j + n) * (j - n) / ((2.0 * j + 1.0) * (j + 1.0));
  }
  return sum;
}

}  // namespace Funct
}  // namespace ORB

#endif  // ORB_STATISTICS_FUNCTAUXILIARY_H
