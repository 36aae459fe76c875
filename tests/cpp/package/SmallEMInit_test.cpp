// The small-EM start on many rows: its short runs made on a subsample of
// the rows (a row-restricted copy of the data source), their best estimate
// then started on every row.
#include "SmallEMInit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Degeneracy.h"
#include "IMixture.h"
#include "IngredientView.h"
#include "MemorySource.h"
#include "MixtureComposer.h"
#include "clustering/Clustering.h"
#include "statistics/GeneratorRegistry.h"
#include "statistics/RandomGenerator.h"

namespace {

using korv::test::MemorySource;
typedef std::vector<std::vector<double> > Columns;

const int kNbCluster = 3;
// More than twice the subsample of max(1000, 200 K) rows.
const int kNbSample = 2500;

// Three groups of rows, sorted by group (a subsample of the first rows would
// miss the last group): a Gaussian data set of two variables, a Gamma data
// set of one. The group of row r is groupOf(r).
int groupOf(int r) { return kNbCluster * r / kNbSample; }
void addThreeGroups(MemorySource& source) {
  ORB::RandomGenerator gen(5u);
  Columns g(2), a(1);
  for (int r = 0; r < kNbSample; ++r) {
    const int group = groupOf(r);
    g[0].push_back(gen.normal(10.0 * group, 1.0));
    g[1].push_back(gen.normal(-5.0 * group, 1.0));
    a[0].push_back(gen.normal(5.0 + 5.0 * group, 0.5));
  }
  source.add("g", "Gaussian_sjk", g);
  source.add("a", "Gamma_ajk_bjk", a);
}

struct Start {
  bool succeeded = false, fromSubsample = false;
  MemorySource::Log log;
  double lnLikelihood = 0.0, bestLnLikelihood = 0.0;
  std::string degenerate;
  std::vector<double> proportions, gaussianMeans, parameters;
  std::vector<int> labels;  // MAP labels of every row after the start
};

// The start of a composer of every row, from the seed `seed`.
Start startFrom(std::uint32_t seed) {
  MemorySource source;
  addThreeGroups(source);
  korv::MixtureComposer composer(kNbCluster);
  composer.setDataHandler(&source);
  composer.createKorvaneIngredients(false);
  composer.setIngredientData();
  composer.initializeModel();
  korv::SmallEMInit init;
  init.setNbTry(5);
  init.setInitAlgo(ORB::Clust::createAlgo(ORB::Clust::emAlgo, 10, 0.0));
  init.setModel(&composer);
  ORB::reseedAllGenerators(seed);

  Start start;
  start.succeeded = init.run();
  start.fromSubsample = init.fromSubsample();
  start.log = source.log();
  start.lnLikelihood = composer.lnLikelihood();
  start.bestLnLikelihood = init.bestLnLikelihood();
  start.degenerate = korv::describeDegeneracy(composer);
  const ORB::Array2DPoint<double>& pk = *composer.p_pk();
  for (int k = pk.firstIdxCols(); k <= pk.lastIdxCols(); ++k)
    start.proportions.push_back(pk.elt(k));
  for (std::size_t l = 0; l < composer.ingredients().size(); ++l) {
    ORB::Array2D<double> first, second;
    EXPECT_TRUE(korv::exportIngredientParameters(*composer.ingredients()[l], first, second));
    for (int k = 1; k <= kNbCluster; ++k) {
      for (int j = 1; j <= first.sizeCols(); ++j) {
        start.parameters.push_back(first.elt(k, j));
        start.parameters.push_back(second.elt(k, j));
        if (composer.ingredients()[l]->idName() == "g" && j == 1)
          start.gaussianMeans.push_back(first.elt(k, j));
      }
    }
  }
  const ORB::Array2DVector<int>& zi = *composer.p_zi();
  for (int i = zi.firstIdxRows(); i <= zi.lastIdxRows(); ++i) start.labels.push_back(zi.elt(i));
  return start;
}

// Faults caught: a subsample that is not m = max(1000, 200 K) distinct rows
// in increasing order (a row outside 0..n-1 the source refuses); a sampler
// biased towards the first rows (on rows sorted by group it misses the last
// group); the short runs fed from another source than the restricted copy
// (no data set read from the copy).
TEST(SmallEMInit, SubsampleIsUniformDistinctRowsServedByTheRestrictedSource) {
  const Start start = startFrom(11u);
  ASSERT_TRUE(start.succeeded);
  EXPECT_TRUE(start.fromSubsample);
  ASSERT_EQ(start.log.restrictions.size(), 1u);
  const std::vector<int>& rows = start.log.restrictions[0];
  const int m = korv::SmallEMInit::subsampleSize(kNbCluster);
  ASSERT_EQ(m, 1000);
  ASSERT_EQ(static_cast<int>(rows.size()), m);
  EXPECT_TRUE(std::adjacent_find(rows.begin(), rows.end(), std::greater_equal<int>()) == rows.end())
      << "rows not strictly increasing";
  // The rows of the first half: hypergeometric, mean 500, sd 12.2; 61 is 5
  // sd (false alarm about 6e-7). A sampler taking the first rows gives 1000.
  const long inFirstHalf =
      std::count_if(rows.begin(), rows.end(), [](int r) { return r < kNbSample / 2; });
  EXPECT_NEAR(static_cast<double>(inFirstHalf), 500.0, 61.0);

  // Each data set read once from the restricted copy: its m rows, in order.
  MemorySource full;
  addThreeGroups(full);
  std::vector<std::string> read;
  for (const auto& entry : start.log.restrictedReads) {
    read.push_back(entry.first);
    const ORB::Array2D<double>& data = entry.second->data_;
    const Columns& columns = full.columns(entry.first);
    ASSERT_EQ(data.sizeRows(), m);
    ASSERT_EQ(data.sizeCols(), static_cast<int>(columns.size()));
    for (int j = 0; j < data.sizeCols(); ++j) {
      for (int i = 0; i < m; ++i) {
        ASSERT_EQ(data.elt(data.firstIdxRows() + i, data.firstIdxCols() + j),
                  columns[j][static_cast<std::size_t>(rows[static_cast<std::size_t>(i)])])
            << entry.first << " row " << i;
      }
    }
  }
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, (std::vector<std::string>{"a", "g"}));
}

