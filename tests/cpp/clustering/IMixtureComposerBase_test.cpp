// Steps of the composer base, driven through the ingredient-list composer and
// a table ingredient: the table row of a sample is its component
// log-densities c_k.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ComposerFixture.h"
#include "statistics/BlockStream.h"
#include "statistics/GeneratorRegistry.h"
#include "statistics/RandomGenerator.h"

namespace ORB {
namespace test {
namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ComposerBaseLifecycle, ConstructionThenInitializeModel) {
  MixtureComposer composer(3);
  EXPECT_EQ(composer.state(), Clust::stateCreated);
  EXPECT_EQ(composer.nbSample(), 0);
  EXPECT_EQ(composer.lnLikelihood(), -kInf);
  ASSERT_EQ(composer.p_pk()->sizeCols(), 3);
  for (int k = 1; k <= 3; ++k) EXPECT_DOUBLE_EQ(composer.p_pk()->elt(k), 1.0 / 3.0);
  EXPECT_EQ(composer.p_tik()->sizeRows(), 0);
  EXPECT_EQ(composer.p_tik()->sizeCols(), 3);
  EXPECT_EQ(composer.p_zi()->sizeRows(), 0);

  CountingHandler handler(5, 2);
  composer.setDataHandler(&handler);
  composer.initializeModel();
  EXPECT_EQ(composer.state(), Clust::stateInitialized);
  EXPECT_EQ(composer.nbSample(), 5);
  EXPECT_EQ(composer.nbVariable(), 2);
  EXPECT_EQ(composer.nbFreeParameter(), 2);
  const Array2D<double>& tik = *composer.p_tik();
  ASSERT_EQ(tik.firstIdxRows(), 1);
  ASSERT_EQ(tik.lastIdxRows(), 5);
  ASSERT_EQ(tik.lastIdxCols(), 3);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(composer.p_zi()->elt(i), 1);
    for (int k = 1; k <= 3; ++k) EXPECT_DOUBLE_EQ(tik.elt(i, k), 1.0 / 3.0);
  }
}

TEST(ComposerBaseLifecycle, SecondInitializeModelKeepsArraysOfSameShape) {
  TableMixture<> mixture(2, {{-1.0, -2.0}, {-3.0, -0.5}, {-2.0, -2.5}});
  mixture.composer.eStep();
  mixture.composer.pStep();
  const Array2DPoint<double>* p_pk = mixture.composer.p_pk();
  const Array2D<double>* p_tik = mixture.composer.p_tik();
  const Array2DVector<int>* p_zi = mixture.composer.p_zi();
  const std::vector<double> pk = {mixture.pk(1), mixture.pk(2)};
  const TableIngredient::Table tik = mixture.p_ingredient->copyTik();
  const std::vector<int> zi = {mixture.zi(1), mixture.zi(2), mixture.zi(3)};
  mixture.composer.setState(Clust::stateEstimated);
  mixture.p_ingredient->nbFree_ = 4;

  mixture.composer.initializeModel();

  EXPECT_EQ(mixture.composer.state(), Clust::stateInitialized);
  EXPECT_EQ(mixture.composer.nbFreeParameter(), 5);
  EXPECT_EQ(mixture.composer.p_pk(), p_pk);
  EXPECT_EQ(mixture.composer.p_tik(), p_tik);
  EXPECT_EQ(mixture.composer.p_zi(), p_zi);
  EXPECT_EQ(mixture.pk(1), pk[0]);
  EXPECT_EQ(mixture.pk(2), pk[1]);
  EXPECT_EQ(mixture.p_ingredient->copyTik(), tik);
  EXPECT_EQ((std::vector<int>{mixture.zi(1), mixture.zi(2), mixture.zi(3)}), zi);
}

TEST(ComposerBaseLifecycle, InitializeModelResizesInPlaceWhenNChanges) {
  TableMixture<> mixture(2, zeros(4, 2));
  mixture.setTikRow(1, {0.9, 0.1});
  mixture.setLabels({2, 2, 2, 2});
  const Array2D<double>* p_tik = mixture.composer.p_tik();
  mixture.handler.setNbSample(3);
  mixture.composer.initializeModel();
  ASSERT_EQ(mixture.composer.p_tik(), p_tik);
  ASSERT_EQ(mixture.composer.p_tik()->sizeRows(), 3);
  ASSERT_EQ(mixture.composer.p_zi()->sizeRows(), 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(mixture.zi(i), 1);
    EXPECT_EQ(mixture.tik(i, 1), 0.5);
    EXPECT_EQ(mixture.tik(i, 2), 0.5);
  }
}

