#include "Psi.h"

#include <cmath>
#include <limits>

namespace ORB {
namespace Funct {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kEulerGamma = 0.5772156649015329;  // Euler's constant
}  // namespace

double psi(const double& xIn) {
  if (std::isnan(xIn)) return xIn;
  double x = xIn;
  bool reflected = false;
  double c = 0.0;
  if (x <= 0.0) {
    const double q = std::floor(x);
    if (x == q) return std::numeric_limits<double>::infinity();
    double p = x - q;
    if (p != 0.5) {
      if (p > 0.5) p -= 1.0;
      c = kPi / std::tan(kPi * p);
    }
    x = 1.0 - x;
    reflected = true;
  }
  double value;
  if (x <= 20.0 && std::floor(x) == x) {
    const int n = static_cast<int>(x);
    if (n == 1) {
      value = -kEulerGamma;
    } else {
      double s = 0.0;
      for (int k = n - 1; k >= 2; --k) s += 1.0 / k;
      value = (s - kEulerGamma) + 1.0;
    }
  } else {
    double s = 0.0;
    while (x < 10.0) {
      s += 1.0 / x;
      x += 1.0;
    }
    const double z = 1.0 / (x * x);
    // 1/12, 1/120, 1/252, 1/240, 1/132, 691/32760, 1/12
    value =
        std::log(x) - 0.5 / x -
        z * (0.08333333333333333 -
             z * (0.008333333333333333 -
                  z * (0.003968253968253968 -
                       z * (0.004166666666666667 -
                            z * (0.007575757575757576 - z * (0.021092796092796094 - z / 12.0)))))) -
        s;
  }
  return reflected ? value - c : value;
}

}  // namespace Funct
}  // namespace ORB
