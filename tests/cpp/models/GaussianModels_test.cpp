// Estimation of the diagonal Gaussian models: closed forms on small data,
// the robust first step against the plain M-step, empty clusters, the
// shared standard deviation, random starts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "ModelTestHelpers.h"

namespace ORB {
namespace test {
namespace {

using Sjk = Gaussian_sjk<Array2D<double>>;
using S = Gaussian_s<Array2D<double>>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(GaussianModels, OneClusterOnOneToFourGivesMeanAndBiasedVariance) {
  for (bool first : {true, false}) {
    Fitted<Sjk> sjk(1, column({1.0, 2.0, 3.0, 4.0}));
    Fitted<S> s(1, column({1.0, 2.0, 3.0, 4.0}));
    sjk.tik = 1.0;
    s.tik = 1.0;
    if (first) {
      sjk.model.initializeStep();
      s.model.initializeStep();
    } else {
      sjk.model.mStep();
      s.model.mStep();
    }
    EXPECT_EQ(sjk.model.parameters(1).mean_.elt(1), 2.5);
    EXPECT_EQ(sjk.model.parameters(1).sigma_.elt(1), std::sqrt(1.25));
    EXPECT_EQ(s.model.parameters(1).mean_.elt(1), 2.5);
    EXPECT_EQ(s.model.sigma(), std::sqrt(1.25));  // W / (n d) = 5 / 4
  }
}

TEST(GaussianModels, MStepOfTwoClustersIsThePlainMeanAndDivisorN) {
  const Array2D<double> data = table(
      {{1.0, -2.0}, {2.0, 0.5}, {4.0, 1.5}, {8.0, 3.0}, {5.0, -1.0}, {100.0, 50.0}, {-7.0, 9.0}});
  Fitted<Sjk> f(2, data);
  f.setPartition({1, 1, 1, 1, 1, 2, 2});
  f.model.mStep();
  for (int j = 1; j <= 2; ++j) {
    double s = 0.0, s2 = 0.0;
    for (int i = 1; i <= 5; ++i) s += data.elt(i, j);
    const double mean = s / 5.0;
    for (int i = 1; i <= 5; ++i) s2 += (data.elt(i, j) - mean) * (data.elt(i, j) - mean);
    EXPECT_DOUBLE_EQ(f.model.parameters(1).mean_.elt(j), mean);
    EXPECT_DOUBLE_EQ(f.model.parameters(1).sigma_.elt(j), std::sqrt(s2 / 5.0));
  }
  EXPECT_DOUBLE_EQ(f.model.parameters(2).mean_.elt(1), 46.5);
  EXPECT_DOUBLE_EQ(f.model.parameters(2).sigma_.elt(2), 20.5);
}

// A NaN cell is unobserved: the first step and the M-step estimate from the
// other cells of its column.
TEST(GaussianModels, NaNCellIsLeftOutOfTheFirstStepAndOfTheMStep) {
  const Array2D<double> data = table({{1.0, 10.0}, {kNaN, 20.0}, {3.0, 30.0}});
  Fitted<Sjk> f(1, data);
  f.tik = 1.0;
  f.model.initializeStep();
  EXPECT_EQ(f.model.parameters(1).mean_.elt(1), 2.0);  // rows 1 and 3
  EXPECT_EQ(f.model.parameters(1).sigma_.elt(1), 1.0);
  EXPECT_EQ(f.model.parameters(1).mean_.elt(2), 20.0);
  f.model.mStep();
  EXPECT_EQ(f.model.parameters(1).mean_.elt(1), 2.0);
  EXPECT_EQ(f.model.parameters(1).sigma_.elt(1), 1.0);
  // Gaussian_s pools the five observed cells: with means (2, 20),
  // W = (1 + 1) + (100 + 0 + 100).
  Fitted<S> s(1, data);
  s.tik = 1.0;
  s.model.initializeStep();
  EXPECT_DOUBLE_EQ(s.model.sigma(), std::sqrt(202.0 / 5.0));
  s.model.mStep();
  EXPECT_DOUBLE_EQ(s.model.sigma(), std::sqrt(202.0 / 5.0));
}

TEST(GaussianModels, NegativeWeightsAbsoluteInTheFirstStepSignedInTheMStep) {
  Fitted<Sjk> f(1, column({1.0, 2.0, 6.0}));
  f.setWeights(1, {1.0, -1.0, 2.0});
  f.model.initializeStep();
  EXPECT_DOUBLE_EQ(f.model.parameters(1).mean_.elt(1), (1.0 + 2.0 + 12.0) / 4.0);
  f.model.mStep();
  EXPECT_DOUBLE_EQ(f.model.parameters(1).mean_.elt(1), (1.0 - 2.0 + 12.0) / 2.0);
}

TEST(GaussianModels, ClusterWithoutWeightGetsZeroMeanAndSigma) {
  Fitted<Sjk> f(2, table({{1.0, 0.0}, {2.0, 0.0}, {0.0, 0.0}}));
  f.setPartition({1, 1, 1});
  f.model.mStep();  // no error
  EXPECT_EQ(f.model.parameters(2).mean_.elt(1), 0.0);
  EXPECT_EQ(f.model.parameters(2).sigma_.elt(1), 0.0);
  // degenerate at 0: only a row of zeros has a finite log-density
  EXPECT_EQ(f.model.lnComponentProbability(1, 2), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(f.model.lnComponentProbability(3, 2), 0.0);
}

TEST(GaussianModels, SharedSigmaNotPositiveFailsAndKeepsItsValue) {
  Fitted<S> s(2, table({{1.0}, {1.0}, {4.0}}));
  s.setPartition({1, 1, 2});
  s.model.setSigma(0.7);
  EXPECT_THROW(s.model.mStep(), Clust::exceptions);  // every value on its mean: W = 0
  EXPECT_EQ(s.model.sigma(), 0.7);
  try {
    s.model.mStep();
  } catch (Clust::exceptions e) {
    EXPECT_EQ(e, Clust::estimationFail);
  }
}

TEST(GaussianModels, RandomInitCopiesDataRows) {
  const Array2D<double> data = table({{1.0, 10.0}, {2.0, 20.0}, {3.0, 30.0}, {4.0, 40.0}});
  Fitted<Sjk> f(6, data);
  Fitted<S> s(3, data);
  s.model.setSigma(5.0);
  f.model.randomInit(ORB::sharedLawStreams());
  s.model.randomInit(ORB::sharedLawStreams());
  for (int k = 1; k <= 6; ++k) {
    const double first = f.model.parameters(k).mean_.elt(1);
    EXPECT_TRUE(first == 1.0 || first == 2.0 || first == 3.0 || first == 4.0) << first;
    EXPECT_EQ(f.model.parameters(k).mean_.elt(2), 10.0 * first);  // the same row
    EXPECT_EQ(f.model.parameters(k).sigma_.elt(1), 1.0);
    EXPECT_EQ(f.model.parameters(k).sigma_.elt(2), 1.0);
  }
  EXPECT_EQ(s.model.sigma(), 1.0);
}

// After a C- or S-step the M-step sums by label; the estimates must carry
// the bits of the weighted sums of the plain estimators, on complete data
// and on data whose unobserved (NaN) cells are left out of both.
template <class Model>
void expectLabelSumsGiveTheWeightedBits(double missingRate) {
  const int n = 3000, d = 3, K = 5;  // more rows than one block, K not a multiple of 4
  Array2D<double> data(Range(1, n), Range(1, d));
  RandomGenerator gen(17u);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= d; ++j) {
      data.elt(i, j) = std::exp(gen.normal(0.3 * j + (i % K), 0.7));
      if (gen.uniformOpen() < missingRate) data.elt(i, j) = kNaN;
    }
  Fitted<Model> byLabel(K, data), weighted(K, data);
  // The composer's word that tik is the labels' indicator: the sums go by label.
  const bool indicator = true;
  byLabel.model.setMixtureParameters(&byLabel.pk, &byLabel.tik, &byLabel.zi, &indicator);
  std::vector<int> labels;
  for (int i = 1; i <= n; ++i) labels.push_back(1 + static_cast<int>(gen.uniformOpen() * K));
  byLabel.setPartition(labels);
  weighted.setPartition(labels);
  byLabel.model.mStep();
  // the same estimators without that word: weighted sums only
  weighted.model.mStep();
  Array2D<double> a1, b1, a2, b2;
  byLabel.model.exportParameters(a1, b1);
  weighted.model.exportParameters(a2, b2);
  for (int k = 1; k <= K; ++k)
    for (int j = 1; j <= d; ++j) {
      EXPECT_TRUE(sameBits(a1.elt(k, j), a2.elt(k, j)))
          << k << "," << j << " missing " << missingRate;
      EXPECT_TRUE(sameBits(b1.elt(k, j), b2.elt(k, j)))
          << k << "," << j << " missing " << missingRate;
    }
}

TEST(GaussianModels, LabelSumsGiveTheWeightedBits) {
  for (double missingRate : {0.0, 0.1}) {
    expectLabelSumsGiveTheWeightedBits<Sjk>(missingRate);
    expectLabelSumsGiveTheWeightedBits<S>(missingRate);
    expectLabelSumsGiveTheWeightedBits<Gamma_ajk_bjk<Array2D<double>>>(missingRate);
    expectLabelSumsGiveTheWeightedBits<Gamma_ajk_bj<Array2D<double>>>(missingRate);
  }
}

}  // namespace
}  // namespace test
}  // namespace ORB