// One sample of the E-step: proportions, component log-densities, and the
// expected label, row of tik and contribution to the log-likelihood.
struct EStepCase {
  std::string name;
  std::vector<double> pk;
  std::vector<double> lnComp;
  int label;
  std::vector<double> tik;  // NaN: expect NaN
  double lnLikelihood;      // NaN: expect NaN
};

void PrintTo(const EStepCase& c, std::ostream* os) { *os << c.name; }

class ComposerBaseEStep : public ::testing::TestWithParam<EStepCase> {};

void expectSameOrBothNaN(double expected, double actual, const std::string& what) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << what << " = " << actual;
  } else if (std::isinf(expected)) {
    EXPECT_EQ(actual, expected) << what;
  } else {
    EXPECT_NEAR(actual, expected, 1e-14 * (1.0 + std::abs(expected))) << what;
  }
}

TEST_P(ComposerBaseEStep, LabelRowAndLnLikelihood) {
  const EStepCase& c = GetParam();
  const int K = static_cast<int>(c.pk.size());
  TableMixture<> mixture(K, {c.lnComp});
  mixture.setPk(c.pk);
  mixture.composer.eStep();
  EXPECT_EQ(mixture.zi(1), c.label);
  for (int k = 1; k <= K; ++k) {
    expectSameOrBothNaN(c.tik[k - 1], mixture.tik(1, k), "tik(1," + std::to_string(k) + ")");
  }
  expectSameOrBothNaN(c.lnLikelihood, mixture.composer.lnLikelihood(), "lnLikelihood");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComposerBaseEStep,
    ::testing::Values(
        EStepCase{
            "TieKeepsFirstAndGivesProportions", {0.3, 0.7}, {-1.0, -1.0}, 1, {0.3, 0.7}, -1.0},
        // The label follows the component density, not the posterior.
        EStepCase{"LabelIgnoresProportions",
                  {0.9, 0.1},
                  {std::log(0.2), std::log(0.3)},
                  2,
                  {0.18 / 0.21, 0.03 / 0.21},
                  std::log(0.21)},
        EStepCase{
            "AllMinusInfinityGivesNaNRow", {0.5, 0.5}, {-kInf, -kInf}, 1, {kNaN, kNaN}, -kInf},
        EStepCase{"NaNIsNeverTheLabel", {0.5, 0.5}, {kNaN, -3.0}, 2, {kNaN, kNaN}, kNaN},
        // Nothing rises above the lowest double: the first label stays.
        EStepCase{"LowestDoubleBesideNaNKeepsFirst",
                  {0.5, 0.5},
                  {kNaN, -std::numeric_limits<double>::max()},
                  1,
                  {kNaN, kNaN},
                  kNaN},
        EStepCase{"MinusInfinityClusterGetsZero",
                  {0.5, 0.5},
                  {-kInf, -2.0},
                  2,
                  {0.0, 1.0},
                  std::log(0.5) - 2.0},
        // exp(-1000) underflows: only the shift by the maximum keeps the row.
        EStepCase{"LargeNegativeLogDensitiesDoNotUnderflow",
                  {0.5, 0.25, 0.25},
                  {-1001.0, -1000.0, -1000.0},
                  2,
                  {0.5 * std::exp(-1.0) / (0.5 * std::exp(-1.0) + 0.5),
                   0.25 / (0.5 * std::exp(-1.0) + 0.5), 0.25 / (0.5 * std::exp(-1.0) + 0.5)},
                  -1000.0 + std::log(0.5 * std::exp(-1.0) + 0.5)}),
    [](const ::testing::TestParamInfo<EStepCase>& info) { return info.param.name; });

// The MAP counts of the E-step (the collapse watch reads them): each row in
// its cluster of largest t_ik, the first on a tie, a NaN row in the first.
// More rows than a vector's lanes, so that the loops' remainders count too.
TEST(ComposerBaseEStepSum, MapCountsTakeTheFirstLargestPosterior) {
  const std::vector<std::vector<double>> rows = {{-1.0, -1.0, -5.0},   // t equal in 1 and 2: 1
                                                 {-5.0, -1.0, -1.0},   // t equal in 2 and 3: 2
                                                 {-3.0, -3.0, -0.5},   // 3
                                                 {kNaN, -1.0, -2.0},   // NaN row: 1
                                                 {-0.5, -4.0, -4.0},   // 1
                                                 {-4.0, -0.5, -4.0},   // 2
                                                 {-4.0, -4.0, -0.1}};  // 3
  TableMixture<> mixture(3, rows);
  mixture.setPk({1.0 / 3, 1.0 / 3, 1.0 / 3});
  mixture.composer.eStep();
  const std::vector<double>& counts = mixture.composer.mapCounts();
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts[0], 3.0);
  EXPECT_EQ(counts[1], 2.0);
  EXPECT_EQ(counts[2], 2.0);
  const int labels[] = {1, 2, 3, 2, 1, 2, 3};
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(mixture.zi(i), labels[i - 1]) << "row " << i;
}

