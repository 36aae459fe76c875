// Exponential law: values, failures, draws.
#include "statistics/Exponential.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sdk/Exceptions.h"
#include "statistics/GeneratorRegistry.h"

namespace {

using ORB::Law::Exponential;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kEps = 2.220446049250313e-16;

TEST(Exponential, Values) {
  Exponential law(2.0);
  EXPECT_EQ(law.icdf(1.0), kInf);
  EXPECT_EQ(law.icdf(0.0), 0.0);
  // The median is scale times ln 2, about 1.386 here, which fixes the constructor argument as the
  // scale (the mean) and not the rate.
  EXPECT_NEAR(law.icdf(0.5), 2.0 * std::log(2.0), 4 * kEps);
  EXPECT_EQ(law.cdf(-1.0), 0.0);
  EXPECT_EQ(law.cdf(kInf), 1.0);
  EXPECT_NEAR(law.cdf(2.0), 1.0 - std::exp(-1.0), 4 * kEps);
  // The inverse has slope 2 e^1.5, about 9, at x = 3, so rounding in the cdf grows by that factor;
  // hence a wider bound than 4 eps.
  EXPECT_NEAR(law.icdf(law.cdf(3.0)), 3.0, 1e-14);
  EXPECT_EQ(law.pdf(-1.0), 0.0);
  EXPECT_EQ(law.pdf(kInf), 0.0);
  EXPECT_EQ(law.lpdf(kInf), -kInf);
  EXPECT_DOUBLE_EQ(law.pdf(1.0), std::exp(-0.5) / 2.0);
  // The static form takes x first and the scale second: -1/2 - ln 2.
  EXPECT_DOUBLE_EQ(Exponential::lpdf(1.0, 2.0), -0.5 - std::log(2.0));
  EXPECT_TRUE(std::isnan(law.pdf(std::nan(""))));
  EXPECT_TRUE(std::isnan(law.icdf(std::nan(""))));
  EXPECT_EQ(law.name(), "Exponential");
}

TEST(Exponential, Failures) {
  try {
    // A zero scale is rejected, not treated as a point mass at 0; FAIL() also leaves the test,
    // skipping the later cases.
    Exponential::rand(0.0);
    FAIL();
  } catch (const ORB::domain_error& e) {
    EXPECT_EQ(e.message(), "Error in Exponential::rand(0)\nWhat: invalid argument");
  }
  try {
    Exponential(-1.0);
    FAIL();
  } catch (const ORB::domain_error& e) {
    EXPECT_EQ(e.message(), "Error in Exponential::Exponential(-1)\nWhat: invalid argument");
  }
  try {
    Exponential(1.0).icdf(2.0);
    FAIL();
  } catch (const ORB::domain_error& e) {
    EXPECT_EQ(e.message(), "Error in Exponential::icdf(2)\nWhat: invalid argument");
  }
}

// 2e5 draws of scale 3: mean within 5 standard errors (sd 3/sqrt(n);
// false-alarm rate 5.7e-7).
TEST(Exponential, DrawMean) {
  // The fixed seed makes the sample, and so the outcome, repeatable.
  ORB::reseedAllGenerators(7u);
  const int n = 200000;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += Exponential::rand(3.0);
  // An exponential's standard deviation equals its scale, so the bound is 15 / sqrt(200000), about
  // 0.034.
  EXPECT_NEAR(sum / n, 3.0, 5.0 * 3.0 / std::sqrt(n));
}

}  // namespace
