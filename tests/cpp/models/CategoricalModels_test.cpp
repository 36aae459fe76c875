// The categorical (latent class) model: level log-probabilities, the
// weighted level frequencies of its M-step, its table path against the
// component's, and its parameter layout.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ModelTestHelpers.h"

namespace {

using namespace ORB;
using ORB::test::Fitted;
using ORB::test::sameBits;
using ORB::test::table;
typedef Categorical_pjk<Array2D<double>> Model;
const double inf = std::numeric_limits<double>::infinity();

// Two variables of 3 and 2 levels, six rows.
Array2D<double> levels() { return table({{1, 2}, {2, 1}, {3, 2}, {1, 2}, {1, 1}, {2, 2}}); }

TEST(Categorical_pjk, LevelsComeFromTheLargestCodeAndStartEqual) {
  Fitted<Model> f(2, levels());
  EXPECT_EQ(f.model.nbLevels(), (std::vector<int>{3, 2}));
  EXPECT_EQ(f.model.nbFreeParameter(), 2 * ((3 - 1) + (2 - 1)));
  EXPECT_DOUBLE_EQ(f.model.probability(2, 1, 3), 1.0 / 3);
  EXPECT_DOUBLE_EQ(f.model.probability(1, 2, 2), 0.5);
  // One cell of every row: log(1/3) + log(1/2) in both clusters.
  EXPECT_DOUBLE_EQ(f.model.lnComponentProbability(4, 2), std::log(1.0 / 3) + std::log(0.5));
}

TEST(Categorical_pjk, MStepGivesTheWeightedLevelFrequencies) {
  Fitted<Model> f(2, levels());
  const std::vector<double> w1 = {0.9, 0.2, 0.5, 1.0, 0.0, 0.4};
  std::vector<double> w2;
  for (double w : w1) w2.push_back(1.0 - w);
  f.setWeights(1, w1);
  f.setWeights(2, w2);
  f.model.mStep();
  // Cluster 1, variable 1: level 1 has rows 1, 4, 5; level 2 rows 2, 6; level 3 row 3.
  const double s1 = 0.9 + 0.2 + 0.5 + 1.0 + 0.0 + 0.4;
  EXPECT_NEAR(f.model.probability(1, 1, 1), (0.9 + 1.0 + 0.0) / s1, 1e-15);
  EXPECT_NEAR(f.model.probability(1, 1, 2), (0.2 + 0.4) / s1, 1e-15);
  EXPECT_NEAR(f.model.probability(1, 1, 3), 0.5 / s1, 1e-15);
  EXPECT_NEAR(f.model.probability(2, 2, 1), (0.8 + 1.0) / (6.0 - s1), 1e-15);
  // The log-density is log(p[level]) summed over the variables, 1e-13 relative.
  const double expected = std::log((0.2 + 0.4) / s1) + std::log((0.2 + 0.0) / s1);
  EXPECT_NEAR(f.model.lnComponentProbability(2, 1), expected, 1e-13 * std::abs(expected));
}

// A cell known only to be level 2 or 3 (its data cell NaN) counts with its
// row's weight, shared between the two levels as the bridge gives it.
TEST(Categorical_pjk, ASetOfLevelsCountsAsItsShares) {
  Array2D<double> values = levels();
  values.elt(2, 1) = std::nan("");
  Fitted<Model> f(2, values);
  const std::vector<double> w1 = {0.9, 0.2, 0.5, 1.0, 0.0, 0.4};
  std::vector<double> w2;
  for (double w : w1) w2.push_back(1.0 - w);
  f.setWeights(1, w1);
  f.setWeights(2, w2);
  IntervalCells cells;
  cells.row = {2};
  cells.col = {1};
  cells.nbCluster = 2;
  cells.mean = cells.variance = cells.meanLog = {0.0, 0.0};
  cells.levelOffset = {0, 2};
  cells.levelCode = {2.0, 3.0};
  cells.levelShare = {0.25, 0.6,   // level 2 under clusters 1 and 2
                      0.75, 0.4};  // level 3
  f.model.setIntervalCells(&cells);
  f.model.mStep();
  const double s1 = 0.9 + 0.2 + 0.5 + 1.0 + 0.0 + 0.4, s2 = 6.0 - s1;
  EXPECT_NEAR(f.model.probability(1, 1, 1), (0.9 + 1.0 + 0.0) / s1, 1e-15);
  EXPECT_NEAR(f.model.probability(1, 1, 2), (0.4 + 0.2 * 0.25) / s1, 1e-15);
  EXPECT_NEAR(f.model.probability(1, 1, 3), (0.5 + 0.2 * 0.75) / s1, 1e-15);
  EXPECT_NEAR(f.model.probability(2, 1, 2), (0.6 + 0.8 * 0.6) / s2, 1e-15);
  EXPECT_NEAR(f.model.probability(2, 1, 3), (0.5 + 0.8 * 0.4) / s2, 1e-15);
  // The second variable is complete and unchanged by the cell.
  EXPECT_NEAR(f.model.probability(1, 2, 1), (0.2 + 0.0) / s1, 1e-15);
}

TEST(Categorical_pjk, CountsByLabelEqualTheWeightedCountsBitForBit) {
  Fitted<Model> byLabel(2, levels()), weighted(2, levels());
  const std::vector<int> labels = {1, 2, 1, 1, 2, 2};
  byLabel.setPartition(labels);
  weighted.setPartition(labels);
  weighted.zi = 1;  // labels that do not match tik: the counts go by weight
  byLabel.model.mStep();
  weighted.model.mStep();
  for (int k = 1; k <= 2; ++k)
    for (int j = 1; j <= 2; ++j)
      for (int l = 1; l <= 3; ++l)
        EXPECT_TRUE(
            sameBits(byLabel.model.probability(k, j, l), weighted.model.probability(k, j, l)));
  // Level 3 of variable 1 is absent from cluster 2: probability 0, and
  // row 3 has log-density -infinity there (not NaN).
  EXPECT_EQ(byLabel.model.probability(2, 1, 3), 0.0);
  EXPECT_EQ(byLabel.model.lnComponentProbability(3, 2), -inf);
  EXPECT_TRUE(std::isfinite(byLabel.model.lnComponentProbability(3, 1)));
}

TEST(Categorical_pjk, BlocksAndRowsEqualTheComponentBitForBit) {
  // Random tables over 4 clusters and 3 variables of 2, 4 and 5 levels.
  RandomGenerator g(11u);
  const int n = 37, K = 4;
  const int L[3] = {2, 4, 5};
  Array2D<double> data(Range(1, n), Range(1, 3));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= 3; ++j) data.elt(i, j) = 1 + static_cast<int>(g.uniformOpen() * L[j - 1]);
  data.elt(1, 1) = 2;  // every largest level present
  data.elt(2, 2) = 4;
  data.elt(3, 3) = 5;
  Fitted<Model> f(K, data);
  for (int k = 1; k <= K; ++k) {
    Array2D<double>& p = f.model.parameters(k).proba_;
    for (int j = 1; j <= 3; ++j) {
      double total = 0.0;
      for (int l = 1; l <= L[j - 1]; ++l)
        total += p.elt(l, j) = (l == 2 && k == 3) ? 0.0 : g.uniformOpen();
      for (int l = 1; l <= L[j - 1]; ++l) p.elt(l, j) /= total;
    }
  }
  std::vector<double> block(static_cast<std::size_t>(n) * K);
  for (int first = 1; first <= n; first += 5) {
    const int last = std::min(n, first + 7);
    f.model.lnComponentProbabilities(first, last, block.data(), n);
    for (int k = 1; k <= K; ++k)
      for (int i = first; i <= last; ++i) {
        const double one = f.model.lnComponentProbability(i, k);
        EXPECT_TRUE(sameBits(block[(k - 1) * n + (i - first)], one)) << i << "," << k;
        EXPECT_TRUE(sameBits(f.model.lawLnComponentProbability(i, k), one)) << i << "," << k;
      }
  }
}