// Faults caught: the subsample's estimate not carried to the composer of
// every row (its parameters or proportions left fresh), no E-step on every
// row after it (labels and log-likelihood of the fresh state), a start that
// is degenerate or not finite reported as a success, a best log-likelihood
// other than the composer's; the subsample or the short runs drawn from a
// generator the seed does not reach (the same seed then gives another
// start), or not drawn at all (another seed gives the same rows).
TEST(SmallEMInit, StartFromASubsampleIsFiniteNonDegenerateAndSeeded) {
  const Start start = startFrom(11u);
  ASSERT_TRUE(start.succeeded);
  ASSERT_TRUE(start.fromSubsample);
  EXPECT_TRUE(std::isfinite(start.lnLikelihood));
  EXPECT_EQ(start.bestLnLikelihood, start.lnLikelihood);
  EXPECT_EQ(start.degenerate, "");
  // The groups are 10 sd apart: the start finds them, in some order.
  std::vector<double> means = start.gaussianMeans;
  std::sort(means.begin(), means.end());
  ASSERT_EQ(means.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(means[static_cast<std::size_t>(k)], 10.0 * k, 0.3);
  for (double p : start.proportions) EXPECT_NEAR(p, 1.0 / 3.0, 0.05);
  // Every row of a group in the same cluster, a cluster per group.
  ASSERT_EQ(static_cast<int>(start.labels.size()), kNbSample);
  std::vector<int> labelOf(3, 0);
  int misplaced = 0;
  for (int r = 0; r < kNbSample; ++r) {
    int& label = labelOf[static_cast<std::size_t>(groupOf(r))];
    if (label == 0) label = start.labels[static_cast<std::size_t>(r)];
    misplaced += start.labels[static_cast<std::size_t>(r)] != label;
  }
  EXPECT_EQ(misplaced, 0);
  std::sort(labelOf.begin(), labelOf.end());
  EXPECT_EQ(labelOf, (std::vector<int>{1, 2, 3}));

  const Start again = startFrom(11u);
  EXPECT_EQ(again.log.restrictions, start.log.restrictions);
  EXPECT_EQ(std::memcmp(&again.lnLikelihood, &start.lnLikelihood, sizeof(double)), 0);
  EXPECT_EQ(again.proportions, start.proportions);
  EXPECT_EQ(again.parameters, start.parameters);
  EXPECT_EQ(again.labels, start.labels);
  const Start other = startFrom(12u);
  EXPECT_NE(other.log.restrictions, start.log.restrictions);
}

}  // namespace

namespace {

// The E-steps of the short runs on a subsample, for K clusters fitted to the
// three groups with up to 50 runs of 10 iterations.
long subsampleESteps(int K, std::uint32_t seed) {
  MemorySource source;
  addThreeGroups(source);
  korv::MixtureComposer composer(K);
  composer.setDataHandler(&source);
  composer.createKorvaneIngredients(false);
  composer.setIngredientData();
  composer.initializeModel();
  korv::SmallEMInit init;
  init.setNbTry(50);
  init.setInitAlgo(ORB::Clust::createAlgo(ORB::Clust::emAlgo, 10, 0.0));
  init.setModel(&composer);
  ORB::reseedAllGenerators(seed);
  EXPECT_TRUE(init.run());
  EXPECT_TRUE(init.fromSubsample());
  return init.subsampleESteps();
}

// Faults caught: the short runs on a subsample made to the last one allowed
// whether or not they agree. With K = 3 on three separated groups the runs
// agree at once; with K = 6 they split the groups in ever new ways and never
// agree to 1e-5 of the log-likelihood, so only the stop after runs without
// a gain ends them early. A run is at most 12 E-steps (the start's, ten
// iterations, and one for the check).
TEST(SmallEMInit, ShortRunsOnASubsampleStopOnceTheyAgreeOrStopGaining) {
  for (std::uint32_t seed : {3u, 4u}) {
    EXPECT_LE(subsampleESteps(3, seed), 6 * 12) << "seed " << seed;
    EXPECT_LE(subsampleESteps(6, seed), 30 * 12) << "seed " << seed;
  }
}

}  // namespace
