// NaN cells as unobserved cells (missing at random) in the models of real
// values: a row's log-density is the sum over its observed cells, and each
// (cluster, variable) is estimated from the observed cells of its variable.
// The reference of a diagonal model's estimates is the same model fitted to
// one column with the unobserved rows removed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ModelTestHelpers.h"
#include "sdk/Reduction.h"

namespace ORB {
namespace test {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Nine rows (more than one vector of lanes), two columns, NaN cells in both,
// in rows of both clusters; positive, for the Gamma models too.
const std::vector<std::vector<double>> kRows = {{1.2, 4.0},  {kNaN, 5.5}, {2.0, kNaN},
                                                {1.7, 3.1},  {6.3, 9.0},  {7.1, kNaN},
                                                {kNaN, 8.2}, {5.8, 10.4}, {6.6, 7.7}};
const std::vector<int> kLabels = {1, 1, 1, 1, 2, 2, 2, 2, 2};
// Soft weights of cluster 1 (cluster 2 gets 1 - w).
const std::vector<double> kWeights = {0.9, 0.8, 0.7, 0.95, 0.2, 0.1, 0.3, 0.05, 0.15};

enum class Weights { soft, partition };

template <class Model>
void setWeights(Fitted<Model>& f, Weights weights) {
  if (weights == Weights::partition) {
    f.setPartition(kLabels);
    return;
  }
  std::vector<double> w2;
  for (double w : kWeights) w2.push_back(1.0 - w);
  f.setWeights(1, kWeights);
  f.setWeights(2, w2);
}

/** Column j of kRows without its NaN cells, and the weights of those rows. */
template <class Model>
Fitted<Model> columnFit(int j, Weights weights) {
  std::vector<double> x, w;
  std::vector<int> labels;
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (std::isnan(kRows[i][j - 1])) continue;
    x.push_back(kRows[i][j - 1]);
    w.push_back(kWeights[i]);
    labels.push_back(kLabels[i]);
  }
  Fitted<Model> f(2, column(x));
  if (weights == Weights::partition) {
    f.setPartition(labels);
  } else {
    std::vector<double> w2;
    for (double v : w) w2.push_back(1.0 - v);
    f.setWeights(1, w);
    f.setWeights(2, w2);
  }
  return f;
}

template <class Model>
void expectLogDensitiesOverObservedCells(Fitted<Model>& f) {
  Array2D<double> first, second;
  f.model.exportParameters(first, second);
  const int n = static_cast<int>(kRows.size());
  std::vector<double> block(static_cast<std::size_t>(n) * 2);
  f.model.lnComponentProbabilities(1, n, block.data(), n);
  for (int k = 1; k <= 2; ++k) {
    for (int i = 1; i <= n; ++i) {
      double expected = 0.0;
      for (int j = 1; j <= 2; ++j) {
        const double x = kRows[i - 1][j - 1];
        if (std::isnan(x)) continue;
        expected += std::is_same<typename Model::Parameters, Gaussian_sjk_Parameters>::value ||
                            std::is_same<typename Model::Parameters, Gaussian_s_Parameters>::value
                        ? Law::Normal::lpdf(x, first.elt(k, j), second.elt(k, j))
                        : Law::Gamma::lpdf(x, first.elt(k, j), second.elt(k, j));
      }
      const double v = f.model.lnComponentProbability(i, k);
      EXPECT_NEAR(v, expected, 1e-12 * std::max(1.0, std::abs(expected)))
          << "row " << i << " k " << k;
      EXPECT_TRUE(sameBits(block[(k - 1) * n + i - 1], v)) << "block, row " << i << " k " << k;
    }
  }
}

class UnobservedCells : public ::testing::TestWithParam<Weights> {};

TEST_P(UnobservedCells, GaussianSjkEstimatesEachColumnFromItsObservedCells) {
  Fitted<Gaussian_sjk<Array2D<double>>> f(2, table(kRows));
  setWeights(f, GetParam());
  f.model.mStep();
  for (int j = 1; j <= 2; ++j) {
    Fitted<Gaussian_sjk<Array2D<double>>> c =
        columnFit<Gaussian_sjk<Array2D<double>>>(j, GetParam());
    c.model.mStep();
    for (int k = 1; k <= 2; ++k) {
      EXPECT_DOUBLE_EQ(f.model.parameters(k).mean_.elt(j), c.model.parameters(k).mean_.elt(1));
      EXPECT_DOUBLE_EQ(f.model.parameters(k).sigma_.elt(j), c.model.parameters(k).sigma_.elt(1));
    }
  }
  expectLogDensitiesOverObservedCells(f);
}

TEST_P(UnobservedCells, GammaAjkBjkEstimatesEachColumnFromItsObservedCells) {
  Fitted<Gamma_ajk_bjk<Array2D<double>>> f(2, table(kRows));
  setWeights(f, GetParam());
  f.model.initializeStep();
  f.model.mStep();
  for (int j = 1; j <= 2; ++j) {
    Fitted<Gamma_ajk_bjk<Array2D<double>>> c =
        columnFit<Gamma_ajk_bjk<Array2D<double>>>(j, GetParam());
    c.model.initializeStep();
    for (int k = 1; k <= 2; ++k) {
      // The first step's robust moments leave the unobserved cells out too.
      EXPECT_DOUBLE_EQ(f.model.parameters(k).mean_.elt(j), c.model.parameters(k).mean_.elt(1));
    }
    c.model.mStep();
    for (int k = 1; k <= 2; ++k) {
      EXPECT_NEAR(f.model.parameters(k).shape_.elt(j), c.model.parameters(k).shape_.elt(1),
                  1e-7 * c.model.parameters(k).shape_.elt(1));  // the root search's tolerance
      EXPECT_DOUBLE_EQ(f.model.parameters(k).mean_.elt(j), c.model.parameters(k).mean_.elt(1));
      EXPECT_DOUBLE_EQ(f.model.parameters(k).meanLog_.elt(j),
                       c.model.parameters(k).meanLog_.elt(1));
    }
  }
  expectLogDensitiesOverObservedCells(f);
}

// One standard deviation for all: the weighted squared deviations of the
// observed cells over their number (sum_k t_ik = 1 per row).
TEST_P(UnobservedCells, GaussianSPoolsTheObservedCells) {
  Fitted<Gaussian_s<Array2D<double>>> f(2, table(kRows));
  setWeights(f, GetParam());
  f.model.mStep();
  double W = 0.0, count = 0.0;
  for (int j = 1; j <= 2; ++j) {
    for (int k = 1; k <= 2; ++k) {
      double sw = 0.0, sx = 0.0;
      for (int i = 1; i <= 9; ++i) {
        const double x = kRows[i - 1][j - 1];
        if (std::isnan(x)) continue;
        sw += f.tik.elt(i, k);
        sx += f.tik.elt(i, k) * x;
      }
      const double mu = sx / sw;
      EXPECT_NEAR(f.model.parameters(k).mean_.elt(j), mu, 1e-14 * std::abs(mu));
      for (int i = 1; i <= 9; ++i) {
        const double x = kRows[i - 1][j - 1];
        if (!std::isnan(x)) W += f.tik.elt(i, k) * (x - mu) * (x - mu);
      }
    }
    for (int i = 1; i <= 9; ++i) count += !std::isnan(kRows[i - 1][j - 1]);
  }
  EXPECT_NEAR(f.model.sigma(), std::sqrt(W / count), 1e-14);
  expectLogDensitiesOverObservedCells(f);
  f.model.initializeStep();  // the robust first step leaves them out as well
  EXPECT_TRUE(std::isfinite(f.model.sigma()));
}

// Shared scales: at the estimate, b_j = sum_k S_kj / sum_k a_kj W_kj with S
// and W the weighted sum and weight of the observed cells of column j.
TEST_P(UnobservedCells, GammaAjkBjScalesWeighTheObservedCells) {
  Fitted<Gamma_ajk_bj<Array2D<double>>> f(2, table(kRows));
  setWeights(f, GetParam());
  f.model.initializeStep();
  f.model.mStep();
  for (int j = 1; j <= 2; ++j) {
    double num = 0.0, den = 0.0;
    for (int k = 1; k <= 2; ++k) {
      double sw = 0.0, sx = 0.0;
      for (int i = 1; i <= 9; ++i) {
        const double x = kRows[i - 1][j - 1];
        if (std::isnan(x)) continue;
        sw += f.tik.elt(i, k);
        sx += f.tik.elt(i, k) * x;
      }
      num += sx;
      den += f.model.parameters(k).shape_.elt(j) * sw;
    }
    EXPECT_NEAR(f.model.parameters(1).scale(j), num / den, 1e-6 * num / den);
  }
  expectLogDensitiesOverObservedCells(f);
}

// Counts: the rates from the observed cells, the first step included, and a
// row's log-density over its observed cells.
TEST_P(UnobservedCells, PoissonEstimatesEachColumnFromItsObservedCells) {
  std::vector<std::vector<double>> counts = kRows;
  for (auto& row : counts)
    for (double& x : row) x = std::isnan(x) ? x : std::floor(x);
  using Model = Poisson_ljk<Array2D<double>>;
  Fitted<Model> f(2, table(counts));
  setWeights(f, GetParam());
  f.model.initializeStep();
  for (int pass = 0; pass < 2; ++pass) {
    for (int j = 1; j <= 2; ++j) {
      for (int k = 1; k <= 2; ++k) {
        double sw = 0.0, sx = 0.0;
        for (int i = 1; i <= 9; ++i) {
          const double x = counts[i - 1][j - 1];
          if (std::isnan(x)) continue;
          sw += f.tik.elt(i, k);
          sx += f.tik.elt(i, k) * x;
        }
        EXPECT_NEAR(f.model.parameters(k).lambda_.elt(j), sx / sw, 1e-14 * sx / sw);
      }
    }
    f.model.mStep();
  }
  const int n = 9;
  std::vector<double> block(static_cast<std::size_t>(n) * 2);
  f.model.lnComponentProbabilities(1, n, block.data(), n);
  for (int k = 1; k <= 2; ++k) {
    for (int i = 1; i <= n; ++i) {
      double expected = 0.0;
      for (int j = 1; j <= 2; ++j) {
        const double x = counts[i - 1][j - 1];
        if (!std::isnan(x))
          expected += Funct::poissonLnPdf(x, f.model.parameters(k).lambda_.elt(j));
      }
      EXPECT_EQ(f.model.lnComponentProbability(i, k), expected);
      EXPECT_EQ(block[(k - 1) * n + i - 1], expected);
    }
  }
}

// Levels: the frequencies of each column from its observed cells, weighted
// by the observed cells' weight (not the cluster's), the first step
// included; a row's log-density over its observed cells, the same bits from
// the kernel's block, its per-row path and the component.
TEST_P(UnobservedCells, CategoricalEstimatesEachColumnFromItsObservedCells) {
  const std::vector<std::vector<double>> codes = {{1, 2},    {kNaN, 1}, {2, kNaN}, {3, 2}, {1, 1},
                                                  {3, kNaN}, {kNaN, 2}, {2, 2},    {3, 1}};
  using Model = Categorical_pjk<Array2D<double>>;
  Fitted<Model> f(2, table(codes));
  setWeights(f, GetParam());
  bool indicator = GetParam() == Weights::partition;  // the counts go by label
  f.model.setMixtureParameters(&f.pk, &f.tik, &f.zi, &indicator);
  f.model.initializeStep();
  for (int pass = 0; pass < 2; ++pass) {
    for (int j = 1; j <= 2; ++j) {
      for (int k = 1; k <= 2; ++k) {
        double sw = 0.0, total = 0.0;
        std::vector<double> count(4, 0.0);
        for (int i = 1; i <= 9; ++i) {
          const double x = codes[i - 1][j - 1];
          if (std::isnan(x)) continue;
          sw += f.tik.elt(i, k);
          count[static_cast<int>(x)] += f.tik.elt(i, k);
        }
        for (int l = 1; l <= f.model.nbLevels()[j - 1]; ++l) {
          EXPECT_NEAR(f.model.probability(k, j, l), count[l] / sw, 1e-15) << j << k << l;
          total += f.model.probability(k, j, l);
        }
        EXPECT_NEAR(total, 1.0, 1e-15);
      }
    }
    f.model.mStep();
  }
  const int n = 9;
  std::vector<double> block(static_cast<std::size_t>(n) * 2);
  f.model.lnComponentProbabilities(1, n, block.data(), n);
  for (int k = 1; k <= 2; ++k) {
    for (int i = 1; i <= n; ++i) {
      double expected = 0.0;
      for (int j = 1; j <= 2; ++j) {
        const double x = codes[i - 1][j - 1];
        if (!std::isnan(x)) expected += std::log(f.model.probability(k, j, static_cast<int>(x)));
      }
      EXPECT_EQ(f.model.lnComponentProbability(i, k), expected) << i << k;
      EXPECT_EQ(block[(k - 1) * n + i - 1], expected) << i << k;
      EXPECT_EQ(f.model.lawLnComponentProbability(i, k), expected) << i << k;
    }
  }
  // A second process holding the same rows: every sum doubles, weights
  // w_kj included, and the estimates stay.
  struct Twin : IReduction {
    void sum(double* values, int n) override {
      for (int i = 0; i < n; ++i) values[i] *= 2.0;
    }
  } twin;
  Array2D<double> alone(f.model.parameters(1).proba_);
  {
    Reduction::Scope scope(&twin);
    f.model.mStep();
  }
  const Array2D<double>& twice = f.model.parameters(1).proba_;
  for (int j = 1; j <= 2; ++j)
    for (int l = 1; l <= f.model.nbLevels()[j - 1]; ++l)
      EXPECT_NEAR(twice.elt(l, j), alone.elt(l, j), 1e-15) << j << l;
  // The random start takes the observed frequencies and sums to one.
  f.model.randomInit(ORB::sharedLawStreams());
  ORB::test::expectPositiveTablesSummingToOne(f.model, 2, 2);
  // A cluster none of whose rows is observed in a column has no estimate there.
  std::vector<std::vector<double>> unseen = codes;
  for (int i = 0; i < 4; ++i) unseen[i][1] = kNaN;
  Fitted<Model> g(2, table(unseen));
  g.setPartition(kLabels);
  EXPECT_THROW(g.model.mStep(), Clust::exceptions);
}

INSTANTIATE_TEST_SUITE_P(Weights, UnobservedCells,
                         ::testing::Values(Weights::soft, Weights::partition),
                         [](const ::testing::TestParamInfo<Weights>& info) {
                           return std::string(info.param == Weights::soft ? "Soft" : "Partition");
                         });

}  // namespace
}  // namespace test
}  // namespace ORB

