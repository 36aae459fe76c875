// The k-means++ seed partition and the degeneracy test, on toolkit
// ingredients fed from memory.
#include "SeedPartition.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Degeneracy.h"
#include "MemorySource.h"
#include "MixtureComposer.h"
#include "clustering/Clustering.h"
#include "models/MixtureBridge.h"
#include "statistics/RandomGenerator.h"

namespace {

using korv::test::MemorySource;

struct Mixture {
  Mixture(const std::vector<std::vector<double> >& columns, int K) : composer(K) {
    handler.add("g", "Gaussian_sjk", columns);
    composer.setDataHandler(&handler);
    composer.createKorvaneIngredients();
    composer.setIngredientData();
    composer.initializeModel();
  }
  /** tik := the indicator of `labels`, then the first estimation. */
  void estimateFrom(const std::vector<int>& labels) {
    for (std::size_t i = 0; i < labels.size(); ++i)
      composer.p_zi()->elt(static_cast<int>(i) + 1) = labels[i];
    composer.cStep();
    composer.initializeStep();
    composer.eStep();
  }
  MemorySource handler;
  korv::MixtureComposer composer;
};

// Three groups of 20 rows far apart, the second column in other units.
std::vector<std::vector<double> > threeGroups() {
  std::vector<std::vector<double> > columns(2);
  ORB::RandomGenerator gen(4u);
  for (int i = 0; i < 60; ++i) {
    const int group = i / 20;
    columns[0].push_back(gen.normal(10.0 * group, 0.5));
    columns[1].push_back(gen.normal(5000.0 * (group % 2), 300.0));
  }
  return columns;
}

TEST(SeedPartition, SeedsFallInTheSeparatedGroupsAndLabelNearestRows) {
  Mixture mixture(threeGroups(), 3);
  korv::SeedPartition seeds;
  ORB::RandomGenerator gen(9u);
  int separated = 0;
  for (int draw = 0; draw < 50; ++draw) {
    seeds.draw(mixture.composer, gen);
    const ORB::Array2DVector<int>& zi = *mixture.composer.p_zi();
    std::vector<int> counts(4, 0);
    for (int i = 1; i <= 60; ++i) ++counts[zi.elt(i)];
    EXPECT_GT(counts[1] * counts[2] * counts[3], 0) << "draw " << draw;
    bool pure = true;
    for (int i = 1; i <= 60; ++i) pure = pure && zi.elt(i) == zi.elt(20 * ((i - 1) / 20) + 1);
    separated += pure && counts[1] == 20 && counts[2] == 20;
  }
  // A D^2 draw misses a group of 20 rows 20 sd away with probability below
  // 1e-3 per seed; 45 of 50 leaves room for the first, uniform, seed only.
  EXPECT_GE(separated, 45);
}

TEST(SeedPartition, FewerDistinctRowsThanClustersIsARandomInitFailure) {
  Mixture mixture({{1.0, 1.0, 2.0, 2.0, 1.0}, {0.0, 0.0, 3.0, 3.0, 0.0}}, 3);
  korv::SeedPartition seeds;
  ORB::RandomGenerator gen(2u);
  EXPECT_THROW(
      {
        try {
          seeds.draw(mixture.composer, gen);
        } catch (const ORB::Clust::exceptions& e) {
          EXPECT_EQ(e, ORB::Clust::randomInitFail);
          throw;
        }
      },
      ORB::Clust::exceptions);
}

TEST(Degeneracy, SingletonsAndCollapsedComponentsAreNamedHealthyFitsAreNot) {
  std::vector<std::vector<double> > columns = {{0.1, 0.5, 0.9, 1.4, 3.0, 3.0, 3.0, 7.0},
                                               {1.0, 2.0, 1.5, 2.5, 4.0, 5.0, 4.5, 6.0}};
  struct Case {
    std::vector<int> labels;
    std::string expected;  // "" for none
  };
  const Case cases[] = {
      {{1, 1, 1, 1, 2, 2, 2, 2}, ""},
      {{1, 1, 1, 1, 1, 1, 1, 2}, "cluster 2 holds 1 row"},
      // Rows 5 to 7 share their first value: that component has collapsed.
      {{1, 1, 1, 1, 2, 2, 2, 1}, "cluster 2 has collapsed: its standard deviation in variable 1"},
  };
  for (const Case& c : cases) {
    Mixture mixture(columns, 2);
    mixture.estimateFrom(c.labels);
    const std::string text = korv::describeDegeneracy(mixture.composer);
    if (c.expected.empty()) {
      EXPECT_EQ(text, "");
    } else {
      EXPECT_EQ(text.substr(0, c.expected.size()), c.expected) << text;
    }
  }
}

// Under a Dirichlet prior on the proportions a cluster of fewer than 2 rows
// is a fit of fewer clusters for an estimate (finite MAP parameters), but a
// start must still hold every cluster; without it, both refuse it.
TEST(Degeneracy, AnEmptiedClusterEndsNoEstimateUnderTheProportionsPrior) {
  const std::vector<std::vector<double> > columns = {{0.1, 0.5, 0.9, 1.4, 3.0, 3.2, 2.7, 7.0},
                                                     {1.0, 2.0, 1.5, 2.5, 4.0, 5.0, 4.5, 6.0}};
  for (double c : {0.0, 1.0}) {
    Mixture mixture(columns, 3);
    ORB::MixturePrior prior;
    prior.active = true;
    prior.proportions = c;
    mixture.composer.setPrior(prior);
    // Cluster 3 holds no row (the C-step refuses such a partition: tik is set).
    ORB::Array2D<double>& tik = *mixture.composer.p_tik();
    for (int i = 1; i <= 8; ++i)
      for (int k = 1; k <= 3; ++k) tik.elt(i, k) = k == (i <= 4 ? 1 : 2) ? 1.0 : 0.0;
    mixture.composer.initializeStep();
    mixture.composer.eStep();
    EXPECT_EQ(korv::describeDegeneracy(mixture.composer).substr(0, 21), "cluster 3 holds 0 row");
    EXPECT_EQ(korv::watchCollapse(mixture.composer, true).substr(0, 21), "cluster 3 holds 0 row");
    const std::string estimate = korv::describeEstimateDegeneracy(mixture.composer);
    const std::string watched = korv::watchEstimateCollapse(mixture.composer);
    if (c > 0.0) {
      EXPECT_EQ(estimate, "");
      EXPECT_EQ(watched, "");
      EXPECT_NEAR(mixture.composer.p_pk()->elt(3), 1.0 / 11.0, 1e-15);  // (0 + 1) / (8 + 3)
    } else {
      EXPECT_EQ(estimate.substr(0, 21), "cluster 3 holds 0 row") << estimate;
      EXPECT_EQ(watched.substr(0, 21), "cluster 3 holds 0 row") << watched;
    }
  }
}

}  // namespace
