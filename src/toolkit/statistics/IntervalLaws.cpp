#include "IntervalLaws.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "FunctAuxiliary.h"
#include "GammaFunctions.h"
#include "GammaRatio.h"

namespace ORB {
namespace Law {

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double kLnSqrt2Pi = 0.9189385332046728;  // ln sqrt(2 pi)

/** ln(e^x - e^y) for x >= y, -infinity when they are equal. */
double lnDiff(double x, double y) {
  if (y == -kInf) return x;
  if (!(x > y)) return -kInf;
  return x + std::log1p(-std::exp(y - x));
}

/** ln phi(x) for the standard normal density. */
double lnStandardNormalPdf(double x) { return -0.5 * x * x - kLnSqrt2Pi; }

/** The nodes and weights of the 8-point Gauss-Legendre rule on [-1, 1],
 *  computed once by Newton's iteration on the Legendre polynomial P_8. */
struct GaussLegendre8 {
  double node[8], weight[8];
  GaussLegendre8() {
    const int n = 8;
    for (int i = 0; i < n; ++i) {
      double x = std::cos(3.141592653589793 * (i + 0.75) / (n + 0.5));
      double dp = 0.0;
      for (int it = 0; it < 100; ++it) {
        double p0 = 1.0, p1 = x;
        for (int k = 2; k <= n; ++k) {
          const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
          p0 = p1;
          p1 = p2;
        }
        dp = n * (x * p1 - p0) / (x * x - 1.0);
        const double step = p1 / dp;
        x -= step;
        if (std::abs(step) < 1e-16) break;
      }
      node[i] = x;
      weight[i] = 2.0 / ((1.0 - x * x) * dp * dp);
    }
  }
};

const GaussLegendre8& gaussLegendre8() {
  static const GaussLegendre8 rule;
  return rule;
}

/** Below this value of h |(ln f)'| (h the half-width of the interval, f
 *  the density at its midpoint) the probability of the interval is its
 *  width times f times the even Taylor terms: the omitted term is below
 *  1e-14 of it, where a difference of two cdfs or tail ratios loses
 *  -log10(width) digits (about 15 at a width of 1e-15 of the spread). */
const double kNarrow = 1e-2;

/** ln of the probability of [x1, x2] (scaled bounds) under the Gamma law of
 *  shape a and scale 1, from the tail that keeps both ratios small; for a
 *  narrow interval, from the density g at its midpoint m and the even
 *  Taylor terms of the integral, d_n the n-th derivative of ln g at m:
 *  P = 2h g(m) (1 + h^2 g2 / 6 + h^4 g4 / 120), g2 = g''/g, g4 = g''''/g. */
double lnGammaRatioDiff(double a, double x1, double x2) {
  if (x1 > 0.0 && x2 < kInf) {
    const double h = 0.5 * (x2 - x1), m = 0.5 * x1 + 0.5 * x2;
    const double d1 = (a - 1.0) / m - 1.0, d2 = -(a - 1.0) / (m * m);
    if (h * std::max(std::max(std::abs(d1), std::sqrt(std::abs(d2))), 1.0 / m) <= kNarrow) {
      const double d3 = -2.0 * d2 / m, d4 = -3.0 * d3 / m;
      const double g2 = d1 * d1 + d2;
      const double g4 = d1 * d1 * d1 * d1 + 6.0 * d1 * d1 * d2 + 4.0 * d1 * d3 + 3.0 * d2 * d2 + d4;
      const double h2 = h * h;
      return std::log(x2 - x1) + (a - 1.0) * std::log(m) - m - Funct::gammaLn(a) +
             std::log1p(h2 * g2 / 6.0 + h2 * h2 * g4 / 120.0);
    }
  }
  if (x1 >= a) {
    const double q1 = Funct::gammaRatioQ(a, x1);
    const double q2 = x2 == kInf ? 0.0 : Funct::gammaRatioQ(a, x2);
    return lnDiff(std::log(q1), std::log(q2));
  }
  const double p2 = x2 == kInf ? 1.0 : Funct::gammaRatioP(a, x2);
  const double p1 = x1 <= 0.0 ? 0.0 : Funct::gammaRatioP(a, x1);
  return lnDiff(std::log(p2), std::log(p1));
}

/** E[ln X] for X ~ Gamma(a, 1) truncated to [x1, x2]: the ratio of the two
 *  quadratures of the header, over t = ln x. */
double gammaMeanLog(double a, double x1, double x2) {
  const double mode = std::log(a);  // the maximum of h(t) = a t - e^t
  double lo = mode - (52.0 / a + 5.0), hi = mode + std::log(50.0 / a + 1.0) + 2.0;
  if (x1 > 0.0) lo = std::max(lo, std::log(x1));
  if (x2 < kInf) hi = std::min(hi, std::log(x2));
  if (!(hi > lo)) {
    // The interval lies where g is below e^-50 of its peak: take its end
    // nearer the mode, the value of ln X that holds nearly all of the mass.
    if (x2 < kInf && std::log(x2) < mode) return std::log(x2);
    if (x1 > 0.0) return std::log(x1);
    return mode;
  }
  auto h = [a](double t) { return a * t - std::exp(t); };
  const double top = std::min(std::max(mode, lo), hi);
  const double hmax = h(top);
  // h is concave: on each side of its largest point in [lo, hi] the part
  // below hmax - 60 is cut off by bisection.
  auto cut = [&](double inner, double outer) {
    if (!(h(outer) < hmax - 60.0)) return outer;
    for (int it = 0; it < 80; ++it) {
      const double middle = 0.5 * (inner + outer);
      if (h(middle) < hmax - 60.0)
        outer = middle;
      else
        inner = middle;
    }
    return outer;
  };
  lo = cut(top, lo);
  hi = cut(top, hi);
  // Panels no wider than the integrand's scale: its curvature at the mode,
  // its e-folding length 1 / |h'| at the ends (a cut interval ends on a
  // steep slope, the whole mass within 1 / |h'| of that end).
  const double slope = std::max(std::abs(a - std::exp(lo)), std::abs(a - std::exp(hi)));
  const double width = std::min(std::min(1.0, 1.0 / std::sqrt(a)), slope > 0.0 ? 1.0 / slope : 1.0);
  const int panels = std::min(2000, std::max(1, static_cast<int>(std::ceil((hi - lo) / width))));
  const double w = (hi - lo) / panels;
  const GaussLegendre8& rule = gaussLegendre8();
  double s0 = 0.0, s1 = 0.0;
  for (int p = 0; p < panels; ++p) {
    const double centre = lo + (p + 0.5) * w;
    for (int q = 0; q < 8; ++q) {
      const double t = centre + 0.5 * w * rule.node[q];
      const double g = rule.weight[q] * std::exp(a * t - std::exp(t) - hmax);
      s0 += g;
      s1 += g * t;
    }
  }
  return s1 / s0;
}

/** A narrow interval [a, b] of the normal law in standard units: its width
 *  and midpoint m, h half the width, and the factor d of the integral of
 *  phi over it, 2h phi(m) d with d = 1 + (m^2 - 1) h^2 / 6 + (m^4 - 6 m^2 +
 *  3) h^4 / 120 (phi(m + u) / phi(m) = 1 - m u + He_2(m) u^2 / 2 - ..., the
 *  Hermite polynomials, integrated term by term). */
struct NarrowNormal {
  double width, m, h, d;
};

bool narrowNormal(double a, double b, double mu, double sigma, NarrowNormal& out) {
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  // The width from the bounds themselves: beta - alpha would keep only the
  // digits the two standardised bounds share.
  out.width = (b - a) / sigma;
  out.h = 0.5 * out.width;
  out.m = (0.5 * a + 0.5 * b - mu) / sigma;
  if (!(out.width > 0.0) || !(out.h * std::max(1.0, std::abs(out.m)) <= kNarrow)) return false;
  const double m2 = out.m * out.m, h2 = out.h * out.h;
  out.d = 1.0 + (m2 - 1.0) * h2 / 6.0 + (m2 * m2 - 6.0 * m2 + 3.0) * h2 * h2 / 120.0;
  return true;
}

}  // namespace

double lnStandardNormalCdf(double x) {
  if (std::isnan(x)) return kNaN;
  if (x == kInf) return 0.0;
  if (x == -kInf) return -kInf;
  if (x >= 0.0) return std::log1p(-Funct::standardNormalCdf(-x));
  if (x > -37.0) return std::log(Funct::standardNormalCdf(x));
  const double r = 1.0 / (x * x);
  const double series = 1.0 - r * (1.0 - r * (3.0 - r * (15.0 - r * 105.0)));
  return -0.5 * x * x - std::log(-x) - kLnSqrt2Pi + std::log(series);
}

double normalIntervalLnProb(double a, double b, double mu, double sigma) {
  if (std::isnan(a) || std::isnan(b) || std::isnan(mu) || std::isnan(sigma)) return kNaN;
  if (a > b || !(sigma > 0.0) || !std::isfinite(mu) || !std::isfinite(sigma)) return kNaN;
  if (a == b) return -kInf;
  NarrowNormal narrow;
  if (narrowNormal(a, b, mu, sigma, narrow)) {
    return std::log(narrow.width) + lnStandardNormalPdf(narrow.m) + std::log(narrow.d);
  }
  const double alpha = (a - mu) / sigma, beta = (b - mu) / sigma;
  if (alpha >= 0.0) return lnDiff(lnStandardNormalCdf(-alpha), lnStandardNormalCdf(-beta));
  if (beta <= 0.0) return lnDiff(lnStandardNormalCdf(beta), lnStandardNormalCdf(alpha));
  return std::log1p(-(Funct::standardNormalCdf(alpha) + Funct::standardNormalCdf(-beta)));
}

IntervalMoments normalInterval(double a, double b, double mu, double sigma) {
  IntervalMoments m{normalIntervalLnProb(a, b, mu, sigma), kNaN, kNaN, kNaN, kNaN};
  if (!(m.lnProb > -kInf)) return m;
  NarrowNormal narrow;
  if (narrowNormal(a, b, mu, sigma, narrow)) {
    // The moments of u = t - m by the same terms: E[u] = (-m h^2 / 3 + (3m -
    // m^3) h^4 / 30) / d, E[u^2] = (h^2 / 3 + (m^2 - 1) h^4 / 10) / d; the
    // difference of two densities in the formula below would cancel.
    const double mm = narrow.m, h2 = narrow.h * narrow.h;
    const double eu = (-mm * h2 / 3.0 + (3.0 * mm - mm * mm * mm) * h2 * h2 / 30.0) / narrow.d;
    const double eu2 = (h2 / 3.0 + (mm * mm - 1.0) * h2 * h2 / 10.0) / narrow.d;
    m.mean = std::min(std::max(0.5 * a + 0.5 * b + sigma * eu, a), b);
    m.variance = std::min(std::max(sigma * sigma * (eu2 - eu * eu), 0.0), sigma * sigma);
    m.meanSquare = m.variance + m.mean * m.mean;
    return m;
  }
  const double alpha = (a - mu) / sigma, beta = (b - mu) / sigma;
  const double ra = std::isfinite(alpha) ? std::exp(lnStandardNormalPdf(alpha) - m.lnProb) : 0.0;
  const double rb = std::isfinite(beta) ? std::exp(lnStandardNormalPdf(beta) - m.lnProb) : 0.0;
  const double ara = std::isfinite(alpha) ? alpha * ra : 0.0;
  const double brb = std::isfinite(beta) ? beta * rb : 0.0;
  const double shift = ra - rb;
  // The mean stays inside the interval; the variance is at most sigma^2
  // and not negative (its formula cancels far in a tail).
  m.mean = std::min(std::max(mu + sigma * shift, a), b);
  const double var =
      std::min(std::max(sigma * sigma * (1.0 + ara - brb - shift * shift), 0.0), sigma * sigma);
  m.meanSquare = var + m.mean * m.mean;
  m.variance = var;
  return m;
}

double gammaIntervalLnProb(double a, double b, double shape, double scale) {
  if (std::isnan(a) || std::isnan(b) || std::isnan(shape) || std::isnan(scale)) return kNaN;
  if (a > b || !(shape > 0.0) || !(scale > 0.0) || !std::isfinite(shape) || !std::isfinite(scale))
    return kNaN;
  if (a == b || b <= 0.0) return -kInf;
  return lnGammaRatioDiff(shape, std::max(a, 0.0) / scale, b / scale);
}

IntervalMoments gammaInterval(double a, double b, double shape, double scale) {
  IntervalMoments m{gammaIntervalLnProb(a, b, shape, scale), kNaN, kNaN, kNaN, kNaN};
  if (!(m.lnProb > -kInf)) return m;
  const double x1 = std::max(a, 0.0) / scale, x2 = b / scale;
  // R(c) / R(shape) with the probability under shape c; a ratio that
  // underflows (the interval far in a tail) leaves the nearer bound.
  const double r1 = std::exp(lnGammaRatioDiff(shape + 1.0, x1, x2) - m.lnProb);
  const double r2 = std::exp(lnGammaRatioDiff(shape + 2.0, x1, x2) - m.lnProb);
  m.mean = std::min(std::max(shape * scale * r1, std::max(a, 0.0)), b);
  m.meanSquare = std::max(shape * (shape + 1.0) * scale * scale * r2, m.mean * m.mean);
  m.meanLog = gammaMeanLog(shape, x1, x2) + std::log(scale);
  m.variance = std::max(m.meanSquare - m.mean * m.mean, 0.0);
  return m;
}

namespace {

/** ln P(lo <= X <= hi) for X ~ Poisson(lambda), lo and hi whole, 0 <= lo,
 *  hi possibly infinite, lambda > 0; -infinity when hi < lo. With
 *  P(X >= m) = P(m, lambda) and P(X <= m) = Q(m + 1, lambda), the regularised
 *  incomplete gamma ratios, from the tail that keeps both terms small. */
double lnPoissonRange(double lo, double hi, double lambda) {
  if (hi < lo) return -kInf;
  if (lo > lambda) {
    return lnDiff(std::log(Funct::gammaRatioP(lo, lambda)),
                  hi == kInf ? -kInf : std::log(Funct::gammaRatioP(hi + 1.0, lambda)));
  }
  if (hi < lambda) {
    return lnDiff(std::log(Funct::gammaRatioQ(hi + 1.0, lambda)),
                  lo == 0.0 ? -kInf : std::log(Funct::gammaRatioQ(lo, lambda)));
  }
  const double below = lo == 0.0 ? 0.0 : Funct::gammaRatioQ(lo, lambda);
  const double above = hi == kInf ? 0.0 : Funct::gammaRatioP(hi + 1.0, lambda);
  return std::log1p(-(below + above));
}

}  // namespace

double poissonIntervalLnProb(double a, double b, double lambda) {
  if (std::isnan(a) || std::isnan(b) || std::isnan(lambda)) return kNaN;
  if (a > b || !(lambda >= 0.0) || !std::isfinite(lambda)) return kNaN;
  const double lo = std::ceil(std::max(a, 0.0)), hi = std::floor(b);
  if (hi < lo) return -kInf;
  if (lambda == 0.0) return lo == 0.0 ? 0.0 : -kInf;  // all the mass at 0
  return lnPoissonRange(lo, hi, lambda);
}

IntervalMoments poissonInterval(double a, double b, double lambda) {
  IntervalMoments m{poissonIntervalLnProb(a, b, lambda), kNaN, kNaN, kNaN, kNaN};
  if (!(m.lnProb > -kInf)) return m;
  if (lambda == 0.0) {
    m.mean = m.meanSquare = m.variance = 0.0;
    return m;
  }
  const double lo = std::ceil(std::max(a, 0.0)), hi = std::floor(b);
  // x p(x; lambda) = lambda p(x - 1; lambda) and x (x - 1) p(x) = lambda^2
  // p(x - 2): the factorial moments are probabilities of shifted ranges.
  const double r1 = std::exp(lnPoissonRange(std::max(lo - 1.0, 0.0), hi - 1.0, lambda) - m.lnProb);
  const double r2 = std::exp(lnPoissonRange(std::max(lo - 2.0, 0.0), hi - 2.0, lambda) - m.lnProb);
  m.mean = std::min(std::max(lambda * r1, lo), hi);
  m.meanSquare = std::max(lambda * lambda * r2 + m.mean, m.mean * m.mean);
  m.variance = std::max(m.meanSquare - m.mean * m.mean, 0.0);
  return m;
}

IntervalMoments finiteSetMoments(const double* values, const double* lnDensity, int n) {
  IntervalMoments m{-kInf, kNaN, kNaN, kNaN, kNaN};
  double top = -kInf;
  for (int v = 0; v < n; ++v) {
    if (std::isnan(lnDensity[v]) || std::isnan(values[v])) {
      m.lnProb = kNaN;
      return m;
    }
    top = std::max(top, lnDensity[v]);
  }
  if (!(top > -kInf)) return m;
  if (top == kInf) {
    m.lnProb = kNaN;  // a density that is infinite at a value has no weights
    return m;
  }
  // Weights w_v = e^(ln f_v - top): the largest is 1, none overflows.
  double s0 = 0.0, s1 = 0.0, sl = 0.0;
  bool positive = true;
  for (int v = 0; v < n; ++v) {
    const double w = std::exp(lnDensity[v] - top);
    s0 += w;
    s1 += w * values[v];
    if (w > 0.0) {
      positive = positive && values[v] > 0.0;
      if (positive) sl += w * std::log(values[v]);
    }
  }
  m.lnProb = top + std::log(s0);
  m.mean = s1 / s0;
  double s2 = 0.0;
  for (int v = 0; v < n; ++v) {
    const double e = values[v] - m.mean;
    s2 += std::exp(lnDensity[v] - top) * e * e;
  }
  m.variance = s2 / s0;
  m.meanSquare = m.variance + m.mean * m.mean;
  m.meanLog = positive ? sl / s0 : kNaN;
  return m;
}

}  // namespace Law
}  // namespace ORB
