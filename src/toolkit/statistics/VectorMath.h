/* VectorMath: exp and log over arrays, four lanes at a time.
 *
 * The E-step takes one exponential per sample and cluster and one logarithm
 * per sample; the library's scalar calls are the largest cost of an
 * iteration once the log-densities are vectorised. These kernels evaluate
 * the same functions with the compiler's vector extension (GCC, clang; the
 * scalar library call elsewhere), in lanes whose arithmetic depends on
 * nothing but the lane's own value, so a result never depends on where a
 * value falls in an array or on the thread count.
 *
 * exp(x), for -708 <= x <= 709: x = k ln 2 + r with k the integer nearest
 * x / ln 2 (Cody and Waite's two-part ln 2, so r is exact to a few ulp of
 * its own size, |r| <= ln 2 / 2), exp(r) by its Taylor polynomial of degree
 * 13 in Horner's form (the truncation is below 5e-18 relative), times 2^k
 * built in the exponent bits. log(x), for positive normal x: x = 2^k m
 * with m in [sqrt(2)/2, sqrt(2)), f = m - 1, s = f / (2 + f), and
 * log(1 + f) = f - f^2/2 + s (f^2/2 + R(s^2)) with the minimax polynomial R
 * of fdlibm's e_log.c (error below 2^-58.45), k ln 2 added in two parts.
 * On x86-64 each kernel is compiled twice, for the baseline instruction set
 * and for AVX2 (without FMA: the same operations, so the same bits), and the
 * loader picks the one the processor runs (GCC's target_clones): R builds
 * packages for the baseline, whose two-lane registers make the polynomials
 * slower than the library's table-driven scalar calls.
 *
 * Both are within 2 ulp of the exact value (tests/cpp/statistics: against
 * std::exp and std::log on a table of cases and on a million random
 * arguments over the whole range, where the largest difference seen is 1
 * ulp). Every other argument (the tails of exp, which under- or overflow;
 * zero, negative, subnormal, infinite and NaN arguments of log) takes the
 * library's scalar call, lane by lane, so special values come out as
 * std::exp and std::log give them.
 */
#ifndef ORB_STATISTICS_VECTORMATH_H
#define ORB_STATISTICS_VECTORMATH_H

namespace ORB {
namespace VectorMath {

/** Where the polynomial form of exp is taken. */
const double kExpLow = -708.0, kExpHigh = 709.0;

/** y[i] = exp(x[i]) for i < n (y may be x). */
void exp(const double* x, double* y, int n);

/** y[i] = log(x[i]) for i < n (y may be x). */
void log(const double* x, double* y, int n);

/** o[r] += -(c + 0.5 z^2) with z = (x[r] - mu) * inverseSigma, for r < m:
 *  the terms of a normal log-density (c = ln sigma + ln sqrt(2 pi)), each
 *  with the operations of normalTerm below, so a block has the bits of the
 *  per-row values. */
void addNormalTerms(double* o, const double* x, int m, double mu, double inverseSigma, double c);

/** addNormalTerms where a NaN x (an unobserved cell) adds 0. */
void addObservedNormalTerms(double* o, const double* x, int m, double mu, double inverseSigma,
                            double c);

/** One term of addNormalTerms. */
inline double normalTerm(double x, double mu, double inverseSigma, double c) {
  const double z = (x - mu) * inverseSigma;
  return -(c + 0.5 * z * z);
}

}  // namespace VectorMath
}  // namespace ORB

#endif  // ORB_STATISTICS_VECTORMATH_H
