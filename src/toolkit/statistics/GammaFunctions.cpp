#include "GammaFunctions.h"

#include <cmath>
#include <limits>

#include "FunctTables.h"
#include "sdk/Exceptions.h"
#include "sdk/TypeToString.h"

namespace ORB {
namespace Funct {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kLnSqrt2Pi = 0.9189385332046728;  // ln sqrt(2 pi)
constexpr double kSqrt2Pi = 2.5066282746310007;    // sqrt(2 pi)
constexpr double kMaxDouble = 1.7976931348623157e308;

inline bool isInfinite(double z) { return std::abs(z) > kMaxDouble; }
inline bool isInteger(double z) { return std::floor(z) == z; }
inline bool isHalfInteger(double z) { return std::floor(z) + 0.5 == z; }
}  // namespace

double gammaLnStirlingSeries(const double& z) {
  const double z2 = z * z;
  const double c = (z <= 50.0)
                       ? 0.0007936507936507937 - 0.0005952380952380953 / z2  // 1/1260, 1/1680
                       : 0.0007936507936507937;
  return (0.08333333333333333 - (0.002777777777777778 - c / z2) / z2) / z;  // 1/12, 1/360
}

double gammaLnStirling(const double& z) {
  return (z - 0.5) * std::log(z) + kLnSqrt2Pi - z + gammaLnStirlingSeries(z);
}

double gammaStirling(const double& z) {
  // The exponent equals (z - 1/2) ln z - z + S(z): the product contributes an extra +1/2, which
  // the final -0.5 removes. It overflows to infinity for z a little above 171.
  return kSqrt2Pi * std::exp((z - 0.5) * (std::log(z) - 1.0) + gammaLnStirlingSeries(z) - 0.5);
}

double gamma(const double& z) {
  if (std::isnan(z)) return z;
  if ((z <= 0.0 && isInteger(z)) || isInfinite(z)) {
    throw domain_error("Funct::gamma(z) Null or Negative integer argument");
  }
  if (isInteger(z)) return (z < 51.0) ? factorialTable[static_cast<int>(z) - 1] : gammaStirling(z);

  const double g = std::abs(z);
  // sign of Gamma at a pole-free negative argument whose sine vanished numerically
  const double sign =
      (z >= 0.0) ? 1.0 : ((static_cast<long long>(std::floor(g)) % 2 == 1) ? 1.0 : -1.0);
  double v;
  if (isHalfInteger(g)) {
    v = (g < 50.0) ? gammaHalfTable[static_cast<int>(std::floor(g))] : gammaStirling(g);
  } else if (g <= 8.0) {
    const int m = static_cast<int>(std::floor(g));
    const double f = g - m;
    double sum = 0.0;
    for (int k = 20; k >= 0; --k) sum += lanczosCoefficients[k] / (f + k);
    v = std::exp((f - 0.5) * (std::log(f + lanczosShift) - 1.0)) * lanczosFactor *
        (sum + lanczosTerm);
    for (int r = 0; r < m; ++r) v *= f + r;
  } else if (g <= 16.0) {
    v = gammaStirling(g + 6.0);
    for (int k = 5; k >= 0; --k) v /= g + k;
  } else {
    v = gammaStirling(g);
  }
  if (z > 0.0) return v;
  // reflection: Gamma(-g) = -pi / (sin(pi g) g Gamma(g))
  const double p = std::sin(kPi * g) * g * v;
  return (p != 0.0) ? -kPi / p : sign * std::numeric_limits<double>::infinity();
}

double gammaLn(const double& z) {
  if (std::isnan(z)) return z;
  if ((z <= 0.0 && isInteger(z)) || isInfinite(z)) {
    throw domain_error("Funct::gammaLn(z) Null or Negative integer argument");
  }
  const double g = std::abs(z);
  // Larger arguments stay in logs, because Gamma itself overflows past about 171.
  if (g <= 16.0) return std::log(std::abs(gamma(z)));
  if (z > 0.0) return gammaLnStirling(g);
  // Only z below -16 gets here. The Stirling series is odd in z, so passing the negative z below
  // subtracts its value at g, as the reflection requires.
  const double t = std::abs(std::sin(kPi * g));
  if (t == 0.0) return -std::numeric_limits<double>::infinity();
  // reflection in log form; 0.22579135264472744 = ln pi - ln sqrt(2 pi)
  return (z - 0.5) * std::log(g) + 0.22579135264472744 - z - std::log(t) + gammaLnStirlingSeries(z);
}

double gammaLnStirlingError(const double& z) {
  if (std::isnan(z)) return z;
  if (z <= 0.0 || isInfinite(z)) {
    throw domain_error("Funct::gammaLnStirlingError(z) Null or Negative integer argument");
  }
  if (isInteger(z))
    return (z < 100.0) ? stirlingErrorTable[static_cast<int>(z)] : gammaLnStirlingSeries(z);
  if (isHalfInteger(z)) {
    return (z < 100.0) ? stirlingErrorHalfTable[static_cast<int>(std::floor(z))]
                       : gammaLnStirlingSeries(z);
  }
  if (z > 16.0) return gammaLnStirlingSeries(z);
  return gammaLn(z) - (z - 0.5) * std::log(z) + z - kLnSqrt2Pi;
}

double gammaLnStirlingError(const int& n) {
  if (n == missingInt) return std::numeric_limits<double>::quiet_NaN();
  if (n < 1) throw domain_error("Funct::gammaLnStirlingError(z) Null or Negative integer argument");
  return (n < 100) ? stirlingErrorTable[n] : gammaLnStirlingSeries(static_cast<double>(n));
}

double factorial(const double& x) {
  if (std::isnan(x)) return x;
  // A positive infinity passes this test, since floor leaves it unchanged, and is rejected by
  // gamma instead.
  if (std::floor(x) < 0.0 || !isInteger(x)) {
    throw domain_error("Funct::factorial(x) negative or not discrete argument");
  }
  return (x < 51.0) ? factorialTable[static_cast<int>(x)] : gamma(x + 1.0);
}

double factorial(const int& n) {
  if (n == missingInt) return static_cast<double>(n);
  if (n < 0) throw domain_error("Funct::factorial(n) Negative int argument");
  // The conversion comes before the addition, so the largest int does not overflow.
  return (n <= 50) ? factorialTable[n] : gamma(static_cast<double>(n) + 1.0);
}

double factorialLn(const double& x) {
  if (std::isnan(x)) return x;
  if (std::floor(x) < 0.0 || !isInteger(x)) {
    throw domain_error("Funct::factorial(x) negative or not discrete argument");
  }
  return (x < 51.0) ? factorialLnTable[static_cast<int>(x)] : gammaLn(x + 1.0);
}

double factorialLn(const int& n) {
  if (n == missingInt) return static_cast<double>(n);
  if (n < 0) throw domain_error("Funct::factorial(n) Negative int argument");
  return (n <= 50) ? factorialLnTable[n] : gammaLn(static_cast<double>(n) + 1.0);
}

}  // namespace Funct
}  // namespace ORB
