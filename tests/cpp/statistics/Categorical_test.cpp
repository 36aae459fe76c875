// Categorical law: normalisation, cumulative probabilities, quantiles, the
// failures, and the frequencies of its draws.
#include "statistics/Categorical.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "arrays/Arrays.h"
#include "sdk/Exceptions.h"
#include "statistics/GeneratorRegistry.h"

namespace {

using ORB::Array2DPoint;
using ORB::Array2DVector;
using ORB::Range;
using ORB::Law::Categorical;

Array2DVector<double> vectorOf(int first, const std::vector<double>& values) {
  Array2DVector<double> v(Range(first, static_cast<int>(values.size())));
  for (std::size_t k = 0; k < values.size(); ++k) v.elt(first + static_cast<int>(k)) = values[k];
  return v;
}

TEST(Categorical, NormalisesAndAccumulates) {
  Categorical law(vectorOf(1, {1.0, 1.0, 2.0}));
  EXPECT_EQ(law.name(), "Categorical");
  const double pi[3] = {0.25, 0.25, 0.5}, F[3] = {0.25, 0.5, 1.0};
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(law.prob().elt(k), pi[k - 1]);
    EXPECT_EQ(law.cumProb().elt(k), F[k - 1]);
    EXPECT_EQ(law.pdf(k), pi[k - 1]);
    EXPECT_EQ(law.lpdf(k), std::log(pi[k - 1]));
  }
  EXPECT_EQ(law.icdf(0.25), 1);
  EXPECT_EQ(law.icdf(0.26), 2);
  EXPECT_EQ(law.icdf(1.0), 3);
  EXPECT_EQ(law.icdf(0.0), 1);
  EXPECT_EQ(law.cdf(2.7), 0.5);
  EXPECT_EQ(law.cdf(3.0), 1.0);
  EXPECT_EQ(law.cdf(0.5), 0.0);
}

TEST(Categorical, KeepsTheIndexRangeOfARowPoint) {
  // a row of proportions indexed by cluster 0..2 (shifted range)
  Array2DPoint<double> row(Range(0, 3));
  row.elt(0) = 0.0;
  row.elt(1) = 3.0;
  row.elt(2) = 1.0;
  Categorical law(row);
  EXPECT_EQ(law.prob().firstIdx(), 0);
  EXPECT_EQ(law.cumProb().lastIdx(), 2);
  EXPECT_EQ(law.lpdf(0), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(law.icdf(0.0), 0);  // F[0] = 0: u = 0 stops at the first index
  EXPECT_EQ(law.icdf(0.5), 1);
  EXPECT_EQ(law.cdf(-0.5), 0.0);
  // outside the support: probability 0, and NaN has no distribution value
  EXPECT_EQ(law.pdf(-1), 0.0);
  EXPECT_EQ(law.pdf(3), 0.0);
  EXPECT_EQ(law.lpdf(3), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(law.cdf(std::numeric_limits<double>::quiet_NaN())));
  for (int i = 0; i < 1000; ++i) ASSERT_NE(law.rand(), 0);  // zero probability never drawn
}

TEST(Categorical, Failures) {
  try {
    Categorical law(vectorOf(1, {0.0, 0.0, 0.0}));
    FAIL();
  } catch (const ORB::invalid_argument& e) {
    EXPECT_EQ(e.message(),
              "Error in Categorical::computeCumProb()\nWhat: sum of the probabilities is zero");
  }
  Categorical law(vectorOf(1, {1.0, 1.0}));
  try {
    law.icdf(-0.1);
    FAIL();
  } catch (const ORB::domain_error& e) {
    EXPECT_EQ(e.message(), "Error in Categorical::icdf(-0.1)\nWhat: prob must be >= 0");
  }
  try {
    law.icdf(1.5);
    FAIL();
  } catch (const ORB::domain_error& e) {
    EXPECT_EQ(e.message(), "Error in Categorical::icdf(1.5)\nWhat: prob must be <= 1");
  }
}

// 2e5 draws on (0.1, 0.2, 0.3, 0.4): each count within 5 binomial standard
// deviations of n pi_k (false-alarm rate 5.7e-7 per category), and Pearson's
// chi-square below 30.0 (3 degrees of freedom: P(chi2_3 > 30) = 1.4e-6).
TEST(Categorical, DrawFrequencies) {
  ORB::reseedAllGenerators(31u);
  Categorical law(vectorOf(1, {1.0, 2.0, 3.0, 4.0}));
  const int n = 200000;
  int counts[5] = {0, 0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    const int k = law.rand();
    ASSERT_GE(k, 1);
    ASSERT_LE(k, 4);
    ++counts[k];
  }
  double chi2 = 0.0;
  for (int k = 1; k <= 4; ++k) {
    const double p = k / 10.0, expected = n * p;
    EXPECT_NEAR(counts[k], expected, 5.0 * std::sqrt(n * p * (1 - p))) << k;
    chi2 += (counts[k] - expected) * (counts[k] - expected) / expected;
  }
  EXPECT_LT(chi2, 30.0);
}

}  // namespace
