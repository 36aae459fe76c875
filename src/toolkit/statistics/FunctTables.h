/* Constant tables of the special functions, computed at compile time.
 *
 * factorialTable[n]         = n!                     n = 0..50
 * factorialLnTable[n]       = ln n!                  n = 0..50
 * gammaHalfTable[n]         = Gamma(n + 1/2)          n = 0..49
 * stirlingErrorTable[n]     = E(n)                    n = 0..99 (E(0) set to 0)
 * stirlingErrorHalfTable[n] = E(n + 1/2)              n = 0..99
 *
 * where E(z) = ln Gamma(z) - (z - 1/2) ln z + z - ln sqrt(2 pi) is the error of
 * Stirling's formula. The entries are evaluated in long double (64-bit
 * significand on x86-64) and rounded once to double: products for n!, sums of
 * logarithms for ln n! and ln Gamma, and for z >= 10 the Stirling series
 * E(z) = sum_k B_2k / (2k (2k - 1) z^(2k - 1)) with ten terms (truncation
 * below 1e-20 relative), which avoids the cancellation of the direct formula.
 * The logarithm is 2 atanh((m - 1)/(m + 1)) after reduction of the argument
 * to m in [sqrt(1/2), sqrt(2)) by powers of two.
 *
 * Accuracy against R (tests/cpp/statistics/FunctTables_test.cpp): n! within
 * 64 eps of factorial() (R rounds once per factor), ln n! within 8 eps of
 * lfactorial(), Gamma(n + 1/2) within 1e-13 of gamma(), E(n) and E(n + 1/2)
 * within 8 eps absolutely of R's Stirling error (through dgamma), n < 100.
 *
 * Also the Lanczos coefficients used by gamma() for arguments up to 8, and the
 * coefficients of the uniform asymptotic expansion of the incomplete gamma
 * ratio (row D) and of Stirling's series for Gamma (row G).
 */
#ifndef ORB_STATISTICS_FUNCTTABLES_H
#define ORB_STATISTICS_FUNCTTABLES_H

#include <array>