TEST(ComposerBaseEStepSum, LnLikelihoodAddsTheSamples) {
  TableMixture<> mixture(2, {{-1.0, -2.0}, {-3.0, -0.5}, {-2.0, -2.5}});
  mixture.setPk({0.4, 0.6});
  mixture.composer.eStep();
  double expected = 0.0;
  const double rows[3][2] = {{-1.0, -2.0}, {-3.0, -0.5}, {-2.0, -2.5}};
  for (int i = 0; i < 3; ++i) {
    expected += std::log(0.4 * std::exp(rows[i][0]) + 0.6 * std::exp(rows[i][1]));
  }
  EXPECT_NEAR(mixture.composer.lnLikelihood(), expected, 1e-13);
  EXPECT_EQ(mixture.zi(1), 1);
  EXPECT_EQ(mixture.zi(2), 2);
  EXPECT_EQ(mixture.zi(3), 1);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(mixture.tik(i, 1) + mixture.tik(i, 2), 1.0, 1e-15);
}

TEST(ComposerBaseMapStep, ArgMaxOfTikWithFirstOnTies) {
  TableMixture<> mixture(3, zeros(4, 3));
  mixture.setTikRow(1, {0.2, 0.5, 0.3});
  mixture.setTikRow(2, {0.4, 0.2, 0.4});
  mixture.setTikRow(3, {0.1, 0.1, 0.8});
  mixture.setTikRow(4, {kNaN, 0.3, 0.3});
  mixture.composer.mapStep();
  EXPECT_EQ(mixture.zi(1), 2);
  EXPECT_EQ(mixture.zi(2), 1);
  EXPECT_EQ(mixture.zi(3), 3);
  EXPECT_EQ(mixture.zi(4), 2);
}

TEST(ComposerBaseCStep, IndicatorsAndFrequencies) {
  TableMixture<> mixture(3, zeros(5, 3));
  mixture.setLabels({3, 1, 3, 2, 3});
  mixture.composer.cStep();
  const int labels[5] = {3, 1, 3, 2, 3};
  for (int i = 1; i <= 5; ++i) {
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(mixture.tik(i, k), labels[i - 1] == k ? 1.0 : 0.0);
  }
  mixture.composer.pStep();
  EXPECT_DOUBLE_EQ(mixture.pk(1), 0.2);
  EXPECT_DOUBLE_EQ(mixture.pk(2), 0.2);
  EXPECT_DOUBLE_EQ(mixture.pk(3), 0.6);
}

TEST(ComposerBaseCStep, EmptyClusterThrowsAndLeavesIndicators) {
  TableMixture<> mixture(3, zeros(4, 3));
  mixture.setPk({0.5, 0.3, 0.2});
  mixture.setLabels({1, 2, 2, 1});
  try {
    mixture.composer.cStep();
    FAIL() << "no exception";
  } catch (Clust::exceptions e) {
    EXPECT_EQ(e, Clust::cStepFail);
  }
  const int labels[4] = {1, 2, 2, 1};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(mixture.zi(i), labels[i - 1]);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(mixture.tik(i, k), labels[i - 1] == k ? 1.0 : 0.0);
  }
  EXPECT_EQ(mixture.pk(1), 0.5);
  EXPECT_EQ(mixture.pk(3), 0.2);
}

// The models sum by label only on the composer's word that tik is the
// partition's indicator: a word left true after tik changed would give the
// M-step the sums of an old partition.
TEST(ComposerBaseIndicatorWord, TrueAfterTheCAndSStepsOnlyUntilTikIsWrittenAgain) {
  // 40 rows, so that no random partition below leaves a cluster empty
  // (probability 2^-39 each).
  const int n = 40;
  TableIngredient::Table table;
  std::vector<int> alternate, single(n, 1);
  for (int i = 1; i <= n; ++i) {
    table.push_back({-1.0, -1.0});  // equal log-densities: tik 1/2 after an E-step
    alternate.push_back(i % 2 ? 1 : 2);
  }
  TableMixture<> mixture(2, table);
  const bool& word = *mixture.composer.p_tikIsIndicator();
  EXPECT_FALSE(word);  // a fresh composer's tik is uniform
  mixture.setLabels(alternate);
  mixture.composer.cStep();
  EXPECT_TRUE(word);
  mixture.composer.eStep();
  EXPECT_FALSE(word);
  mixture.composer.sStep();
  EXPECT_TRUE(word);
  mixture.composer.randomFuzzyInit();
  EXPECT_FALSE(word);
  mixture.composer.randomClassInit();  // ends with an E-step
  EXPECT_FALSE(word);
  // A failing C-step leaves the indicator too.
  mixture.setLabels(single);
  EXPECT_THROW(mixture.composer.cStep(), Clust::exceptions);
  EXPECT_TRUE(word);
}

