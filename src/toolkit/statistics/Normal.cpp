#include "Normal.h"

#include <cmath>
#include <limits>

#include "RandomGenerator.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"

namespace ORB {
namespace Law {

namespace {
RandomGenerator defaultGenerator(GeneratorModule::normal);

/** exp(-y^2/2) without the error that rounding y^2 would pass on, y^2/2 eps
 * relative (1.6e-13 at y = 38): y = u + r with u a multiple of 1/16, so that
 * u^2 is exact, and exp(-y^2/2) = exp(-u^2/2) exp(-r (y + u)/2). Cody (1993),
 * ACM TOMS 715, as in R's pnorm. */
double expMinusHalfSquare(double y) {
  const double u = std::trunc(y * 16.0) / 16.0;
  const double r = (y - u) * (y + u);
  return std::exp(-0.5 * u * u) * std::exp(-0.5 * r);
}

/** Standard normal distribution function, Cody (1969) for erfc(w), w = |z|/sqrt 2:
 * a rational form in w^2 up to w = 0.46875, one in w up to w = 4 and the
 * asymptotic form in 1/w^2 beyond, the ranges his coefficients were fitted on. */
double standardCdf(double z) {
  const double y = std::abs(z);
  if (y <= 0.6629126073623883) {  // 0.46875 sqrt 2
    const double s = y * y;
    const double P = (((0.0116111066365377 * s + 0.3951404679838207) * s + 28.46603853776254) * s +
                      188.742618842651) *
                         s +
                     3209.377589138469;
    const double Q = (((0.1767766952966369 * s + 8.34431643857962) * s + 172.5514762600375) * s +
                      1813.893686502485) *
                         s +
                     8044.716608901563;
    return 0.5 + z * P / Q;
  }
  double tail;
  if (y <= 5.656854249492381) {               // 4 sqrt 2: w <= 4
    const double w = y / 1.4142135623730951;  // sqrt 2
    const double R =
        (((((((2.1531153547440383e-8 * w + 0.5641884969886701) * w + 8.883149794388377) * w +
             66.11919063714163) *
                w +
            298.6351381974001) *
               w +
           881.952221241769) *
              w +
          1712.0476126340707) *
             w +
         2051.0783778260716) *
            w +
        1230.3393547979972;
    const double S =
        (((((((w + 15.744926110709835) * w + 117.6939508913125) * w + 537.1811018620099) * w +
            1621.3895745666903) *
               w +
           3290.7992357334597) *
              w +
          4362.619090143247) *
             w +
         3439.3676741437216) *
            w +
        1230.3393548037495;
    tail = 0.5 * expMinusHalfSquare(y) * R / S;
  } else {
    const double s = 2.0 / (y * y);  // 1 / w^2
    const double T =
        ((((0.016315387137302097 * s + 0.30532663496123236) * s + 0.36034489994980445) * s +
          0.12578172611122926) *
             s +
         0.016083785148742275) *
            s +
        0.0006587491615298378;
    const double U =
        ((((s + 2.568520192289822) * s + 1.8729528499234604) * s + 0.5279051029514285) * s +
         0.06051834131244132) *
            s +
        0.0023352049762686918;
    tail =
        (1.4142135623730951 / y) * 0.5 * expMinusHalfSquare(y) * (0.5641895835477563 - s * T / U);
  }
  return (z < 0.0) ? tail : 1.0 - tail;
}

/** Non-positive standard normal quantile of q in (0, 0.5], Acklam + Halley. */
double lowerQuantile(double q) {
  double x;
  if (q > 0.02425) {
    const double r = q - 0.5, s = r * r;
    x = (((((-39.69683028665376 * s + 220.9460984245205) * s - 275.9285104469687) * s +
           138.357751867269) *
              s -
          30.66479806614716) *
             s +
         2.506628277459239) *
        r /
        (((((-54.47609879822406 * s + 161.5858368580409) * s - 155.6989798598866) * s +
           66.80131188771972) *
              s -
          13.28068155288572) *
             s +
         1.0);
  } else {
    const double t = std::sqrt(-2.0 * std::log(q));
    x = (((((-0.007784894002430293 * t - 0.3223964580411365) * t - 2.400758277161838) * t -
           2.549732539343734) *
              t +
          4.374664141464968) *
             t +
         2.938163982698783) /
        ((((0.007784695709041462 * t + 0.3224671290700398) * t + 2.445134137142996) * t +
          3.754408661907416) *
             t +
         1.0);
  }
  // Beyond |x| ~ 37.7 (q below ~1e-310) exp(x^2/2) overflows and the Halley
  // step would be inf/inf; Acklam's estimate is then kept as it is.
  const double scale = std::exp(0.5 * x * x);
  if (!std::isfinite(scale)) return x;
  const double e = (standardCdf(x) - q) * 2.5066282746310007 * scale;  // sqrt(2 pi)
  return x - e / (1.0 + x * e / 2.0);
}
/** The check of the constructor, made by the static forms too (sigma = 0 is
 * the degenerate law at mu). */
inline void checkParameters(const char* where, double x, double mu, double sigma) {
  if (!std::isfinite(mu) || !std::isfinite(sigma) || sigma < 0.0) {
    throw domain_error(errorMessage(where, "invalid argument", x, mu, sigma));
  }
}
}  // namespace

RandomGenerator& Normal::sharedGenerator() { return defaultGenerator; }

Normal::Normal(const double& mu, const double& sigma)
    : IUnivLaw<double>("Normal"), mu_(mu), sigma_(sigma) {
  if (!std::isfinite(mu) || !std::isfinite(sigma) || sigma < 0.0) {
    throw domain_error(errorMessage("Normal::Normal", "invalid argument", mu, sigma));
  }
}

double Normal::rand() const { return rand(mu_, sigma_); }
double Normal::pdf(const double& x) const { return pdf(x, mu_, sigma_); }
double Normal::lpdf(const double& x) const { return lpdf(x, mu_, sigma_); }
double Normal::cdf(const double& t) const { return cdf(t, mu_, sigma_); }
double Normal::icdf(const double& p) const { return icdf(p, mu_, sigma_); }

double Normal::rand(const double& mu, const double& sigma) {
  return rand(defaultGenerator, mu, sigma);
}

double Normal::rand(RandomGenerator& stream, const double& mu, const double& sigma) {
  if (sigma == 0.0) return mu;
  return stream.normal(mu, sigma);
}

double Normal::pdf(const double& x, const double& mu, const double& sigma) {
  if (!std::isfinite(x)) throw domain_error(errorMessage("Normal::pdf", "invalid argument", x));
  checkParameters("Normal::pdf", x, mu, sigma);
  if (sigma == 0.0) return (x == mu) ? 1.0 : 0.0;
  const double z = (x - mu) / sigma;
  return 0.3989422804014327 * std::exp(-0.5 * z * z) / sigma;  // 1/sqrt(2 pi)
}

double Normal::lpdf(const double& x, const double& mu, const double& sigma) {
  if (!std::isfinite(x)) throw domain_error(errorMessage("Normal::lpdf", "invalid argument", x));
  checkParameters("Normal::lpdf", x, mu, sigma);
  if (sigma == 0.0) return (x == mu) ? 0.0 : -std::numeric_limits<double>::infinity();
  const double z = (x - mu) / sigma;
  return -(std::log(sigma) + 0.9189385332046728 + 0.5 * z * z);  // ln sqrt(2 pi)
}

double Normal::cdf(const double& t, const double& mu, const double& sigma) {
  if (!std::isfinite(t)) throw domain_error(errorMessage("Normal::cdf", "invalid argument", t));
  checkParameters("Normal::cdf", t, mu, sigma);
  if (sigma == 0.0) return (t < mu) ? 0.0 : 1.0;
  return standardCdf((t - mu) / sigma);
}

double Normal::icdf(const double& p, const double& mu, const double& sigma) {
  if (!std::isfinite(p) || p < 0.0 || p > 1.0) {
    throw domain_error(errorMessage("Normal::icdf", "invalid argument", p));
  }
  checkParameters("Normal::icdf", p, mu, sigma);
  if (p == 0.0) return -std::numeric_limits<double>::infinity();
  if (p == 1.0) return std::numeric_limits<double>::infinity();
  if (p == 0.5) return mu;
  const double x = lowerQuantile(p < 1.0 - p ? p : 1.0 - p);
  return (p > 0.5) ? mu - sigma * x : mu + sigma * x;
}

}  // namespace Law
}  // namespace ORB