TEST(Categorical_pjk, FailuresAreReportedNotTurnedIntoNaN) {
  Fitted<Model> f(2, levels());
  f.setPartition({1, 1, 1, 1, 1, 1});  // cluster 2 has no weight
  EXPECT_THROW(f.model.mStep(), Clust::exceptions);
  // A cell that is neither a level code nor NaN (unobserved) has no
  // estimate: refused, not counted as missing.
  Array2D<double> withFraction = levels();
  withFraction.elt(2, 1) = 1.5;
  Fitted<Model> g(2, withFraction);
  g.setPartition({1, 1, 1, 2, 2, 2});
  EXPECT_THROW(g.model.mStep(), Clust::exceptions);
}

TEST(Categorical_pjk, RandomStartKeepsEveryLevelSeenAndSumsToOne) {
  Fitted<Model> f(3, levels());
  f.model.randomInit(ORB::sharedLawStreams());
  ORB::test::expectPositiveTablesSummingToOne(f.model, 3, 2);
}

TEST(Categorical_pjk, ExportPutsTheLevelsOfEveryVariableSideBySide) {
  Fitted<Model> f(2, levels());
  f.setPartition({1, 2, 1, 1, 2, 2});
  f.model.mStep();
  Array2D<double> first, second;
  f.model.exportParameters(first, second);
  ASSERT_EQ(first.sizeCols(), 5);
  ASSERT_EQ(second.sizeCols(), 2);
  EXPECT_EQ(second.elt(1, 1), 3.0);
  EXPECT_EQ(second.elt(2, 2), 2.0);
  EXPECT_DOUBLE_EQ(first.elt(1, 1), 2.0 / 3);  // cluster 1 = rows 1, 3, 4: level 1 twice
  EXPECT_DOUBLE_EQ(first.elt(1, 3), 1.0 / 3);
  EXPECT_DOUBLE_EQ(first.elt(1, 5), 1.0);      // variable 2, level 2: rows 1, 3, 4
  EXPECT_DOUBLE_EQ(first.elt(2, 4), 2.0 / 3);  // cluster 2, variable 2, level 1
}

}  // namespace