TEST(ComposerBasePStep, ColumnMeansOfTik) {
  TableMixture<> mixture(2, zeros(2, 2));
  mixture.setTikRow(1, {0.9, 0.1});
  mixture.setTikRow(2, {0.3, 0.7});
  mixture.composer.pStep();
  EXPECT_DOUBLE_EQ(mixture.pk(1), 0.6);
  EXPECT_DOUBLE_EQ(mixture.pk(2), 0.4);
}

TEST(ComposerBasePStep, NoSampleGivesNaN) {
  TableMixture<> mixture(2, zeros(0, 2));
  mixture.composer.pStep();
  EXPECT_TRUE(std::isnan(mixture.pk(1)));
  EXPECT_TRUE(std::isnan(mixture.pk(2)));
}

// The S-step takes a 64-bit key (two words) from the composer module's
// generator and one uniform per sample from the stream of the sample's block;
// replaying the same seed on a second generator and the stream gives the u
// of every sample, hence the label the thresholds must produce.
/** The stream of the first block of an S-step drawing its key from g. */
BlockStream replayStream(RandomGenerator& g) {
  const std::uint64_t high = g.nextWord();
  return BlockStream((high << 32) | g.nextWord(), 0u);
}

TEST(ComposerBaseSStep, CumulativeThresholdsWithOneDrawPerSample) {
  const int n = 300;
  const std::vector<double> rowA = {0.2, 0.3, 0.5};
  const std::vector<double> rowB = {0.2, 0.3, 0.49};  // last cluster takes the rest
  TableMixture<> mixture(3, zeros(n, 3));
  for (int i = 1; i <= n; ++i) mixture.setTikRow(i, i % 2 ? rowA : rowB);
  mixture.setTikRow(n, {kNaN, 0.5, 0.5});

  const std::uint32_t seed = 20261221u;
  IMixtureComposerBase::generator().seed(seed);
  RandomGenerator replay(seed);
  BlockStream stream = replayStream(replay);
  std::vector<int> expected(n + 1);
  int counts[4] = {0, 0, 0, 0};
  for (int i = 1; i <= n; ++i) {
    const double u = stream.uniformOpen();
    expected[i] = u <= 0.2 ? 1 : (u <= 0.5 ? 2 : 3);
    if (i == n) expected[i] = 3;  // NaN row: every comparison fails
    ++counts[expected[i]];
  }
  ASSERT_GT(counts[1], 0);
  ASSERT_GT(counts[2], 0);

  mixture.composer.sStep();

  for (int i = 1; i <= n; ++i) {
    ASSERT_EQ(mixture.zi(i), expected[i]) << "sample " << i;
    EXPECT_EQ(mixture.tik(i, expected[i]), 1.0);  // followed by the C-step
  }
  // Two words were taken from the module's generator, whatever n and tik.
  EXPECT_EQ(IMixtureComposerBase::generator().nextWord(), replay.nextWord());
}

// The label is the first cluster whose cumulated probability reaches u, even
// when a later sum falls back below it: the S-step takes every sum without
// leaving the loop, and must not count the sums below u instead.
TEST(ComposerBaseSStep, FirstCrossingWinsOverLaterSums) {
  const int n = 200;
  TableMixture<> mixture(3, zeros(n, 3));
  for (int i = 1; i <= n; ++i) mixture.setTikRow(i, {0.6, -0.5, 0.9});
  const std::uint32_t seed = 20261222u;
  IMixtureComposerBase::generator().seed(seed);
  RandomGenerator replay(seed);
  BlockStream stream = replayStream(replay);
  std::vector<int> expected(n + 1);
  int firsts = 0;
  for (int i = 1; i <= n; ++i) {
    expected[i] = stream.uniformOpen() <= 0.6 ? 1 : 3;
    firsts += expected[i] == 1;
  }
  ASSERT_GT(firsts, 0);
  ASSERT_LT(firsts, n);
  try {
    mixture.composer.sStep();
  } catch (Clust::exceptions) {
    // cluster 2 is left empty: the C-step fails after the labels are drawn
  }
  for (int i = 1; i <= n; ++i) ASSERT_EQ(mixture.zi(i), expected[i]) << "sample " << i;
}

