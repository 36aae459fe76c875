// The toolkit's ingredient bridges: missing cells listed and filled at
// setData, imputed and drawn from the mixture, and the factory behind the
// ingredient-list composer.
#include "models/MixtureBridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MemoryHandler.h"
#include "clustering/MixtureComposer.h"
#include "models/IngredientFactory.h"
#include "statistics/Statistics.h"

namespace {

using ORB::Array2D;
using ORB::Range;
using ORB::test::MemoryHandler;
const double NaN = std::numeric_limits<double>::quiet_NaN();

// A composer with the toolkit ingredients of the handler's data sets,
// initialised, with tik the indicator of `labels`.
struct BridgeMixture {
  BridgeMixture(int K, const std::vector<int>& labels) : composer(K) {
    composer.setDataHandler(&handler);
    this->labels = labels;
  }
  void build() {
    composer.createIngredients();
    composer.setIngredientData();
    composer.initializeModel();
    Array2D<double>& tik = *composer.p_tik();
    for (int i = 1; i <= tik.sizeRows(); ++i) {
      for (int k = 1; k <= composer.nbCluster(); ++k) tik.elt(i, k) = (labels[i - 1] == k);
      composer.p_zi()->elt(i) = labels[i - 1];
    }
    composer.initializeStep();
  }
  template <int Id>
  ORB::MixtureBridge<Id>& bridge(int l = 0) {
    return dynamic_cast<ORB::MixtureBridge<Id>&>(*composer.ingredients()[l]);
  }
  MemoryHandler handler;
  ORB::MixtureComposer composer;
  std::vector<int> labels;
};

TEST(MixtureBridge, SetDataListsMissingCellsOnceAndFillsThemWithTheColumnMean) {
  BridgeMixture m(2, {1, 1, 2, 2, 2});
  m.handler.add("x", "Gaussian_sjk",
                {{1, NaN, 3, NaN, 8}, {2, 4, NaN, 6, 8}, {NaN, NaN, NaN, NaN, NaN}});
  m.build();
  auto& bridge = m.bridge<ORB::Clust::gaussian_sjk>();
  const std::vector<std::pair<int, int> > expected = {{2, 1}, {4, 1}, {3, 2}, {1, 3},
                                                      {2, 3}, {3, 3}, {4, 3}, {5, 3}};
  EXPECT_EQ(bridge.missing(), expected);
  EXPECT_DOUBLE_EQ(bridge.data().elt(2, 1), 4.0);  // mean of 1, 3, 8
  EXPECT_DOUBLE_EQ(bridge.data().elt(4, 1), 4.0);
  EXPECT_DOUBLE_EQ(bridge.data().elt(3, 2), 5.0);  // mean of 2, 4, 6, 8
  // A column without a finite value has no mean: its cells stay NaN.
  EXPECT_TRUE(std::isnan(bridge.data().elt(1, 3)));
  // Fetching again (the run does it three times) lists each cell once.
  bridge.setData();
  bridge.setData();
  EXPECT_EQ(bridge.missing(), expected);
}

TEST(MixtureBridge, CompleteDataIsNeitherChangedNorDrawnFor) {
  BridgeMixture m(2, {1, 1, 2, 2});
  m.handler.add("g", "Gaussian_sjk", {{1, 2, 8, 9}});
  m.handler.add("p", "Gamma_ajk_bjk", {{1, 1.5, 6, 7}});
  m.build();
  const Array2D<double> before = m.bridge<ORB::Clust::gamma_ajk_bjk>(1).data();
  ORB::reseedAllGenerators(7u);
  m.composer.samplingStep();
  m.composer.imputationStep();
  const double next = ORB::Law::Normal::rand(0.0, 1.0);
  ORB::reseedAllGenerators(7u);
  EXPECT_EQ(ORB::Law::Normal::rand(0.0, 1.0), next);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(m.bridge<ORB::Clust::gamma_ajk_bjk>(1).data().elt(i, 1), before.elt(i, 1));
  }
}

