/*
 * Computes the normal density and distribution function and e^x - 1, picking a formula by the size
 * of the argument to limit cancellation.
 */
#include "FunctAuxiliary.h"

namespace ORB {
namespace Funct {

namespace {
constexpr double kEpsilon = 2.220446049250313e-16;  // 2^-52
constexpr double kInvSqrt2 = 0.7071067811865476;    // 1/sqrt(2)
}  // namespace

double standardNormalPdf(const double& x) {
  return std::exp(-0.5 * x * x) * 0.3989422804014327;  // 1/sqrt(2 pi)
}

double standardNormalCdf(const double& x) {
  const double a = x * kInvSqrt2;
  if (std::abs(a) < kInvSqrt2) return 0.5 * std::erf(a) + 0.5;
  const double b = std::erfc(std::abs(a));
  return (a > 0.0) ? 1.0 - 0.5 * b : 0.5 * b;
}

double expMinusOne(const double& x) {
  if (std::isnan(x)) return x;
  if (std::abs(x) >= 0.6931471805599453) return std::exp(x) - 1.0;  // ln 2
  if (std::abs(x) <= kEpsilon) return (0.5 * x + 1.0) * x;
  // Each term is the last times x / k: for x = 0.5 the sum runs 0.5, 0.625, 0.6458, towards
  // 0.6487.
  double term = x, sum = x;
  for (int k = 2;; ++k) {
    term *= x / k;
    sum += term;
    if (std::abs(term) <= std::abs(sum) * kEpsilon) break;
  }
  return sum;
}

}  // namespace Funct
}  // namespace ORB
