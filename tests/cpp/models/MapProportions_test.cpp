// The proportions under their Dirichlet prior, inside the real composer: the
// MAP step against its closed form, the log density it adds to the
// penalised objective, and EM climbing that objective monotonically while a
// cluster the data do not hold empties (its proportion held above the
// prior's floor, every parameter finite).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ModelIngredient.h"
#include "ModelTestHelpers.h"
#include "statistics/RandomGenerator.h"

namespace ORB {
namespace test {
namespace {

MixturePrior priorWithProportions(double c) {
  MixturePrior prior;
  prior.active = true;
  prior.proportions = c;
  return prior;
}

struct Mixture {
  Mixture(int K, const Array2D<double>& data, const MixturePrior& prior)
      : handler(data.sizeRows(), data.sizeCols()), composer(K) {
    composer.setDataHandler(&handler);
    composer.setPrior(prior);
    p_gaussian = new ModelIngredient<Gaussian_sjk<Array2D<double>>>("g", K, data);
    composer.registerIngredient(p_gaussian);
    composer.setIngredientData();
    composer.initializeModel();
  }
  SizeHandler handler;
  MixtureComposer composer;
  ModelIngredient<Gaussian_sjk<Array2D<double>>>* p_gaussian;
};

Array2D<double> twoGroups(int n) {
  Array2D<double> data(Range(1, n), Range(1, 1));
  RandomGenerator gen(17u);
  for (int i = 1; i <= n; ++i) data.elt(i, 1) = gen.normal(i % 2 == 0 ? 0.0 : 12.0, 1.0);
  return data;
}

TEST(MapProportions, PseudoRowsInEveryClusterAndTheDirichletDensity) {
  const int n = 7, K = 3;
  const Array2D<double> data = twoGroups(n);
  // Cluster 3 has no weight at all: its MAP proportion is c / (n + K c).
  const double w[n][K] = {{1, 0, 0}, {0.5, 0.5, 0}, {0, 1, 0},    {0.25, 0.75, 0},
                          {1, 0, 0}, {0, 1, 0},     {0.9, 0.1, 0}};
  for (double c : {0.0, 1.0, 2.5}) {
    Mixture m(K, data, priorWithProportions(c));
    for (int i = 1; i <= n; ++i)
      for (int k = 1; k <= K; ++k) m.composer.p_tik()->elt(i, k) = w[i - 1][k - 1];
    m.composer.pStep();
    double lnDensity = std::lgamma(K * (c + 1.0)) - K * std::lgamma(c + 1.0);
    for (int k = 1; k <= K; ++k) {
      double t = 0.0;
      for (int i = 0; i < n; ++i) t += w[i][k - 1];
      const double expected = (t + c) / (n + K * c);
      EXPECT_NEAR(m.composer.p_pk()->elt(k), expected, 1e-15) << "c = " << c << ", k = " << k;
      lnDensity += c * std::log(expected);
    }
    // c = 0: no prior on the proportions, and no term (not c log 0).
    const double expectedTerm = c > 0.0 ? lnDensity : 0.0;
    EXPECT_NEAR(m.composer.lnProportionsPrior(), expectedTerm, 1e-12) << "c = " << c;
    EXPECT_NEAR(m.composer.lnPrior() - m.p_gaussian->lnPrior(), expectedTerm, 1e-12);
  }
  // Dirichlet(2, 2) on two proportions is the density 6 p (1 - p).
  Mixture two(2, data, priorWithProportions(1.0));
  for (int i = 1; i <= n; ++i) {
    two.composer.p_tik()->elt(i, 1) = i <= 3 ? 1.0 : 0.0;
    two.composer.p_tik()->elt(i, 2) = i <= 3 ? 0.0 : 1.0;
  }
  two.composer.pStep();
  const double p = 4.0 / 9.0;  // (3 + 1) / (7 + 2)
  EXPECT_NEAR(two.composer.lnProportionsPrior(), std::log(6.0 * p * (1.0 - p)), 1e-12);
}

TEST(MapProportions, EmClimbsThePenalisedObjectiveWhileAClusterEmpties) {
  const int n = 400, K = 3;
  const Array2D<double> data = twoGroups(n);
  // A variance prior as wide as the column: no split of a group pays for
  // its spread, so the third cluster is one the data do not hold.
  MixturePrior prior = priorWithProportions(1.0);
  prior.scale = 9.0;
  Mixture m(K, data, prior);
  // Clusters 1 and 2 start on the two groups, cluster 3 far above both.
  for (int i = 1; i <= n; ++i) {
    const bool upper = data.elt(i, 1) > 6.0;
    m.composer.p_tik()->elt(i, 1) = upper ? 0.0 : 1.0;
    m.composer.p_tik()->elt(i, 2) = upper ? 1.0 : 0.0;
    m.composer.p_tik()->elt(i, 3) = 0.0;
  }
  m.composer.pStep();
  m.composer.mStep();
  m.p_gaussian->model().parameters(3).mean_ = 40.0;
  m.p_gaussian->model().parameters(3).sigma_ = 1.0;
  m.composer.eStep();
  double previous = m.composer.lnPenalizedLikelihood();
  for (int iter = 0; iter < 2000; ++iter) {
    m.composer.pStep();
    m.composer.mStep();
    m.composer.eStep();
    const double objective = m.composer.lnPenalizedLikelihood();
    ASSERT_TRUE(std::isfinite(objective)) << "iteration " << iter;
    EXPECT_GE(objective, previous - 1e-10 * std::fabs(objective)) << "iteration " << iter;
    previous = objective;
  }
  EXPECT_NEAR(m.composer.lnPenalizedLikelihood(), m.composer.lnLikelihood() + m.composer.lnPrior(),
              1e-9);
  // The third cluster has (nearly) emptied: a few rows' weight, never
  // below the floor c / (n + K c); its parameters stay finite.
  const double floor = 1.0 / (n + K);
  double smallest = 1.0;
  for (int k = 1; k <= K; ++k) smallest = std::fmin(smallest, m.composer.p_pk()->elt(k));
  EXPECT_GE(smallest, floor);
  EXPECT_LT(smallest, 0.02);
  Array2D<double> means, sds;
  m.p_gaussian->model().exportParameters(means, sds);
  for (int k = 1; k <= K; ++k) {
    EXPECT_TRUE(std::isfinite(means.elt(k, 1)) && sds.elt(k, 1) > 0.0) << "cluster " << k;
  }
}

}  // namespace
}  // namespace test
}  // namespace ORB