// Sampling takes one draw per cluster and missing cell, clusters in
// increasing order, cells in list order, from the stream it is handed and
// no other; the cell gets sum_k t_ik y_k.
template <int Id>
void expectSampledCells(const std::vector<std::vector<double> >& columns, const char* model) {
  BridgeMixture m(3, {1, 1, 1, 2, 2, 2, 3, 3, 3});
  m.handler.add("x", model, columns);
  m.build();
  auto& bridge = m.bridge<Id>();
  ASSERT_EQ(bridge.missing().size(), 2u);
  Array2D<double> first, second;
  bridge.mixture().exportParameters(first, second);

  ORB::reseedAllGenerators(11u);
  const std::uint32_t sharedNext =
      ORB::sharedLawStreams().normal.nextWord() ^ ORB::sharedLawStreams().gamma.nextWord();
  ORB::reseedAllGenerators(11u);
  ORB::RandomGenerator stream(23u), replay(23u);
  bridge.samplingStep(ORB::LawStreams::of(stream));
  for (const auto& cell : bridge.missing()) {
    double expected = 0.0;
    for (int k = 1; k <= 3; ++k) {
      const double a = first.elt(k, cell.second), b = second.elt(k, cell.second);
      const double y = Id >= ORB::Clust::gaussian_sjk ? ORB::Law::Normal::rand(replay, a, b)
                                                      : ORB::Law::Gamma::rand(replay, replay, a, b);
      expected += (m.labels[cell.first - 1] == k) * y;
    }
    EXPECT_EQ(bridge.data().elt(cell.first, cell.second), expected) << model;
  }
  EXPECT_EQ(stream.nextWord(), replay.nextWord()) << model;
  EXPECT_EQ(ORB::sharedLawStreams().normal.nextWord() ^ ORB::sharedLawStreams().gamma.nextWord(),
            sharedNext)
      << model;
}

TEST(MixtureBridge, SamplingDrawsOncePerClusterAndCellInListOrder) {
  const std::vector<std::vector<double> > positive = {
      {1.0, NaN, 1.4, 5.0, 5.5, 4.2, 9.0, 9.9, NaN}, {2.0, 2.2, 2.9, 6.0, 6.6, 7.1, 1.0, 1.3, 1.8}};
  expectSampledCells<ORB::Clust::gamma_ajk_bjk>(positive, "Gamma_ajk_bjk");
  expectSampledCells<ORB::Clust::gamma_ajk_bj>(positive, "Gamma_ajk_bj");
  expectSampledCells<ORB::Clust::gaussian_sjk>(positive, "Gaussian_sjk");
  expectSampledCells<ORB::Clust::gaussian_s>(positive, "Gaussian_s");
}

TEST(MixtureBridge, AComponentWithoutSpreadGivesItsMeanWithoutADraw) {
  // Cluster 1 holds 5 three times: its standard deviation is 0.
  BridgeMixture m(2, {1, 1, 1, 2, 2, 2});
  m.handler.add("x", "Gaussian_sjk", {{5, 5, 5, 1, 2, NaN}});
  m.build();
  auto& bridge = m.bridge<ORB::Clust::gaussian_sjk>();
  // tik of the missing row: half and half, so both clusters count.
  m.composer.p_tik()->elt(6, 1) = 0.5;
  m.composer.p_tik()->elt(6, 2) = 0.5;
  Array2D<double> mean, sigma;
  bridge.mixture().exportParameters(mean, sigma);
  ASSERT_EQ(sigma.elt(1, 1), 0.0);
  ORB::RandomGenerator stream(3u), replay(3u);
  bridge.samplingStep(ORB::LawStreams::of(stream));
  const double y2 = ORB::Law::Normal::rand(replay, mean.elt(2, 1), sigma.elt(2, 1));
  EXPECT_EQ(bridge.data().elt(6, 1), 0.5 * 5.0 + 0.5 * y2);
}

