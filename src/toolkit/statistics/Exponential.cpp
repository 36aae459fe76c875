#include "Exponential.h"

#include <cmath>
#include <limits>

#include "RandomGenerator.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"

namespace ORB {
namespace Law {

namespace {
RandomGenerator defaultGenerator(GeneratorModule::exponential);

constexpr double kMaxDouble = 1.7976931348623157e308;

/** The check of the constructor, made by the static densities too. */
inline void checkScale(const char* where, double x, double scale) {
  if (!std::isfinite(scale) || scale <= 0.0) {
    throw domain_error(errorMessage(where, "invalid argument", x, scale));
  }
}
}  // namespace

RandomGenerator& Exponential::sharedGenerator() { return defaultGenerator; }

Exponential::Exponential(const double& scale) : IUnivLaw<double>("Exponential"), scale_(scale) {
  if (!std::isfinite(scale) || scale <= 0.0) {
    throw domain_error(errorMessage("Exponential::Exponential", "invalid argument", scale));
  }
}

double Exponential::rand() const { return scale_ * defaultGenerator.exponential(); }
double Exponential::pdf(const double& x) const { return pdf(x, scale_); }
double Exponential::lpdf(const double& x) const { return lpdf(x, scale_); }

double Exponential::cdf(const double& t) const {
  if (std::isnan(t)) return t;
  if (t <= 0.0) return 0.0;
  if (t > kMaxDouble) return 1.0;
  // With scale 2, t = 2 gives 1 - exp(-1), about 0.632.
  return 1.0 - std::exp(-t / scale_);
}

double Exponential::icdf(const double& p) const {
  if (std::isnan(p)) return p;
  if (p < 0.0 || p > 1.0)
    throw domain_error(errorMessage("Exponential::icdf", "invalid argument", p));
  if (p == 0.0) return 0.0;
  if (p == 1.0) return std::numeric_limits<double>::infinity();
  return -scale_ * std::log(1.0 - p);
}

double Exponential::rand(const double& scale) { return rand(defaultGenerator, scale); }

double Exponential::rand(RandomGenerator& stream, const double& scale) {
  if (scale <= 0.0)
    throw domain_error(errorMessage("Exponential::rand", "invalid argument", scale));
  return scale * stream.exponential();
}

double Exponential::pdf(const double& x, const double& scale) {
  if (std::isnan(x)) return x;
  checkScale("Exponential::pdf", x, scale);
  if (x < 0.0 || x > kMaxDouble) return 0.0;
  return std::exp(-x / scale) / scale;
}

double Exponential::lpdf(const double& x, const double& scale) {
  if (std::isnan(x)) return x;
  checkScale("Exponential::lpdf", x, scale);
  if (x < 0.0 || x > kMaxDouble) return -std::numeric_limits<double>::infinity();
  // Staying in logs keeps far tails finite: with scale 1, x = 1000 gives -1000 here, whereas
  // exp(-1000) in pdf underflows to 0.
  return -x / scale - std::log(scale);
}

}  // namespace Law
}  // namespace ORB
