/* Zeros of a real function of one variable: Brent's method (Brent 1973,
 * "Algorithms for Minimization without Derivatives", ch. 4, in the form with
 * inverse quadratic interpolation and a bisection flag) whenever the two
 * current points bracket a sign change, the secant method with step halving
 * otherwise; each hands over to the other (Brent to secant only on entry).
 *
 * Every function returns the zero found, or NaN when the method gives up
 * (Brent not converged after 1001 iterations, a secant step leaving the
 * domain or not a number, or 16 halvings of a secant step without
 * progress). Comparisons with
 * 0 are exact. All state is local.
 */
#ifndef ORB_STATISTICS_ROOTFINDING_H
#define ORB_STATISTICS_ROOTFINDING_H

#include <cmath>
#include <limits>
#include <utility>

#include "IFunction.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"

namespace ORB {
namespace Algo {

template <class Function>
double BrentMethod(const IFunction<Function>& f, const double& x0, const double& x1, double tol);
template <class Function>
double BrentMethodFrom(const IFunction<Function>& f, const double& x0, const double& x1, double f0,
                       double f1, double tol);

/** Secant iteration from (x0, x1); hands over to BrentMethod on a sign change. */
template <class Function>
double SecantMethod(const IFunction<Function>& f, const double& x0In, const double& x1In,
                    double tol) {
  double x0 = x0In, x1 = x1In;
  double f0 = f(x0);
  if (f0 == 0.0) return x0;
  double f1 = f(x1);
  if (f1 == 0.0) return x1;
  if (f0 * f1 < 0.0) return BrentMethod(f, x0, x1, tol);
  if (std::abs(f1) > std::abs(f0)) {
    std::swap(x0, x1);
    std::swap(f0, f1);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (;;) {
    if (std::abs(x1 - x0) <= tol) return x1;
    double delta = (x1 - x0) * f1 / (f1 - f0);
    double x2 = x1 - delta;
    // Written so that a NaN step (f1 == f0 at distinct points) also ends the
    // search: it would otherwise never meet the tolerance test.
    if (!(x2 >= f.xmin() && x2 <= f.xmax())) return nan;
    double f2 = f(x2);
    if (f1 * f2 < 0.0) return BrentMethod(f, x1, x2, tol);
    if (std::abs(f2) > std::abs(f1)) {
      bool improved = false;
      for (int k = 0; k < 16; ++k) {
        delta /= 2.0;
        x2 = x1 - delta;
        f2 = f(x2);
        if (f1 * f2 < 0.0) return BrentMethod(f, x1, x2, tol);
        if (std::abs(f2) < std::abs(f1)) {
          improved = true;
          break;
        }
      }
      if (!improved) return nan;
    }
    x0 = x1;
    f0 = f1;
    x1 = x2;
    f1 = f2;
    if (f1 == 0.0) return x1;
  }
}

/** Brent's method on a bracketing pair; hands over to SecantMethod otherwise. */
template <class Function>
double BrentMethod(const IFunction<Function>& f, const double& x0, const double& x1, double tol) {
  const double f0 = f(x0);
  if (f0 == 0.0) return x0;
  return BrentMethodFrom(f, x0, x1, f0, f(x1), tol);
}

/** BrentMethod with f(x0) = f0 (nonzero) and f(x1) = f1 known already:
 *  the same steps, without evaluating f again at the two points. */
template <class Function>
double BrentMethodFrom(const IFunction<Function>& f, const double& x0, const double& x1, double f0,
                       double f1, double tol) {
  double a = x0, b = x1;
  double fa = f0;
  double fb = f1;
  if (fb == 0.0) return b;
  if (fa * fb > 0.0) return SecantMethod(f, a, b, tol);
  if (std::abs(fb) > std::abs(fa)) {
    std::swap(a, b);
    std::swap(fa, fb);
  }
  double c = a, fc = fa, d = a;
  bool mflag = true;
  for (int iter = 0; iter < 1001; ++iter) {
    if (std::abs(b - a) <= tol) return b;
    double s;
    if (fa != fc && fb != fc) {  // inverse quadratic interpolation
      s = a * fb * fc / ((fa - fb) * (fa - fc)) + b * fa * fc / ((fb - fa) * (fb - fc)) +
          c * fa * fb / ((fc - fa) * (fc - fb));
    } else {  // secant step
      s = b - fb * (b - a) / (fb - fa);
    }
    const double q = (3.0 * a + b) / 4.0;
    const bool between = (q < b) ? (q < s && s < b) : (b < s && s < q);
    const bool accepted =
        between && (mflag ? (std::abs(s - b) < std::abs(b - c) / 2.0 && std::abs(b - c) >= tol)
                          : (std::abs(s - b) < std::abs(c - d) / 2.0 && std::abs(c - d) >= tol));
    if (accepted) {
      mflag = false;
    } else {
      s = (a + b) / 2.0;
      mflag = true;
    }
    const double fs = f(s);
    d = c;
    c = b;
    fc = fb;
    if (fa * fs < 0.0) {
      b = s;
      fb = fs;
    } else {
      a = s;
      fa = fs;
    }
    if (std::abs(fa) < std::abs(fb)) {
      std::swap(a, b);
      std::swap(fa, fb);
    }
    if (fb == 0.0) return b;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

/** Checks that x0 and x1 lie in the domain of f, then runs BrentMethod.
 *  @throw ORB::domain_error when a starting point is outside [xmin, xmax]. */
template <class Function>
double findZero(const IFunction<Function>& f, const double& x0, const double& x1, double tol) {
  if (x0 < f.xmin() || x0 > f.xmax() || x1 < f.xmin() || x1 > f.xmax()) {
    throw domain_error(
        errorMessage("BrentMethod", "An initial point is out of the domain", x0, x1));
  }
  return BrentMethod(f, x0, x1, tol);
}

}  // namespace Algo
}  // namespace ORB

#endif  // ORB_STATISTICS_ROOTFINDING_H
