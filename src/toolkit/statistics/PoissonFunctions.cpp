#include "PoissonFunctions.h"

#include <cmath>
#include <limits>

#include "GammaFunctions.h"

namespace ORB {
namespace Funct {

namespace {
constexpr double kEpsilon = 2.220446049250313e-16;      // 2^-52
constexpr double kSqrt2Pi = 2.5066282746310007;         // sqrt(2 pi)
constexpr double kLnSqrt2Pi = 0.9189385332046728;       // ln sqrt(2 pi)
constexpr double kMinNormal = 2.2250738585072014e-308;  // smallest normal double

/** ln p(x; lambda) when x / lambda is out of the range of doubles, where the
 * deviance term x ln(x/lambda) would overflow (to -inf + inf or +inf); the
 * same two cases as R's dpois_raw. Sets done to false otherwise. */
double lnPdfOfExtremeRatio(double x, double lambda, bool& done) {
  done = true;
  if (!std::isfinite(lambda)) return -std::numeric_limits<double>::infinity();
  // lambda^x / Gamma(x + 1) is 1 to double precision beside e^-lambda
  if (x <= lambda * kMinNormal) return -lambda;
  // the direct form has no cancellation here: every term is negative
  if (lambda < x * kMinNormal) return -lambda + x * std::log(lambda) - gammaLn(x + 1.0);
  done = false;
  return 0.0;
}
}  // namespace

double devianceTerm(const double& x, const double& lambda) {
  if (std::isnan(x) || std::isnan(lambda)) return x + lambda;
  if (x == 0.0) return lambda;
  if (x == lambda) return 0.0;
  const double v = (x - lambda) / (x + lambda);
  if (std::abs(v) < 0.125) {
    // x ln(x/lambda) + lambda - x = (x - lambda) v + 2 x sum_j v^(2j+1)/(2j+1)
    const double v2 = v * v;
    double s = (x - lambda) * v;
    double e = 2.0 * x * v;
    for (int j = 3;; j += 2) {
      e *= v2;
      const double term = e / j;
      s += term;
      if (std::abs(term) <= std::abs(s) * kEpsilon) break;
    }
    return s;
  }
  return x * std::log(x / lambda) + lambda - x;
}

double poissonPdf(const double& x, const double& lambda) {
  if (std::isnan(x) || std::isnan(lambda)) return x + lambda;
  if (x < 0.0) return 0.0;
  if (lambda == 0.0) return (x == 0.0) ? 1.0 : 0.0;
  if (x == 0.0) return std::exp(-lambda);
  bool done;
  const double extreme = lnPdfOfExtremeRatio(x, lambda, done);
  if (done) return std::exp(extreme);
  return std::exp(-gammaLnStirlingError(x) - devianceTerm(x, lambda)) / (std::sqrt(x) * kSqrt2Pi);
}

double poissonPdf(const int& x, const double& lambda) {
  return poissonPdf(static_cast<double>(x), lambda);
}

double poissonLnPdf(const double& x, const double& lambda) {
  if (std::isnan(x) || std::isnan(lambda)) return x + lambda;
  const double minusInf = -std::numeric_limits<double>::infinity();
  if (x < 0.0) return minusInf;
  if (lambda == 0.0) return (x == 0.0) ? 0.0 : minusInf;
  if (x == 0.0) return -lambda;
  bool done;
  const double extreme = lnPdfOfExtremeRatio(x, lambda, done);
  if (done) return extreme;
  return -gammaLnStirlingError(x) - devianceTerm(x, lambda) - kLnSqrt2Pi - 0.5 * std::log(x);
}

double poissonLnPdf(const int& x, const double& lambda) {
  return poissonLnPdf(static_cast<double>(x), lambda);
}

}  // namespace Funct
}  // namespace ORB
