// The models inside the real composer: the block E-step against a plain
// per-sample E-step (bits of labels, tik and log-likelihood), with one and
// two ingredients; and a simulated mixture refitted by EM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ModelIngredient.h"
#include "ModelTestHelpers.h"
#include "sdk/RowBlocks.h"
#include "statistics/RandomGenerator.h"
#include "statistics/VectorMath.h"

namespace ORB {
namespace test {
namespace {

/** The E-step as the composer defines it, one sample at a time through the
 *  per-sample log-densities, exp always called; the log-likelihood summed
 *  in row order within each block of rows, then over the blocks. */
struct ReferenceEStep {
  explicit ReferenceEStep(IMixtureComposerBase& composer) {
    const int K = composer.nbCluster();
    const Array2D<double>& tik0 = *composer.p_tik();
    const Array2DPoint<double>& pk = *composer.p_pk();
    for (int i = tik0.firstIdxRows(); i <= tik0.lastIdxRows(); ++i) {
      std::vector<double> c(K);
      for (int k = 1; k <= K; ++k) c[k - 1] = composer.lnComponentProbability(i, k);
      double max = -1.7976931348623157e308;
      int label = 1;
      for (int k = 1; k <= K; ++k)
        if (c[k - 1] > max) max = c[k - 1], label = k;
      zi.push_back(label);
      double sum = 0.0;
      for (int k = 1; k <= K; ++k) {
        // The E-step's exp, one value at a time (its value does not depend
        // on the value's place in an array: VectorMath_test).
        const double shifted = c[k - 1] - max;
        ORB::VectorMath::exp(&shifted, &c[k - 1], 1);
        sum += c[k - 1] * pk.elt(k);
      }
      const double inverse = 1.0 / sum;
      for (int k = 1; k <= K; ++k) tik.push_back(c[k - 1] * pk.elt(k) * inverse);
      const int r = i - tik0.firstIdxRows();
      if (r % Parallel::kBlockRows == 0) blocks.push_back(0.0);
      double lnSum;
      ORB::VectorMath::log(&sum, &lnSum, 1);
      blocks.back() = (lnSum + max) + blocks.back();
    }
    lnLikelihood = blocks.empty() ? 0.0 : blocks[0];
    for (std::size_t b = 1; b < blocks.size(); ++b) lnLikelihood += blocks[b];
  }
  std::vector<double> blocks;
  std::vector<int> zi;
  std::vector<double> tik;  // row-major
  double lnLikelihood = 0.0;
};

void expectSameAsReference(MixtureComposer& composer) {
  const ReferenceEStep reference(composer);
  composer.eStep();
  const int K = composer.nbCluster();
  const Array2D<double>& tik = *composer.p_tik();
  int mismatches = 0, zeros = 0;
  for (int i = 1; i <= tik.sizeRows(); ++i) {
    mismatches += composer.p_zi()->elt(i) != reference.zi[i - 1];
    for (int k = 1; k <= K; ++k) {
      mismatches += !sameBits(tik.elt(i, k), reference.tik[(i - 1) * K + k - 1]);
      zeros += tik.elt(i, k) == 0.0;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(zeros, 0) << "some shifted log-densities lie below -745 (exp skipped)";
  EXPECT_TRUE(sameBits(composer.lnLikelihood(), reference.lnLikelihood))
      << composer.lnLikelihood() << " vs " << reference.lnLikelihood;
}

// 5000 rows: two full blocks of the E-step and a partial one. Cluster 3 is
// far from most rows (shifted log-densities far below -745).
struct TwoDataSets {
  TwoDataSets() : real(Range(1, n), Range(1, 2)), positive(Range(1, n), Range(1, 2)) {
    RandomGenerator gen(3u);
    for (int i = 1; i <= n; ++i) {
      const double centre = (i % 3 == 0) ? 40.0 : (i % 3) * 2.0;
      for (int j = 1; j <= 2; ++j) {
        real.elt(i, j) = gen.normal(centre, 1.0);
        positive.elt(i, j) = std::exp(gen.normal(0.5 * (i % 3), 0.4));
      }
    }
  }
  const int n = 5000;
  Array2D<double> real, positive;
};

template <class Model>
ModelIngredient<Model>* addIngredient(MixtureComposer& composer, const std::string& id,
                                      const Array2D<double>& data) {
  ModelIngredient<Model>* p = new ModelIngredient<Model>(id, composer.nbCluster(), data);
  composer.registerIngredient(p);
  return p;
}

void setGaussian(Gaussian_sjk<Array2D<double>>& model) {
  const double means[3] = {0.0, 2.0, 40.0}, sds[3] = {1.0, 1.5, 0.05};
  for (int k = 1; k <= 3; ++k) {
    model.parameters(k).mean_ = means[k - 1];
    model.parameters(k).sigma_ = sds[k - 1];
  }
}

TEST(ModelComposer, BlockEStepKeepsTheBitsOfThePerSampleEStep) {
  TwoDataSets sets;
  SizeHandler handler(sets.n, 4);
  MixtureComposer one(3), two(3);
  one.setDataHandler(&handler);
  two.setDataHandler(&handler);
  auto* g1 = addIngredient<Gaussian_sjk<Array2D<double>>>(one, "real", sets.real);
  auto* g2 = addIngredient<Gaussian_sjk<Array2D<double>>>(two, "real", sets.real);
  auto* gamma = addIngredient<Gamma_ajk_bjk<Array2D<double>>>(two, "positive", sets.positive);
  for (MixtureComposer* c : {&one, &two}) {
    c->setIngredientData();
    c->initializeModel();
    c->p_pk()->elt(1) = 0.5;
    c->p_pk()->elt(2) = 0.3;
    c->p_pk()->elt(3) = 0.2;
  }
  setGaussian(g1->model());
  setGaussian(g2->model());
  for (int k = 1; k <= 3; ++k) {
    gamma->model().parameters(k).shape_ = 2.0 + k;
    gamma->model().parameters(k).scale_ = 0.5 * k;
  }
  expectSameAsReference(one);
  expectSameAsReference(two);
}

// Two well separated Gaussian clusters simulated with known parameters:
// EM from a random partition recovers them (after sorting by mean).
TEST(ModelComposer, EMRecoversSimulatedGaussianClusters) {
  const int n = 4000;
  Array2D<double> data(Range(1, n), Range(1, 2));
  RandomGenerator gen(99u);
  for (int i = 1; i <= n; ++i) {
    const bool second = i > 3 * n / 4;  // proportions 0.75, 0.25
    data.elt(i, 1) = gen.normal(second ? 6.0 : -1.0, second ? 0.5 : 1.0);
    data.elt(i, 2) = gen.normal(second ? 2.0 : 0.0, second ? 2.0 : 0.3);
  }
  SizeHandler handler(n, 2);
  MixtureComposer composer(2);
  composer.setDataHandler(&handler);
  auto* p = addIngredient<Gaussian_sjk<Array2D<double>>>(composer, "g", data);
  composer.setIngredientData();
  composer.initializeModel();
  composer.randomClassInit();
  EMAlgo em;
  em.setModel(&composer);
  em.setNbIterMax(200);
  em.setEpsilon(1e-10);
  ASSERT_TRUE(em.run());
  Array2D<double> means, sds;
  p->model().exportParameters(means, sds);
  const int lo = means.elt(1, 1) < means.elt(2, 1) ? 1 : 2, hi = 3 - lo;
  // Standard errors are below 0.03 here; 0.1 keeps the test far from noise.
  EXPECT_NEAR(means.elt(lo, 1), -1.0, 0.1);
  EXPECT_NEAR(means.elt(hi, 1), 6.0, 0.1);
  EXPECT_NEAR(sds.elt(lo, 2), 0.3, 0.1);
  EXPECT_NEAR(sds.elt(hi, 2), 2.0, 0.1);
  EXPECT_NEAR(composer.p_pk()->elt(hi), 0.25, 0.02);
}

}  // namespace
}  // namespace test
}  // namespace ORB
