#include "GammaRatio.h"

#include <cmath>

#include "FunctAuxiliary.h"
#include "FunctTables.h"
#include "GammaFunctions.h"
#include "PoissonFunctions.h"
#include "sdk/Exceptions.h"

namespace ORB {
namespace Funct {

namespace {
constexpr double kEpsilon = 2.220446049250313e-16;  // 2^-52
constexpr double kMaxDouble = 1.7976931348623157e308;
constexpr double kTwo32 = 4294967296.0;               // 2^32
constexpr double kInvTwo32 = 2.3283064365386963e-10;  // 2^-32
// Safety bound on the continued fraction: it converges in a few hundred
// steps at worst on its domain (x > 1, a <= x / 0.75); the bound only stops
// a loop fed with non-finite values.
constexpr int kMaxFractionTerms = 100000;

/** Terms a_j = x^(j+1) / ((j+1)! (a + j + 1)) of the series of gamma(a, x). */
class PowerSeriesTerms {
 public:
  PowerSeriesTerms(double a, double x)
      : x_(x), powerOverFactorial_(x), denominator_(a + 1.0), j_(0) {}
  double operator()() {
    if (j_ > 0) {
      powerOverFactorial_ *= x_ / (j_ + 1);
      denominator_ += 1.0;
    }
    ++j_;
    return powerOverFactorial_ / denominator_;
  }

 private:
  double x_;
  double powerOverFactorial_;
  double denominator_;
  int j_;
};

double gammaRatioAsymptotic(double a, double x, bool lowerTail) {
  const double* D = gammaRatioAsymptoticCoefficients[0];
  const double* G = gammaRatioAsymptoticCoefficients[1];
  const double a1 = a - 1.0;
  const double b = devianceTerm(a1, x);
  double eta = std::sqrt(2.0 * b);
  // The square root loses the side of the centre on which x lies; the sign restores it, so that x
  // below a - 1 gives a lower tail under one half.
  if (x < a1) eta = -eta;
  const double r = b / a1;
  double u = std::sqrt(a1), p = u, v = eta, q = eta, w = 1.0;
  double s1 = 0.0, s2 = a1;
  for (int i = 0; i < 7; ++i) {
    s1 += D[i] * u + G[i] * v;
    s2 += G[i] * w;
    p *= r / (i + 1);
    u = u / a1 + p;
    q *= r / (i + 1.5);
    v = v / a1 + q;
    w /= a1;
  }
  const double correction = standardNormalPdf(eta) * s1 / s2;
  return lowerTail ? standardNormalCdf(eta) - correction : standardNormalCdf(-eta) + correction;
}
}  // namespace

double gammaRatioPrefactor(const double& a, const double& x) {
  return std::sqrt(a) * std::exp(-gammaLnStirlingError(a) - devianceTerm(a, x)) *
         0.3989422804014327;  // 1/sqrt(2 pi)
}

double gammaRatioSeries(const double& a, const double& x, bool lowerTail) {
  // s leaves out the leading 1, which is added after the loop. For a = 4, x = 2 the terms are 0.4,
  // 0.1333, 0.0381, and so on. gammaRatio comes here with x < a, so they shrink from the start.
  double t = x / (a + 1.0), s = t, d = a + 1.0;
  do {
    d += 1.0;
    t *= x / d;
    s += t;
  } while (t > s * kEpsilon);
  const double T = poissonPdf(a, x) * (s + 1.0);
  return lowerTail ? T : 1.0 - T;
}

double gammaRatioContinuedFraction(const double& a, const double& x, bool lowerTail) {
  double b = x + 1.0 - a;
  double A, B;
  if (std::abs(b) > kTwo32) {
    A = 1.0 / b;
    B = 1.0;
  } else {
    A = 1.0;
    B = b;
  }
  double Am = 0.0, Bm = A;
  double f = A / B;
  for (int n = 1; n <= kMaxFractionTerms; ++n) {
    const double an = n * (a - n);
    // A whole a ends the fraction exactly. With a = 1 it stops at once with f = 1 / x, and the
    // prefactor x exp(-x) makes the upper tail exp(-x).
    if (an == 0.0) break;
    b += 2.0;
    const double A1 = b * A + an * Am;
    const double B1 = b * B + an * Bm;
    // Dividing both convergents by B1 leaves their ratio unchanged and prevents overflow.
    if (std::abs(B1) > kTwo32) {
      Am = A / B1;
      Bm = B / B1;
      A = A1 / B1;
      B = 1.0;
    } else {
      Am = A;
      Bm = B;
      A = A1;
      B = B1;
    }
    if (std::abs(A) > kTwo32) {
      A *= kInvTwo32;
      Am *= kInvTwo32;
      B *= kInvTwo32;
      Bm *= kInvTwo32;
    }
    // A zero denominator has no usable ratio, so the previous f is kept and the recurrence goes
    // on.
    if (B != 0.0) {
      const double f1 = A / B;
      const bool converged = std::abs(f1) * kEpsilon > std::abs(f1 - f);
      f = f1;
      if (converged) break;
    }
  }
  const double upper = gammaRatioPrefactor(a, x) * f;
  return lowerTail ? 1.0 - upper : upper;
}

double gammaRatioRecurrence(const double& a, const double& x, bool lowerTail) {
  double y = a - 1.0;
  double S = 1.0;
  if (y > 1.0) {
    double t = 1.0, s = 0.0;
    for (;;) {
      t *= y / x;
      y -= 1.0;
      s += t;
      if (y <= 1.0) {
        S = 1.0 + s;
        break;
      }
      if (t <= s * kEpsilon) {
        const double T = poissonPdf(a - 1.0, x) * (s + 1.0);
        return lowerTail ? 1.0 - T : T;
      }
    }
  }
  const double T = poissonPdf(a - 1.0, x) * S;
  const double rest =
      (y > x) ? gammaRatioSeries(y, x, lowerTail) : gammaRatioContinuedFraction(y, x, lowerTail);
  return lowerTail ? rest - T : rest + T;
}

double gammaRatio(const double& a, const double& x, bool lowerTail) {
  if (std::isnan(a)) return a;
  if (std::isnan(x)) return x;
  if (a <= 0.0) throw domain_error("Funct::gammaRatio(a,x,lower_tail) Negative parameter a");
  if (x <= 0.0) return lowerTail ? 0.0 : 1.0;
  if (std::abs(x) > kMaxDouble) return lowerTail ? 1.0 : 0.0;

  if (x <= 1.0) {
    PowerSeriesTerms terms(a, x);
    const double h = alternateSeriesSum(terms, 34);
    if (lowerTail) return std::exp(x) * poissonPdf(a, x) * (1.0 - a * h);
    return std::exp(x) * gammaRatioPrefactor(a, x) * h -
           expMinusOne(a * std::log(x) - gammaLn(1.0 + a));
  }
  const auto upperChoice = [&]() {
    return (a > 1.0) ? gammaRatioRecurrence(a, x, lowerTail)
                     : gammaRatioContinuedFraction(a, x, lowerTail);
  };
  if (x < 0.75 * a) return gammaRatioSeries(a, x, lowerTail);
  if (0.75 * x > a) return upperChoice();
  if (a < 100.0) return (a > x) ? gammaRatioSeries(a, x, lowerTail) : upperChoice();
  return gammaRatioAsymptotic(a, x, lowerTail);
}

}  // namespace Funct
}  // namespace ORB
