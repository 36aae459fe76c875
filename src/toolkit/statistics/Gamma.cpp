#include "Gamma.h"

#include <cmath>
#include <limits>

#include "Exponential.h"
#include "GammaRatio.h"
#include "PoissonFunctions.h"
#include "RandomGenerator.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"

namespace ORB {
namespace Law {

namespace {
RandomGenerator defaultGenerator(GeneratorModule::gamma);

constexpr double kMaxDouble = 1.7976931348623157e308;
constexpr double kE = 2.718281828459045;
constexpr double kMinNormal = 2.2250738585072014e-308;  // smallest normal double
inline bool validParameters(double a, double b) {
  return std::isfinite(a) && std::isfinite(b) && a > 0.0 && b > 0.0;
}

/** The check of the constructor and of rand, made by the static forms too. */
inline void checkParameters(const char* where, double x, double a, double b) {
  if (!validParameters(a, b))
    throw domain_error(errorMessage(where, "arguments not valid", x, a, b));
}

/** ln(a / x) for a < 1: a / x overflows for a denormal x (a = 0.3, x = 1e-310),
 * and ln a - ln x, which has no cancellation there, is taken instead. */
inline double lnRatio(double a, double x) {
  const double r = a / x;
  return std::isfinite(r) ? std::log(r) : std::log(a) - std::log(x);
}

inline void samplingConstants(double a, double& d, double& c) {
  if (a >= 1.0) {
    d = a - 0.3333333333333333;
    c = 1.0 / std::sqrt(9.0 * d);
  } else {
    d = 0.0;
    c = 1.0 + a / kE;
  }
}

/** Standard Gamma(a) draw for a != 1 with the cached constants. */
double standardDraw(RandomGenerator& stream, double a, double d, double c) {
  if (a < 1.0) {  // Ahrens and Dieter GS
    for (;;) {
      const double p = c * stream.uniformOpen();
      if (p >= 1.0) {
        const double x = -std::log((c - p) / a);
        if (stream.exponential() >= (1.0 - a) * std::log(x)) return x;
      } else {
        const double x = std::exp(std::log(p) / a);
        if (stream.exponential() >= x) return x;
      }
    }
  }
  for (;;) {  // Marsaglia and Tsang
    const double z = stream.normal(0.0, 1.0);
    double v = 1.0 + c * z;
    if (v <= 0.0) continue;
    v = v * v * v;
    const double U = stream.uniformOpen();
    const double z2 = z * z;
    if (U < 1.0 - z2 * z2 / (108.0 * d)) return d * v;  // squeeze, no logarithm
    if (std::log(U) < 0.5 * z2 + d * (1.0 - v + std::log(v))) return d * v;
  }
}
}  // namespace

RandomGenerator& Gamma::sharedGenerator() { return defaultGenerator; }

Gamma::Gamma(const double& a, const double& b)
    : IUnivLaw<double>("Gamma"), a_(a), b_(b), d_(0.0), c_(0.0) {
  if (!validParameters(a, b))
    throw domain_error(errorMessage("Gamma::Gamma", "arguments not valid", a, b));
  samplingConstants(a_, d_, c_);
}

double Gamma::rand() const {
  if (a_ == 1.0) return b_ * defaultGenerator.exponential();
  return b_ * standardDraw(defaultGenerator, a_, d_, c_);
}

double Gamma::pdf(const double& x) const { return pdf(x, a_, b_); }
double Gamma::lpdf(const double& x) const { return lpdf(x, a_, b_); }
double Gamma::cdf(const double& t) const { return cdf(t, a_, b_); }

double Gamma::icdf(const double& p) const {
  throw runtime_error(errorMessage("Gamma::icdf", "not implemented", p));
}

double Gamma::rand(const double& a, const double& b) {
  if (!validParameters(a, b))
    throw domain_error(errorMessage("Gamma::rand", "arguments not valid", a, b));
  if (a == 1.0) return Exponential::rand(b);
  double d, c;
  samplingConstants(a, d, c);
  return b * standardDraw(defaultGenerator, a, d, c);
}

double Gamma::rand(RandomGenerator& stream, RandomGenerator& exponentialStream, const double& a,
                   const double& b) {
  if (!validParameters(a, b))
    throw domain_error(errorMessage("Gamma::rand", "arguments not valid", a, b));
  if (a == 1.0) return Exponential::rand(exponentialStream, b);
  double d, c;
  samplingConstants(a, d, c);
  return b * standardDraw(stream, a, d, c);
}

double Gamma::pdf(const double& x, const double& a, const double& b) {
  if (std::isnan(x)) return x;
  checkParameters("Gamma::pdf", x, a, b);
  if (x < 0.0 || std::abs(x) > kMaxDouble) return 0.0;
  if (x == 0.0) {
    if (a < 1.0) return std::numeric_limits<double>::infinity();
    return (a == 1.0) ? 1.0 / b : 0.0;
  }
  // A denormal (or underflowed) numerator has lost digits that the division
  // by x or b may bring back into the normal range (at x = 4.9e-324, a = 0.999
  // the product form gives 2 for 2.104): the density then comes from its log.
  const double num =
      (a < 1.0) ? Funct::poissonPdf(a, x / b) * a : Funct::poissonPdf(a - 1.0, x / b);
  if (num < kMinNormal) return std::exp(lpdf(x, a, b));
  return (a < 1.0) ? num / x : num / b;
}

double Gamma::lpdf(const double& x, const double& a, const double& b) {
  if (std::isnan(x)) return x;
  checkParameters("Gamma::lpdf", x, a, b);
  const double minusInf = -std::numeric_limits<double>::infinity();
  if (x < 0.0 || std::abs(x) > kMaxDouble) return minusInf;
  if (x == 0.0) {
    if (a < 1.0) return std::numeric_limits<double>::infinity();
    return (a == 1.0) ? -std::log(b) : minusInf;
  }
  if (a < 1.0) return lnRatio(a, x) + Funct::poissonLnPdf(a, x / b);
  return Funct::poissonLnPdf(a - 1.0, x / b) - std::log(b);
}

double Gamma::cdf(const double& t, const double& a, const double& b) {
  if (std::isnan(t)) return t;
  checkParameters("Gamma::cdf", t, a, b);
  if (t <= 0.0) return 0.0;
  if (t > kMaxDouble) return 1.0;
  return Funct::gammaRatio(a, t / b, true);
}

}  // namespace Law
}  // namespace ORB
