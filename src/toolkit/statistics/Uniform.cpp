#include "Uniform.h"

#include <cmath>
#include <limits>

#include "RandomGenerator.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"

namespace ORB {
namespace Law {

namespace {
RandomGenerator defaultGenerator(GeneratorModule::uniform);

/** The check of the constructor (b - a > 0), made by the static densities too. */
inline void checkBounds(const char* where, double x, double a, double b) {
  if (b - a <= 0.0) throw invalid_argument(errorMessage(where, "invalid parameters", x, a, b));
}
}  // namespace

RandomGenerator& Uniform::sharedGenerator() { return defaultGenerator; }

Uniform::Uniform(const double& a, const double& b)
    : IUnivLaw<double>("Uniform"), a_(a), b_(b), range_(b - a) {
  if (range_ <= 0.0)
    throw invalid_argument(errorMessage("Uniform::Uniform", "invalid parameters", a, b));
}

Uniform::Uniform(const Uniform& law)
    : IUnivLaw<double>(law), a_(law.a_), b_(law.b_), range_(law.range_) {}

double Uniform::rand() const { return a_ + range_ * defaultGenerator.uniformOpen(); }
double Uniform::pdf(const double& x) const { return pdf(x, a_, b_); }
double Uniform::lpdf(const double& x) const { return lpdf(x, a_, b_); }

double Uniform::cdf(const double& t) const {
  if (!std::isfinite(t)) return t;
  if (t <= a_) return 0.0;
  if (t >= b_) return 1.0;
  return (t - a_) / range_;
}

double Uniform::icdf(const double& p) const {
  if (std::isnan(p)) return p;
  if (p < 0.0 || p > 1.0) throw domain_error(errorMessage("Uniform::icdf", "invalid argument", p));
  // The ends are returned exactly because a + (b - a) can round to a neighbour of b; for bounds 2
  // and 6, p = 0.25 gives 3.
  if (p == 0.0) return a_;
  if (p == 1.0) return b_;
  return a_ + p * range_;
}

double Uniform::rand(const double& a, const double& b) { return rand(defaultGenerator, a, b); }
double Uniform::rand(RandomGenerator& stream, const double& a, const double& b) {
  return a + (b - a) * stream.uniformOpen();
}

double Uniform::pdf(const double& x, const double& a, const double& b) {
  if (!std::isfinite(x)) return x;
  checkBounds("Uniform::pdf", x, a, b);
  // Both ends belong to the support: bounds 2 and 6 give 0.25 at x = 2 and at x = 6.
  return (a <= x && x <= b) ? 1.0 / (b - a) : 0.0;
}

double Uniform::lpdf(const double& x, const double& a, const double& b) {
  if (!std::isfinite(x)) return x;
  checkBounds("Uniform::lpdf", x, a, b);
  return (a <= x && x <= b) ? -std::log(b - a) : -std::numeric_limits<double>::infinity();
}

}  // namespace Law
}  // namespace ORB