TEST(ComposerBaseSStep, MoreClustersThanSamplesFailsInCStep) {
  TableMixture<> mixture(3, zeros(2, 3));
  EXPECT_THROW(mixture.composer.sStep(), Clust::exceptions);
}

TEST(ComposerBaseRandomClassInit, IndicatorPartitionThenEstimationThenEStep) {
  // 40 samples: a drawn partition leaves a cluster empty with probability
  // 2^-39, so the start succeeds.
  const int n = 40;
  TableIngredient::Table table;
  for (int i = 1; i <= n; ++i) table.push_back({i % 2 ? -1.0 : -2.0, i % 2 ? -3.0 : -0.5});
  TableMixture<> mixture(2, table);
  mixture.setPk({0.9, 0.1});
  mixture.composer.randomClassInit();
  TableIngredient& ingredient = *mixture.p_ingredient;
  ASSERT_EQ(ingredient.nbInitializeStep_, 1);
  // At the first estimation tik held the indicators of a partition with no
  // empty cluster, and the proportions were its frequencies.
  double counts[2] = {0.0, 0.0};
  for (const std::vector<double>& row : ingredient.tikAtInitializeStep_) {
    EXPECT_TRUE((row[0] == 1.0 && row[1] == 0.0) || (row[0] == 0.0 && row[1] == 1.0));
    counts[0] += row[0];
    counts[1] += row[1];
  }
  EXPECT_GT(counts[0], 0.0);
  EXPECT_GT(counts[1], 0.0);
  EXPECT_DOUBLE_EQ(ingredient.pkAtInitializeStep_[0], counts[0] / n);
  EXPECT_DOUBLE_EQ(ingredient.pkAtInitializeStep_[1], counts[1] / n);
  // The E-step ran last: labels are the arg-max of the table rows.
  for (int i = 1; i <= n; ++i) EXPECT_EQ(mixture.zi(i), i % 2 ? 1 : 2);
  EXPECT_TRUE(std::isfinite(mixture.composer.lnLikelihood()));
}

TEST(ComposerBaseRandomClassInit, MoreClustersThanSamplesFails) {
  TableMixture<> mixture(4, zeros(3, 4));
  EXPECT_THROW(mixture.composer.randomClassInit(), Clust::exceptions);
  EXPECT_EQ(mixture.p_ingredient->nbInitializeStep_, 0);
}

TEST(ComposerBaseRandomFuzzyInit, NormalisedRandomRowsThenEStep) {
  TableMixture<> mixture(
      3, {{-1.0, -2.0, -3.0}, {-3.0, -0.5, -1.0}, {-2.0, -2.5, -0.1}, {-1.0, -1.5, -2.0}});
  mixture.composer.randomFuzzyInit();
  const TableIngredient& ingredient = *mixture.p_ingredient;
  ASSERT_EQ(ingredient.nbInitializeStep_, 1);
  std::vector<double> means(3, 0.0);
  for (const std::vector<double>& row : ingredient.tikAtInitializeStep_) {
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) {
      EXPECT_GT(row[k], 0.0);
      EXPECT_LT(row[k], 1.0);
      sum += row[k];
      means[k] += row[k] / 4.0;
    }
    EXPECT_NEAR(sum, 1.0, 1e-15);
  }
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(ingredient.pkAtInitializeStep_[k], means[k], 1e-15);
  EXPECT_EQ(mixture.zi(2), 2);
  EXPECT_EQ(mixture.zi(3), 3);
  EXPECT_TRUE(std::isfinite(mixture.composer.lnLikelihood()));
}

// Implementation-specific: the composer's generator is the stream of
// number 0 (GeneratorModule::composer), the place it had in the registration
// order before the streams were fixed, so seeded S-steps stay as they were.
TEST(ComposerBaseGenerator, ReseedingGivesTheComposerStreamZero) {
  const std::uint32_t seed = 31337u;
  reseedAllGenerators(seed);
  RandomGenerator expected(seed + static_cast<std::uint32_t>(GeneratorModule::composer));
  for (int w = 0; w < 8; ++w)
    EXPECT_EQ(IMixtureComposerBase::generator().nextWord(), expected.nextWord()) << w;
}

}  // namespace
}  // namespace test
}  // namespace ORB