TEST(MixtureBridge, ImputationWritesThePosteriorWeightedComponentMeans) {
  BridgeMixture m(2, {1, 1, 2, 2, 2});
  m.handler.add("p", "Gamma_ajk_bj", {{1, 1.2, 6, 7.5, NaN}});
  m.build();
  auto& bridge = m.bridge<ORB::Clust::gamma_ajk_bj>();
  m.composer.p_tik()->elt(5, 1) = 0.25;
  m.composer.p_tik()->elt(5, 2) = 0.75;
  const double expected =
      0.25 * bridge.mixture().componentMean(1, 1) + 0.75 * bridge.mixture().componentMean(2, 1);
  m.composer.imputationStep();
  EXPECT_DOUBLE_EQ(bridge.data().elt(5, 1), expected);
}

TEST(MixtureBridge, MissingLevelsAndCountsStayLevelsAndCounts) {
  // Levels: filled with the most frequent one, imputed with the most
  // probable under tik, drawn within the levels. Counts: rounded.
  BridgeMixture m(2, {1, 1, 1, 2, 2, 2});
  m.handler.add("c", "Categorical_pjk", {{1, NaN, 1, 3, 3, NaN}});
  m.handler.add("p", "Poisson_ljk", {{0, 1, NaN, 7, 8, 9}});
  m.build();
  auto& levels = m.bridge<ORB::Clust::categorical_pjk>(0);
  auto& counts = m.bridge<ORB::Clust::poisson_ljk>(1);
  EXPECT_EQ(levels.data().elt(2, 1), 1.0);  // 1 and 3 twice each: the first
  EXPECT_EQ(counts.data().elt(3, 1), 5.0);  // mean 25 / 5 rounded
  levels.imputationStep();
  counts.imputationStep();
  EXPECT_EQ(levels.data().elt(2, 1), 1.0);  // cluster 1: rows 1, 2, 3
  EXPECT_EQ(levels.data().elt(6, 1), 3.0);  // cluster 2: rows 4, 5, 6
  EXPECT_EQ(counts.data().elt(3, 1), 2.0);  // cluster 1 rate (0 + 1 + 5) / 3
  for (int draw = 0; draw < 50; ++draw) {
    levels.samplingStep(ORB::sharedLawStreams());
    counts.samplingStep(ORB::sharedLawStreams());
    const double l = levels.data().elt(6, 1), c = counts.data().elt(3, 1);
    EXPECT_TRUE(l == 1.0 || l == 3.0) << l;  // level 2 has probability 0
    EXPECT_TRUE(c >= 0.0 && c == std::floor(c)) << c;
  }
}

TEST(IngredientFactory, OneToolkitBridgePerKnownModelInIdOrder) {
  BridgeMixture m(2, {1, 2});
  m.handler.add("c", "Poisson", {{1, 2}});
  m.handler.add("b", "GAUSSIAN_S", {{1, 2}});
  m.handler.add("a", "gamma_ajk_bj", {{1, 2}});
  m.composer.createIngredients();
  ASSERT_EQ(m.composer.nbIngredient(), 2);
  EXPECT_EQ(m.composer.ingredients()[0]->idName(), "a");
  EXPECT_NE(
      dynamic_cast<ORB::MixtureBridge<ORB::Clust::gamma_ajk_bj>*>(m.composer.ingredients()[0]),
      nullptr);
  EXPECT_NE(dynamic_cast<ORB::MixtureBridge<ORB::Clust::gaussian_s>*>(m.composer.ingredients()[1]),
            nullptr);
  std::unique_ptr<ORB::IMixture> none(
      ORB::Clust::createIngredient(ORB::Clust::unknownIngredient, "x", 2));
  EXPECT_EQ(none, nullptr);
}

}  // namespace
