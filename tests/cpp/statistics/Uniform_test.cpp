// Uniform law: values, failures and draws strictly inside (a, b).
#include "statistics/Uniform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sdk/Exceptions.h"
#include "statistics/GeneratorRegistry.h"

namespace {

using ORB::Law::Uniform;
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Uniform, Values) {
  Uniform law(0.0, 2.0);
  // With bounds 0 and 2 the expected value is (0.5 - 0) / (2 - 0) = 0.25, which a double holds
  // exactly, so EXPECT_EQ needs no tolerance.
  EXPECT_EQ(law.cdf(0.5), 0.25);
  EXPECT_EQ(law.cdf(-1.0), 0.0);
  EXPECT_EQ(law.cdf(2.0), 1.0);
  EXPECT_EQ(law.pdf(3.0), 0.0);
  EXPECT_EQ(law.pdf(1.0), 0.5);
  EXPECT_EQ(law.pdf(2.0), 0.5);  // closed interval
  EXPECT_EQ(law.lpdf(1.0), -std::log(2.0));
  EXPECT_EQ(law.lpdf(-0.1), -kInf);
  EXPECT_TRUE(std::isnan(law.pdf(std::nan(""))));
  EXPECT_EQ(law.pdf(kInf), kInf);  // non-finite arguments are returned unchanged
  EXPECT_EQ(law.cdf(-kInf), -kInf);
  EXPECT_EQ(law.icdf(0.0), 0.0);
  EXPECT_EQ(law.icdf(1.0), 2.0);
  EXPECT_EQ(law.icdf(0.25), 0.5);
  EXPECT_TRUE(std::isnan(law.icdf(std::nan(""))));
  // The static form takes the bounds as arguments after x: 1 / (4 - 0) = 0.25.
  EXPECT_EQ(Uniform::pdf(1.0, 0.0, 4.0), 0.25);
  Uniform copy(law);
  EXPECT_EQ(copy.name(), "Uniform");
  // The copy must carry the bounds 0 and 2, since the median is 0 + 0.5 * 2 = 1.
  EXPECT_EQ(copy.icdf(0.5), 1.0);
}

TEST(Uniform, Failures) {
  try {
    // Equal bounds leave an interval of zero width, which the constructor must reject.
    Uniform(1.0, 1.0);
    FAIL();
  } catch (const ORB::invalid_argument& e) {
    EXPECT_EQ(e.message(), "Error in Uniform::Uniform(1,1)\nWhat: invalid parameters");
  }
  try {
    // The bounds are valid here, so the expected exception comes from icdf, whose message quotes
    // only the probability.
    Uniform(0.0, 1.0).icdf(-0.5);
    FAIL();
  } catch (const ORB::domain_error& e) {
    EXPECT_EQ(e.message(), "Error in Uniform::icdf(-0.5)\nWhat: invalid argument");
  }
}

// 1e5 draws: every draw strictly inside (0, 10); the mean within 5 standard
// errors of 5 (sd 10/sqrt(12 n); false-alarm rate 5.7e-7).
TEST(Uniform, DrawsInsideTheOpenInterval) {
  ORB::reseedAllGenerators(99u);
  const int n = 100000;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double x = Uniform::rand(0.0, 10.0);
    // ASSERT ends the test at the first bad draw instead of reporting up to 1e5 failures.
    ASSERT_GT(x, 0.0);
    ASSERT_LT(x, 10.0);
    sum += x;
  }
  // The tolerance is 50 / sqrt(1.2e6), about 0.046.
  EXPECT_NEAR(sum / n, 5.0, 5.0 * 10.0 / std::sqrt(12.0 * n));
  Uniform law(-1.0, 1.0);
  for (int i = 0; i < 1000; ++i) {
    const double x = law.rand();
    ASSERT_GT(x, -1.0);
    ASSERT_LT(x, 1.0);
  }
}

}  // namespace
