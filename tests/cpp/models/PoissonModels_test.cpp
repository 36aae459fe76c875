// The Poisson model: log-densities against R's dpois, the weighted-mean
// M-step, the block path against the per-sample one, and the draw used for
// missing counts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "../statistics/ReferenceTable.h"
#include "ModelTestHelpers.h"
#include "statistics/GeneratorRegistry.h"

namespace {

using namespace ORB;
using ORB::test::Fitted;
using ORB::test::sameBits;
using ORB::test::table;
typedef Poisson_ljk<Array2D<double>> Model;

TEST(Poisson_ljk, LogDensitiesEqualRsDpois) {
  // Each row of R's table as a one-cell data set.
  orbtest::ReferenceTable reference("dpois.csv");
  int checked = 0;
  for (std::size_t r = 0; r < reference.nbRows(); ++r) {
    const double x = reference.value(r, "x"), lambda = reference.value(r, "lambda");
    Fitted<Model> f(1, table({{x}}));
    f.model.parameters(1).lambda_.elt(1) = lambda;
    const double expected = reference.value(r, "lnpdf");  // dpois(x, lambda, log = TRUE)
    EXPECT_NEAR(f.model.lnComponentProbability(1, 1), expected,
                1e-13 * std::abs(expected))
        << x << "," << lambda;  // 1e-13 relative
    ++checked;
  }
  EXPECT_EQ(checked, 98);
}

TEST(Poisson_ljk, MStepGivesWeightedMeansAndBlocksEqualRows) {
  const Array2D<double> data = table({{0, 3}, {2, 7}, {5, 1}, {1, 0}, {4, 12}});
  Fitted<Model> f(2, data);
  f.setWeights(1, {0.9, 0.5, 0.1, 1.0, 0.0});
  f.setWeights(2, {0.1, 0.5, 0.9, 0.0, 1.0});
  f.model.mStep();
  const Array2DPoint<double>& l1 = f.model.parameters(1).lambda_;
  EXPECT_NEAR(l1.elt(1), (0.5 * 2 + 0.1 * 5 + 1.0 * 1) / 2.5, 1e-15);
  EXPECT_NEAR(l1.elt(2), (0.9 * 3 + 0.5 * 7 + 0.1 * 1) / 2.5, 1e-15);
  EXPECT_EQ(f.model.nbFreeParameter(), 4);
  std::vector<double> block(10);
  f.model.lnComponentProbabilities(1, 5, block.data(), 5);
  for (int k = 1; k <= 2; ++k)
    for (int i = 1; i <= 5; ++i) {
      EXPECT_TRUE(sameBits(block[(k - 1) * 5 + i - 1], f.model.lnComponentProbability(i, k)));
      EXPECT_TRUE(
          sameBits(f.model.lawLnComponentProbability(i, k), f.model.lnComponentProbability(i, k)));
    }
}

// Columns of small counts read their log-densities from a table made per
// parameter change: the block has the bits of the per-row values, also for
// a NaN cell, a count written in place after setData that the table lacks,
// and a column of large or fractional values evaluated cell by cell.
TEST(Poisson_ljk, TabledCountsKeepTheBitsOfEachCell) {
  std::vector<std::vector<double>> rows;
  for (int i = 0; i < 40; ++i) rows.push_back({double(i % 10), 1000.0 + 7 * i, 0.5 * (i % 3)});
  Array2D<double> data = table(rows);
  data.elt(5, 1) = std::numeric_limits<double>::quiet_NaN();
  Fitted<Model> f(3, data);
  for (int k = 1; k <= 3; ++k)
    for (int j = 1; j <= 3; ++j) f.model.parameters(k).lambda_.elt(j) = k * (j == 2 ? 900.0 : 2.5);
  auto blockEqualsRows = [&](const char* what) {
    std::vector<double> block(3 * 40);
    f.model.lnComponentProbabilities(1, 40, block.data(), 40);
    for (int k = 1; k <= 3; ++k)
      for (int i = 1; i <= 40; ++i)
        EXPECT_TRUE(sameBits(block[(k - 1) * 40 + i - 1], f.model.lnComponentProbability(i, k)))
            << what << " row " << i << " cluster " << k;
  };
  blockEqualsRows("as set");
  f.data.elt(7, 1) = 500.0;  // beyond the table of column 1 (counts 0..9)
  f.data.elt(8, 1) = 2.5;
  blockEqualsRows("changed in place");
  const double expected = 0.0 + Funct::poissonLnPdf(500.0, 2.5) +
                          Funct::poissonLnPdf(f.data.elt(7, 2), 900.0) +
                          Funct::poissonLnPdf(f.data.elt(7, 3), 2.5);
  EXPECT_TRUE(sameBits(f.model.lnComponentProbability(7, 1), expected));
}

TEST(Poisson_ljk, ZeroRateAndEmptyClusters) {
  Fitted<Model> f(2, table({{0}, {0}, {3}, {4}}));
  f.setPartition({1, 1, 2, 2});
  f.model.mStep();
  // A cluster of zeros has rate 0: a zero has density 1 there, a count none.
  EXPECT_EQ(f.model.parameters(1).lambda_.elt(1), 0.0);
  EXPECT_EQ(f.model.lnComponentProbability(1, 1), 0.0);
  EXPECT_EQ(f.model.lnComponentProbability(3, 1), -std::numeric_limits<double>::infinity());
  f.setPartition({2, 2, 2, 2});
  EXPECT_THROW(f.model.mStep(), Clust::exceptions);
}

// A start import raises a rate 0 to 1e-6 of its column's mean; restoring an
// estimate keeps it at 0, so that a zero keeps its density 1 there.
TEST(Poisson_ljk, RestoreKeepsTheRatesAsTheyAre) {
  Fitted<Model> f(2, table({{0}, {0}, {3}, {4}}));
  Array2D<double> rates(Range(1, 2), Range(1, 1)), none;
  rates.elt(1, 1) = 0.0;
  rates.elt(2, 1) = 3.5;
  f.model.importParameters(rates, none);
  EXPECT_GT(f.model.parameters(1).lambda_.elt(1), 0.0);
  f.model.restoreParameters(rates, none);
  EXPECT_EQ(f.model.parameters(1).lambda_.elt(1), 0.0);
  EXPECT_EQ(f.model.parameters(2).lambda_.elt(1), 3.5);
  EXPECT_EQ(f.model.lnComponentProbability(1, 1), 0.0);
  Array2D<double> wrong(Range(1, 3), Range(1, 1), 1.0);
  EXPECT_THROW(f.model.restoreParameters(wrong, none), runtime_error);
}

TEST(Poisson_ljk, DrawsHaveThePoissonMeanAndVariance) {
  // 20000 draws per rate: the sample mean is within 5 standard errors of
  // lambda (false alarm about 6e-7 per rate), the variance within 10%.
  reseedAllGenerators(5);
  for (double lambda : {0.3, 4.0, 37.5, 900.0}) {
    const int n = 20000;
    double s = 0.0, s2 = 0.0;
    for (int i = 0; i < n; ++i) {
      const double x = hidden::poissonRand(Law::Uniform::sharedGenerator(), lambda);
      ASSERT_EQ(x, std::floor(x));
      s += x;
      s2 += x * x;
    }
    const double mean = s / n, variance = s2 / n - mean * mean;
    EXPECT_NEAR(mean, lambda, 5.0 * std::sqrt(lambda / n)) << lambda;
    EXPECT_NEAR(variance, lambda, 0.1 * lambda) << lambda;
  }
  EXPECT_EQ(hidden::poissonRand(Law::Uniform::sharedGenerator(), 0.0), 0.0);
}

}  // namespace
