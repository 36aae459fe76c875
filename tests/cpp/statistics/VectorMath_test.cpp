// The E-step's vector exp and log against the library's std::exp and
// std::log: special values exactly as the library gives them, every other
// argument within 2 ulp, and a value independent of its place in the array.
#include "statistics/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The distance in units in the last place between two finite doubles of the
// same sign (0 when equal, NaN with NaN and infinity with infinity).
double ulps(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0.0 : kInf;
  if (a == b) return 0.0;
  if (std::isinf(a) || std::isinf(b)) return kInf;
  std::int64_t ia, ib;
  std::memcpy(&ia, &a, sizeof ia);
  std::memcpy(&ib, &b, sizeof ib);
  if ((ia < 0) != (ib < 0)) return kInf;
  return static_cast<double>(ia > ib ? ia - ib : ib - ia);
}

// Each value of `x` through the kernel at every position of a block of 7
// (the four lanes and the scalar tail), each time the same.
template <class Kernel>
std::vector<double> throughKernel(const std::vector<double>& x, Kernel kernel) {
  std::vector<double> out(x.size());
  kernel(x.data(), out.data(), static_cast<int>(x.size()));
  for (std::size_t i = 0; i < x.size(); ++i) {
    for (int place = 0; place < 7; ++place) {
      std::vector<double> block(7, 0.5), y(7);
      block[static_cast<std::size_t>(place)] = x[i];
      kernel(block.data(), y.data(), 7);
      EXPECT_EQ(ulps(y[static_cast<std::size_t>(place)], out[i]), 0.0) << "x = " << x[i];
    }
  }
  return out;
}

TEST(VectorMath, ExpOnATableOfCases) {
  const std::vector<double> x = {0.0,
                                 -0.0,
                                 1.0,
                                 -1.0,
                                 0.5 * std::log(2.0),
                                 -0.5 * std::log(2.0),
                                 1e-300,
                                 -1e-300,
                                 5e-324,
                                 -708.0,
                                 -708.0000001,
                                 -708.39,
                                 -720.0,
                                 -745.13,
                                 -745.2,
                                 -1e4,
                                 709.0,
                                 709.5,
                                 709.79,
                                 710.0,
                                 1e4,
                                 -kInf,
                                 kInf,
                                 kNaN,
                                 -kNaN,
                                 0.693147180559945,
                                 -36.7368005696771,
                                 std::numeric_limits<double>::lowest(),
                                 std::numeric_limits<double>::max()};
  const std::vector<double> y = throughKernel(x, ORB::VectorMath::exp);
  for (std::size_t i = 0; i < x.size(); ++i) {
    EXPECT_LE(ulps(y[i], std::exp(x[i])), 2.0) << "exp(" << x[i] << ")";
  }
  EXPECT_EQ(y[0], 1.0);  // exp(0) exactly, as the E-step's maximum term needs
  EXPECT_EQ(y[1], 1.0);
  EXPECT_EQ(y[21], 0.0);
  EXPECT_EQ(y[22], kInf);
  EXPECT_TRUE(std::isnan(y[23]));
}

TEST(VectorMath, LogOnATableOfCases) {
  const std::vector<double> x = {1.0,
                                 2.0,
                                 0.5,
                                 std::sqrt(2.0),
                                 std::sqrt(0.5),
                                 1.0 + 1e-15,
                                 1.0 - 1e-16,
                                 0.1,
                                 10.0,
                                 1e-300,
                                 1e300,
                                 2.2250738585072014e-308,
                                 1e-310,
                                 5e-324,
                                 0.0,
                                 -0.0,
                                 -1.0,
                                 kInf,
                                 -kInf,
                                 kNaN,
                                 std::numeric_limits<double>::max(),
                                 0.7071067811865476,
                                 1.4142135623730951,
                                 0.9999999999,
                                 3.0};
  const std::vector<double> y = throughKernel(x, ORB::VectorMath::log);
  for (std::size_t i = 0; i < x.size(); ++i) {
    EXPECT_LE(ulps(y[i], std::log(x[i])), 2.0) << "log(" << x[i] << ")";
  }
  EXPECT_EQ(y[0], 0.0);
  EXPECT_EQ(y[14], -kInf);
  EXPECT_EQ(y[15], -kInf);
  EXPECT_TRUE(std::isnan(y[16]));
  EXPECT_EQ(y[17], kInf);
  EXPECT_TRUE(std::isnan(y[19]));
}

// A million arguments over each kernel's whole polynomial range (and, for
// exp, the E-step's range of shifted log-densities [-745, 0] densely).
TEST(VectorMath, WithinTwoUlpOnRandomArguments) {
  std::mt19937_64 engine(20081231);
  std::uniform_real_distribution<double> wide(-708.0, 709.0), shifted(-40.0, 0.0);
  std::uniform_real_distribution<double> exponent(-1022.0, 1023.0), mantissa(1.0, 2.0);
  const int n = 1 << 20;
  std::vector<double> x(n), y(n);
  double worst = 0.0;
  for (int i = 0; i < n; ++i) x[i] = (i % 2) ? wide(engine) : shifted(engine);
  ORB::VectorMath::exp(x.data(), y.data(), n);
  for (int i = 0; i < n; ++i) worst = std::fmax(worst, ulps(y[i], std::exp(x[i])));
  EXPECT_LE(worst, 2.0) << "exp";
  worst = 0.0;
  for (int i = 0; i < n; ++i)
    x[i] = std::ldexp(mantissa(engine), static_cast<int>(exponent(engine)));
  ORB::VectorMath::log(x.data(), y.data(), n);
  for (int i = 0; i < n; ++i) worst = std::fmax(worst, ulps(y[i], std::log(x[i])));
  EXPECT_LE(worst, 2.0) << "log";
  // The E-step's log arguments: sums of weighted exponentials in (0, 1].
  worst = 0.0;
  std::uniform_real_distribution<double> unit(1e-6, 1.0);
  for (int i = 0; i < n; ++i) x[i] = unit(engine);
  ORB::VectorMath::log(x.data(), y.data(), n);
  for (int i = 0; i < n; ++i) worst = std::fmax(worst, ulps(y[i], std::log(x[i])));
  EXPECT_LE(worst, 2.0) << "log near 1";
}

}  // namespace
