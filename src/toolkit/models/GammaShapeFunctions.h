/* The likelihood equations of the Gamma shape, for the root finders of
 * RootFinding.h (domain [0, largest double]).
 *
 * With weighted mean m and mean of logarithms l of a cluster's values, the
 * log-likelihood of shape a and scale b is maximal in b at b = m / a, and
 * then in a at the root of
 *     dlgamma_ajk_bjk:  f(a) = l - ln(m / a) - psi(a)   (ln a - psi(a) = ln m - l);
 * with the scale b fixed (shared by the clusters), c = l - ln b and
 *     dlgamma_ajk_bj:   f(a) = c - psi(a).
 * Both are decreasing in a; ln m - l >= 0 by Jensen's inequality, with 0
 * only for a constant cluster (the shape then grows without bound). The
 * root of ln a - psi(a) = ln m - l has relative condition number about
 * |ln m| / (ln m - l) ~ 2 a |ln m|: ln m and l carry that much of their
 * rounding into the shape of a nearly constant cluster.
 */
#ifndef ORB_MODELS_GAMMASHAPEFUNCTIONS_H
#define ORB_MODELS_GAMMASHAPEFUNCTIONS_H

#include <cmath>

#include "statistics/IFunction.h"
#include "statistics/Psi.h"

namespace ORB {
namespace hidden {

/** ln a - psi(a) for a > 0, from its asymptotic series above 1e3
 *  (Abramowitz and Stegun 6.3.18; the first omitted term, 1/(240 a^8), is
 *  below 1e-23 of the value there): the difference of ln a and psi(a),
 *  about 1/(2a), would otherwise lose the digits of ln a. */
inline double lnMinusPsi(double a) {
  if (a > 1e3) {
    const double r = 1.0 / a, r2 = r * r;
    return r * (0.5 + r * (1.0 / 12.0 + r2 * (-1.0 / 120.0 + r2 * (1.0 / 252.0))));
  }
  return std::log(a) - Funct::psi(a);
}

/** f(a) = l - ln(m / a) - psi(a), evaluated as (ln a - psi(a)) - (ln m - l):
 *  the same function, without the cancellation of ln(m / a) against psi(a)
 *  that costs a nearly constant cluster (a ~ 1e8) most of its digits. */
class dlgamma_ajk_bjk : public IFunction<dlgamma_ajk_bjk> {
 public:
  dlgamma_ajk_bjk(double mean, double meanLog)
      : mean_(mean), meanLog_(meanLog), gap_(std::log(mean) - meanLog) {}
  double fImpl(double a) const { return lnMinusPsi(a) - gap_; }
  double xminImpl() const { return 0.0; }
  double xmaxImpl() const { return 1.7976931348623157e308; }
  double mean() const { return mean_; }
  double meanLog() const { return meanLog_; }

 private:
  double mean_;
  double meanLog_;
  double gap_;  // ln m - l >= 0
};

class dlgamma_ajk_bj : public IFunction<dlgamma_ajk_bj> {
 public:
  explicit dlgamma_ajk_bj(double c) : c_(c) {}
  double fImpl(double a) const { return c_ - Funct::psi(a); }
  double xminImpl() const { return 0.0; }
  double xmaxImpl() const { return 1.7976931348623157e308; }

 private:
  double c_;
};

}  // namespace hidden
}  // namespace ORB

#endif  // ORB_MODELS_GAMMASHAPEFUNCTIONS_H
