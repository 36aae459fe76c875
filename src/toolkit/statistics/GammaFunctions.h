/* Gamma function, its logarithm, the Stirling machinery and factorials.
 *
 *   gamma(z)                Gamma(z), z not a non-positive integer
 *   gammaLn(z)              ln |Gamma(z)|
 *   gammaLnStirlingError(z) E(z) = ln Gamma(z) - (z - 1/2) ln z + z - ln sqrt(2 pi)
 *   factorial(x), factorialLn(x)   x! and ln x! for integer x >= 0
 *
 * Branches of gamma: integers from a table up to 50 and Stirling beyond;
 * half-integers from a table below 50; other arguments up to 8 by a
 * Lanczos-type sum of 21 terms on the fractional part and an upward product,
 * between 8 and 16 by Stirling at g + 6 and six downward divisions, above 16
 * by Stirling; negative arguments by the reflection formula.
 * Accuracy against R's gamma and lgamma (tests/cpp/statistics/
 * GammaFunctions_test.cpp) over positive arguments 1e-8 .. 1e4 (gamma up to
 * 171.5, below its overflow), the integers, half-integers and negative
 * non-integers down to -170.4: worst relative error of gamma 1.8e-14 on
 * (0, 8], 3.9e-14 above 8, 1.4e-13 for negative arguments; of gammaLn
 * 6.0e-14 on (0, 16] (3e-14 absolute allowed near its zeros 1 and 2), 3.8e-16
 * above 16, 6.8e-15 for negative arguments.
 */
#ifndef ORB_STATISTICS_GAMMAFUNCTIONS_H
#define ORB_STATISTICS_GAMMAFUNCTIONS_H

namespace ORB {
namespace Funct {

/** Stirling series S(z) = (1/12 - (1/360 - c/z^2)/z^2)/z, with
 *  c = 1/1260 - 1/(1680 z^2) for z <= 50 and c = 1/1260 above. */
double gammaLnStirlingSeries(const double& z);
/** (z - 1/2) ln z + ln sqrt(2 pi) - z + S(z). */
double gammaLnStirling(const double& z);
/** sqrt(2 pi) exp((z - 1/2)(ln z - 1) + S(z) - 1/2). */
double gammaStirling(const double& z);

double gamma(const double& z);
double gammaLn(const double& z);
double gammaLnStirlingError(const double& z);
double gammaLnStirlingError(const int& n);

double factorial(const double& x);
double factorial(const int& n);
double factorialLn(const double& x);
double factorialLn(const int& n);

}  // namespace Funct
}  // namespace ORB

#endif  // ORB_STATISTICS_GAMMAFUNCTIONS_H
