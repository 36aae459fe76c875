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
 * only for a constant cluster (the shape then grows without bound).
 */
#ifndef ORB_MODELS_GAMMASHAPEFUNCTIONS_H
#define ORB_MODELS_GAMMASHAPEFUNCTIONS_H

#include <cmath>

#include "statistics/IFunction.h"
#include "statistics/Psi.h"

namespace ORB {
namespace hidden {

class dlgamma_ajk_bjk : public IFunction<dlgamma_ajk_bjk> {
 public:
  dlgamma_ajk_bjk(double mean, double meanLog) : mean_(mean), meanLog_(meanLog) {}
  double fImpl(double a) const { return meanLog_ - std::log(mean_ / a) - Funct::psi(a); }
  double xminImpl() const { return 0.0; }
  double xmaxImpl() const { return 1.7976931348623157e308; }

 private:
  double mean_;
  double meanLog_;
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