namespace {

TEST(Categorical_pjk, ImportKeepsEveryLevelPossible) {
  // Tables of a subsample that saw 2 of the 3 levels of variable 1.
  ORB::test::Fitted<Model> f(2, levels());
  Array2D<double> first(Range(1, 2), Range(1, 4)), second(Range(1, 2), Range(1, 2), 2.0);
  const double rows[2][4] = {{1.0, 0.0, 0.25, 0.75}, {0.5, 0.5, 1.0, 0.0}};
  for (int k = 1; k <= 2; ++k)
    for (int c = 1; c <= 4; ++c) first.elt(k, c) = rows[k - 1][c - 1];
  f.model.importParameters(first, second);
  EXPECT_NEAR(f.model.probability(1, 1, 1), 1.0, 1e-6);
  EXPECT_GT(f.model.probability(1, 1, 3), 0.0);  // the level the tables lack
  EXPECT_GT(f.model.probability(1, 1, 2), 0.0);
  EXPECT_NEAR(f.model.probability(2, 2, 1), 1.0, 1e-6);
  EXPECT_TRUE(std::isfinite(f.model.lnComponentProbability(3, 1)));
  Array2D<double> wrong(Range(1, 2), Range(1, 3), 0.5);
  EXPECT_THROW(f.model.importParameters(wrong, second), runtime_error);
  EXPECT_THROW(f.model.restoreParameters(wrong, second), runtime_error);
}

// An estimate taken up again: the exported tables come back to the bit,
// zeros included, and so does every log-density.
TEST(Categorical_pjk, RestoreGivesBackTheExportedTables) {
  ORB::test::Fitted<Model> f(2, levels());
  f.setWeights(1, {0.9, 0.2, 0.5, 1.0, 0.0, 0.4});
  f.setWeights(2, {0.1, 0.8, 0.5, 0.0, 1.0, 0.6});
  f.model.mStep();
  Array2D<double> first, second;
  f.model.exportParameters(first, second);
  ORB::test::Fitted<Model> g(2, levels());
  g.model.restoreParameters(first, second);
  Array2D<double> again, againSecond;
  g.model.exportParameters(again, againSecond);
  for (int k = 1; k <= 2; ++k) {
    for (int c = first.firstIdxCols(); c <= first.lastIdxCols(); ++c)
      EXPECT_TRUE(sameBits(again.elt(k, c), first.elt(k, c))) << k << " " << c;
    for (int i = 1; i <= 6; ++i)
      EXPECT_TRUE(
          sameBits(g.model.lnComponentProbability(i, k), f.model.lnComponentProbability(i, k)));
  }
}

}  // namespace