namespace ORB {
namespace hidden {

constexpr long double ctAtanhSeries(long double t) {
  const long double t2 = t * t;
  long double term = t, sum = 0.0L;
  for (int k = 0; k < 40; ++k) {
    sum += term / (2 * k + 1);
    term *= t2;
  }
  return sum;
}

constexpr long double ctLn2 = 2.0L * ctAtanhSeries(1.0L / 3.0L);
constexpr long double ctSqrtHalf = 0.707106781186547524400844362104849039L;  // sqrt(1/2)
constexpr long double ctPi = 3.14159265358979323846264338327950288L;

constexpr long double ctLog(long double x) {
  int e = 0;
  while (x > 2.0L * ctSqrtHalf) {
    x /= 2.0L;
    ++e;
  }
  while (x < ctSqrtHalf) {
    x *= 2.0L;
    --e;
  }
  return e * ctLn2 + 2.0L * ctAtanhSeries((x - 1.0L) / (x + 1.0L));
}

constexpr long double ctSqrt(long double x) {
  long double y = x > 1.0L ? x : 1.0L;
  for (int k = 0; k < 100; ++k) y = 0.5L * (y + x / y);
  return y;
}

constexpr long double ctLnSqrt2Pi = 0.5L * ctLog(2.0L * ctPi);

/** ln Gamma(n) for integer n >= 1 (twice = false) or ln Gamma(n + 1/2)
 *  (half = true), as a sum of logarithms. */
constexpr long double ctLnGamma(int n, bool half) {
  long double s = half ? 0.5L * ctLog(ctPi) : 0.0L;
  if (half) {
    for (int k = 1; k <= n; ++k) s += ctLog(k - 0.5L);
  } else {
    for (int k = 2; k < n; ++k) s += ctLog(static_cast<long double>(k));
  }
  return s;
}

/** Stirling error E(z) at z = n or z = n + 1/2. */
constexpr long double ctStirlingError(int n, bool half) {
  const long double z = half ? n + 0.5L : static_cast<long double>(n);
  if (z >= 10.0L) {
    // Bernoulli numbers B_2 .. B_20
    constexpr long double num[10] = {1.0L,    -1.0L, 1.0L,     -1.0L,    5.0L,
                                     -691.0L, 7.0L,  -3617.0L, 43867.0L, -174611.0L};
    constexpr long double den[10] = {6.0L,    30.0L, 42.0L,  30.0L,  66.0L,
                                     2730.0L, 6.0L,  510.0L, 798.0L, 330.0L};
    const long double z2 = z * z;
    long double power = z, sum = 0.0L;  // power = z^(2k - 1)
    for (int k = 1; k <= 10; ++k) {
      sum += num[k - 1] / den[k - 1] / ((2 * k) * (2 * k - 1) * power);
      power *= z2;
    }
    return sum;
  }
  return ctLnGamma(n, half) - (z - 0.5L) * ctLog(z) + z - ctLnSqrt2Pi;
}

template <int N>
constexpr std::array<double, N> makeFactorialTable(bool inLog) {
  std::array<double, N> table{};
  long double value = inLog ? 0.0L : 1.0L;
  for (int n = 0; n < N; ++n) {
    if (n > 1) {
      if (inLog)
        value += ctLog(static_cast<long double>(n));
      else
        value *= n;
    }
    table[n] = static_cast<double>(value);
  }
  return table;
}

template <int N>
constexpr std::array<double, N> makeGammaHalfTable() {
  std::array<double, N> table{};
  long double value = ctSqrt(ctPi);
  for (int n = 0; n < N; ++n) {
    if (n > 0) value *= n - 0.5L;
    table[n] = static_cast<double>(value);
  }
  return table;
}

template <int N>
constexpr std::array<double, N> makeStirlingErrorTable(bool half) {
  std::array<double, N> table{};
  for (int n = 0; n < N; ++n) {
    table[n] = (n == 0 && !half) ? 0.0 : static_cast<double>(ctStirlingError(n, half));
  }
  return table;
}

}  // namespace hidden

namespace Funct {

inline constexpr std::array<double, 51> factorialTable = hidden::makeFactorialTable<51>(false);
inline constexpr std::array<double, 51> factorialLnTable = hidden::makeFactorialTable<51>(true);
inline constexpr std::array<double, 50> gammaHalfTable = hidden::makeGammaHalfTable<50>();
inline constexpr std::array<double, 100> stirlingErrorTable =
    hidden::makeStirlingErrorTable<100>(false);
inline constexpr std::array<double, 100> stirlingErrorHalfTable =
    hidden::makeStirlingErrorTable<100>(true);

/** Coefficients c_0..c_20 of the Lanczos-type approximation of Gamma(f),
 *  0 < f < 1, with shift 22.11891, factor 1.8603827342052657 and additive
 *  term 2.0240434640140357e-10. */
inline constexpr std::array<double, 21> lanczosCoefficients = {
    1.5333183020199268,     -11.640274608858814,    40.053698000222504,     -82.66786346917348,
    114.14465885256804,     -111.35645608449755,    79.03745154929888,      -41.41542880450736,
    16.094742170165162,     -4.622380997902864,     0.9703088429435782,     -0.1460733238045645,
    0.015330325530769205,   -0.001077386240454766,  4.791112891607294e-05,  -1.2437781042887028e-06,
    1.6751019107496606e-08, -9.767465697089728e-11, 1.8326577220560509e-13, -6.45083771891185e-17,
    1.33826626047737e-21};
inline constexpr double lanczosShift = 22.11891;
inline constexpr double lanczosFactor = 1.8603827342052657;
inline constexpr double lanczosTerm = 2.0240434640140357e-10;

/** Row 0 (D): coefficients of the uniform asymptotic expansion of the gamma
 *  ratio; row 1 (G): the seven coefficients after the leading 1 of Stirling's
 *  series for Gamma. */
inline constexpr double gammaRatioAsymptoticCoefficients[2][7] = {
    {0.6666666666666666, -0.02962962962962963, 0.0028218694885361554, 0.0018812463256907702,
     -0.0007119598889146215, -0.0006783725850941215, 0.0004728641948577934},
    {0.08333333333333333, 0.003472222222222222, -0.0026813271604938273, -0.00022947209362139917,
     0.0007840392217200666, 6.972813758365857e-05, -0.0005921664373536939}};

}  // namespace Funct
}  // namespace ORB

#endif  // ORB_STATISTICS_FUNCTTABLES_H
