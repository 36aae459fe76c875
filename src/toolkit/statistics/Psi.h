/* Digamma function psi(x) = d/dx ln Gamma(x).
 *
 * Negative arguments by the reflection psi(x) = psi(1 - x) - pi / tan(pi x)
 * (poles at the non-positive integers return +inf); integers up to 20 by the
 * harmonic sum psi(n) = -gamma_E + sum_{k<n} 1/k; otherwise the recurrence
 * psi(x) = psi(x + 1) - 1/x up to x >= 10 and the asymptotic series
 * ln x - 1/(2x) - sum_k B_2k / (2k x^2k) with seven terms (Abramowitz and
 * Stegun 6.3.18).
 *
 * Accuracy against R's digamma (tests/cpp/statistics/Psi_test.cpp) for x in
 * 1e-8 .. 1e4, the integers 1 .. 25 and negative non-integers down to -100.3:
 * worst error 1.9e-14 relative to max(|psi|, 1); at x = -1e-8 the reflection
 * keeps 8 digits of x, hence about 2e-8 relative there.
 */
#ifndef ORB_STATISTICS_PSI_H
#define ORB_STATISTICS_PSI_H

namespace ORB {
namespace Funct {

double psi(const double& x);

}  // namespace Funct
}  // namespace ORB

#endif  // ORB_STATISTICS_PSI_H