namespace ORB {
namespace test {
namespace {

// After an S-step the sums of an incomplete column still go by label (one
// pass over the rows, not one per cluster), and give the weighted sums over
// the observed cells.
TEST(UnobservedCellSums, GoByLabelAfterAPartition) {
  Fitted<Gaussian_sjk<Array2D<double>>> f(2, table(kRows));
  f.setPartition(kLabels);
  std::vector<unsigned char> regular, incomplete;
  hidden::regularColumns(f.data, false, regular, &incomplete);
  EXPECT_EQ(incomplete, std::vector<unsigned char>({1, 1}));
  EstimationAids aids;
  aids.p_zi = &f.zi;
  aids.p_regular = regular.data();
  aids.p_incomplete = incomplete.data();
  aids.tikIsIndicator = true;  // as the composer says after its C-step
  hidden::ColumnSums sums(f.data, f.tik, aids, "test");
  EXPECT_TRUE(sums.byLabel());
  sums.sums(false);
  for (int j = 1; j <= 2; ++j)
    for (int k = 1; k <= 2; ++k) {
      double sw = 0.0, sx = 0.0;
      for (int i = 1; i <= 9; ++i) {
        if (std::isnan(kRows[i - 1][j - 1]) || kLabels[i - 1] != k) continue;
        sw += 1.0;
        sx += kRows[i - 1][j - 1];
      }
      EXPECT_EQ(sums.sw[sums.index(k, j)], sw);
      EXPECT_DOUBLE_EQ(sums.sx[sums.index(k, j)], sx);
    }
}

}  // namespace
}  // namespace test
}  // namespace ORB
