// The full-covariance Gaussian models: one M-step against mclust's mstep()
// (VVV, EEE) on three data sets with and without the conjugate prior, the
// one-variable case against the diagonal model, the log-densities of the
// blocked kernel against the reference path and a hand-written density
// (rows with unobserved cells included), the missing-cell M-step against
// Little and Rubin's formulas written out with explicit inverses, thread
// counts, and the singular covariances.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../statistics/ReferenceTable.h"
#include "ModelTestHelpers.h"
#include "sdk/RowBlocks.h"

namespace {

using namespace ORB;
using ORB::test::Fitted;
using ORB::test::sameBits;
using ORB::test::table;
using orbtest::ReferenceTable;

MixturePrior defaultPrior() {
  MixturePrior prior;
  prior.active = true;
  return prior;
}

struct Set {
  std::vector<std::vector<double>> rows;
  std::vector<std::vector<double>> z;  // z[k][i]
};

Set readSet(const ReferenceTable& t, const std::string& name) {
  Set s;
  for (std::size_t r = 0; r < t.nbRows(); ++r) {
    if (t.text(r, "set") != name) continue;
    std::vector<double> row;
    for (int j = 1; j <= 4; ++j) {
      const double v = t.value(r, "x" + std::to_string(j));
      if (!std::isnan(v)) row.push_back(v);
    }
    s.rows.push_back(row);
    for (int k = 1; k <= 3; ++k) {
      const double w = t.value(r, "z" + std::to_string(k));
      if (std::isnan(w)) continue;
      if (static_cast<int>(s.z.size()) < k) s.z.resize(k);
      s.z[k - 1].push_back(w);
    }
  }
  return s;
}

template <class Model>
void expectMclustMStep(const ReferenceTable& data, const ReferenceTable& ref,
                       const std::string& set, const std::string& model, const std::string& prior) {
  const Set s = readSet(data, set);
  const int K = static_cast<int>(s.z.size());
  const int d = static_cast<int>(s.rows[0].size());
  Fitted<Model> f(K, table(s.rows));
  if (prior == "default") f.model.setPrior(defaultPrior());
  for (int k = 1; k <= K; ++k) f.setWeights(k, s.z[k - 1]);
  f.model.mStep();
  int nbChecked = 0;
  for (std::size_t r = 0; r < ref.nbRows(); ++r) {
    if (ref.text(r, "set") != set || ref.text(r, "model") != model || ref.text(r, "prior") != prior)
      continue;
    const int k = static_cast<int>(ref.value(r, "k")), j = static_cast<int>(ref.value(r, "j"));
    const double expected = ref.value(r, "value"), tolerance = ref.value(r, "tolerance");
    const auto& P = f.model.parameters(k);
    if (ref.text(r, "what") == "mean") {
      // Relative to the cluster's spread in the variable.
      const double scale = std::sqrt(P.cov_[(j - 1) * (d + 1)]);
      EXPECT_NEAR(P.mean_.elt(j), expected, tolerance * std::max(scale, std::fabs(expected)))
          << set << " " << model << " " << prior << " k " << k << " j " << j;
    } else {
      const int l = static_cast<int>(ref.value(r, "l"));
      const double scale = std::sqrt(P.cov_[(j - 1) * (d + 1)] * P.cov_[(l - 1) * (d + 1)]);
      EXPECT_NEAR(P.cov_[(j - 1) + (l - 1) * d], expected, tolerance * scale)
          << set << " " << model << " " << prior << " k " << k << " (" << j << ", " << l << ")";
    }
    ++nbChecked;
  }
  EXPECT_EQ(nbChecked, K * (d + d * d)) << set << " " << model << " " << prior;
}

TEST(FullGaussianModels, OneMStepIsMclustsOnThreeDataSets) {
  const ReferenceTable data("full_gaussian_data.csv");
  const ReferenceTable ref("full_gaussian_mstep.csv");
  for (const std::string set : {"iris", "faithful", "simulation"}) {
    for (const std::string prior : {"none", "default"}) {
      expectMclustMStep<Gaussian_Ck<Array2D<double>>>(data, ref, set, "VVV", prior);
      expectMclustMStep<Gaussian_C<Array2D<double>>>(data, ref, set, "EEE", prior);
    }
  }
}

// With one variable the full model is the diagonal one: the same M-step
// (the inverse-Wishart of a 1 x 1 matrix is the inverse-Gamma law), the same
// log prior and the same log-densities.
TEST(FullGaussianModels, OneVariableIsTheDiagonalModel) {
  const std::vector<double> x = {0.3, 1.2, 1.2, 1.2, 2.5, 3.1, 4.0, 4.0, 6.2, 7.5};
  const std::vector<double> w = {1.0, 0.9, 0.8, 0.9, 0.6, 0.5, 0.2, 0.1, 0.0, 0.1};
  std::vector<double> c;
  for (double a : w) c.push_back(1.0 - a);
  for (const bool withPrior : {false, true}) {
    Fitted<Gaussian_Ck<Array2D<double>>> full(2, ORB::test::column(x));
    Fitted<Gaussian_sjk<Array2D<double>>> diag(2, ORB::test::column(x));
    if (withPrior) {
      full.model.setPrior(defaultPrior());
      diag.model.setPrior(defaultPrior());
    }
    for (auto* f : {&full.tik, &diag.tik}) {
      for (int i = 1; i <= 10; ++i) f->elt(i, 1) = w[i - 1], f->elt(i, 2) = c[i - 1];
    }
    full.model.mStep();
    diag.model.mStep();
    for (int k = 1; k <= 2; ++k) {
      EXPECT_NEAR(full.model.parameters(k).mean_.elt(1), diag.model.parameters(k).mean_.elt(1),
                  1e-13);
      EXPECT_NEAR(std::sqrt(full.model.parameters(k).cov_[0]),
                  diag.model.parameters(k).sigma_.elt(1), 1e-13);
      for (int i = 1; i <= 10; ++i)
        EXPECT_NEAR(full.model.lnComponentProbability(i, k),
                    diag.model.lnComponentProbability(i, k), 1e-12);
    }
    EXPECT_NEAR(full.model.lnPrior(), diag.model.lnPrior(), 1e-11) << withPrior;
  }
}

// ln N(x_O; mu_O, Sigma_OO) with the inverse and determinant of Sigma_OO by
// Gauss-Jordan elimination (no Cholesky factor).
double handDensity(const std::vector<double>& x, const std::vector<double>& mu,
                   const std::vector<double>& S, int d) {
  std::vector<int> o;
  for (int j = 0; j < d; ++j)
    if (!std::isnan(x[j])) o.push_back(j);
  const int m = static_cast<int>(o.size());
  std::vector<double> A(m * m), inv(m * m, 0.0);
  for (int a = 0; a < m; ++a) {
    inv[a + a * m] = 1.0;
    for (int b = 0; b < m; ++b) A[a + b * m] = S[o[a] + o[b] * d];
  }
  double det = 1.0;
  for (int p = 0; p < m; ++p) {
    const double pivot = A[p + p * m];
    det *= pivot;
    for (int b = 0; b < m; ++b) A[p + b * m] /= pivot, inv[p + b * m] /= pivot;
    for (int a = 0; a < m; ++a) {
      if (a == p) continue;
      const double f = A[a + p * m];
      for (int b = 0; b < m; ++b)
        A[a + b * m] -= f * A[p + b * m], inv[a + b * m] -= f * inv[p + b * m];
    }
  }
  double quad = 0.0;
  for (int a = 0; a < m; ++a)
    for (int b = 0; b < m; ++b)
      quad += (x[o[a]] - mu[o[a]]) * inv[a + b * m] * (x[o[b]] - mu[o[b]]);
  return -0.5 * quad - 0.5 * std::log(det) - 0.5 * m * std::log(2.0 * 3.141592653589793);
}

TEST(FullGaussianModels, LogDensitiesAreTheObservedSubVectorsLaw) {
  const double nan = std::nan("");
  const std::vector<std::vector<double>> rows = {{1.0, 2.0, 3.0}, {0.5, nan, 2.0}, {nan, nan, 4.0},
                                                 {2.0, 1.0, nan}, {1.5, 2.5, 2.5}, {3.0, 0.0, 1.0}};
  Fitted<Gaussian_Ck<Array2D<double>>> f(2, table(rows));
  const std::vector<std::vector<double>> mu = {{1.0, 1.5, 2.5}, {2.0, 1.0, 1.0}};
  const std::vector<std::vector<double>> S = {{2.0, 0.6, -0.3, 0.6, 1.0, 0.2, -0.3, 0.2, 0.5},
                                              {1.0, -0.4, 0.0, -0.4, 0.8, 0.1, 0.0, 0.1, 1.5}};
  for (int k = 1; k <= 2; ++k) {
    auto& P = f.model.parameters(k);
    for (int j = 1; j <= 3; ++j) P.mean_.elt(j) = mu[k - 1][j - 1];
    P.cov_ = S[k - 1];
    P.factor();
  }
  std::vector<double> block(2 * 6);
  f.model.lnComponentProbabilities(1, 6, block.data(), 6);
  for (int k = 1; k <= 2; ++k)
    for (int i = 1; i <= 6; ++i) {
      const double hand = handDensity(rows[i - 1], mu[k - 1], S[k - 1], 3);
      EXPECT_NEAR(block[(k - 1) * 6 + (i - 1)], hand, 1e-12) << i << " " << k;
      EXPECT_TRUE(sameBits(f.model.lnComponentProbability(i, k), block[(k - 1) * 6 + (i - 1)]));
      EXPECT_NEAR(f.model.lawLnComponentProbability(i, k), hand, 1e-12);
    }
  // A covariance that is not positive definite: density 0.
  f.model.parameters(2).cov_ = {1.0, 2.0, 0.0, 2.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  f.model.parameters(2).factor();
  EXPECT_EQ(f.model.lnComponentProbability(1, 2), -INFINITY);
}

// One cluster, unobserved cells: the M-step is one step of EM for the
// multivariate normal with missing values, written out here with explicit
// inverses: x_M := mu_M + S_MO S_OO^{-1} (x_O - mu_O), C := S_MM - S_MO
// S_OO^{-1} S_OM, mu' = mean of the filled rows, S' = mean of (x - mu')(x -
// mu')' + C.
TEST(FullGaussianModels, MissingCellsFollowLittleAndRubin) {
  const double nan = std::nan("");
  const std::vector<std::vector<double>> rows = {{1.0, 2.0}, {0.5, nan}, {nan, 4.0}, {2.0, 1.0},
                                                 {1.5, 2.5}, {3.0, 0.0}, {nan, 1.0}};
  Fitted<Gaussian_Ck<Array2D<double>>> f(1, table(rows));
  const double m1 = 1.2, m2 = 1.8, s11 = 1.5, s12 = -0.6, s22 = 2.0;
  f.model.parameters(1).mean_.elt(1) = m1;
  f.model.parameters(1).mean_.elt(2) = m2;
  f.model.parameters(1).cov_ = {s11, s12, s12, s22};
  f.model.parameters(1).factor();
  f.tik = 1.0;
  std::vector<double> a(7), b(7), c11(7, 0.0), c22(7, 0.0);
  for (int i = 0; i < 7; ++i) {
    a[i] = rows[i][0];
    b[i] = rows[i][1];
    if (std::isnan(a[i])) {
      a[i] = m1 + s12 / s22 * (b[i] - m2);
      c11[i] = s11 - s12 * s12 / s22;
    }
    if (std::isnan(b[i])) {
      b[i] = m2 + s12 / s11 * (a[i] - m1);
      c22[i] = s22 - s12 * s12 / s11;
    }
  }
  double ma = 0.0, mb = 0.0;
  for (int i = 0; i < 7; ++i) ma += a[i] / 7, mb += b[i] / 7;
  double saa = 0.0, sab = 0.0, sbb = 0.0;
  for (int i = 0; i < 7; ++i) {
    saa += ((a[i] - ma) * (a[i] - ma) + c11[i]) / 7;
    sab += (a[i] - ma) * (b[i] - mb) / 7;
    sbb += ((b[i] - mb) * (b[i] - mb) + c22[i]) / 7;
  }
  // The imputed values the bridge reports are the same conditional means.
  EXPECT_NEAR(f.model.conditionalMean(3, 1, 1), a[2], 1e-14);
  EXPECT_NEAR(f.model.conditionalMean(2, 1, 2), b[1], 1e-14);
  EXPECT_EQ(f.model.conditionalMean(1, 1, 2), 2.0);
  // The law of a cell given the row's other cells (the sampling policy's
  // draws): the same formulas with the other cell observed.
  double sd = 0.0;
  EXPECT_NEAR(f.model.conditionalOnOthers(1, 1, 2, &sd), m2 + s12 / s11 * (1.0 - m1), 1e-14);
  EXPECT_NEAR(sd, std::sqrt(s22 - s12 * s12 / s11), 1e-14);
  EXPECT_NEAR(f.model.conditionalOnOthers(4, 1, 1), m1 + s12 / s22 * (1.0 - m2), 1e-14);
  f.model.mStep();
  const auto& P = f.model.parameters(1);
  EXPECT_NEAR(P.mean_.elt(1), ma, 1e-14);
  EXPECT_NEAR(P.mean_.elt(2), mb, 1e-14);
  EXPECT_NEAR(P.cov_[0], saa, 1e-14);
  EXPECT_NEAR(P.cov_[1], sab, 1e-14);
  EXPECT_NEAR(P.cov_[2], sab, 1e-14);
  EXPECT_NEAR(P.cov_[3], sbb, 1e-14);
}

// Rows over several blocks with unobserved cells: the M-step and the
// log-densities have the same bits on one thread and on four.
TEST(FullGaussianModels, ThreadCountsGiveTheSameBits) {
  RandomGenerator generator(static_cast<std::uint32_t>(35));
  const int n = 3 * Parallel::kBlockRows + 17;
  std::vector<std::vector<double>> rows(n, std::vector<double>(4));
  std::vector<std::vector<double>> w(3, std::vector<double>(n));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < 4; ++j) rows[i][j] = generator.normal(0.0, 1.0) + (i % 3) * (j + 1);
    rows[i][1] += 0.7 * rows[i][0];
    if (i % 97 == 5) rows[i][i % 4] = std::nan("");
    double total = 0.0;
    for (int k = 0; k < 3; ++k) total += (w[k][i] = generator.uniformOpen());
    for (int k = 0; k < 3; ++k) w[k][i] /= total;
  }
  std::vector<std::vector<double>> results;
  for (const int nbThread : {1, 4}) {
    Parallel::ThreadScope threads(nbThread);
    Fitted<Gaussian_Ck<Array2D<double>>> f(3, table(rows));
    f.model.setPrior(defaultPrior());
    for (int k = 1; k <= 3; ++k) f.setWeights(k, w[k - 1]);
    f.model.mStep();
    f.model.mStep();  // the second from the first's parameters: the fills change
    std::vector<double> out(3 * static_cast<std::size_t>(n));
    f.model.lnComponentProbabilities(1, n, out.data(), n);
    for (int k = 1; k <= 3; ++k)
      out.insert(out.end(), f.model.parameters(k).cov_.begin(), f.model.parameters(k).cov_.end());
    results.push_back(out);
  }
  ASSERT_EQ(results[0].size(), results[1].size());
  for (std::size_t o = 0; o < results[0].size(); ++o)
    ASSERT_TRUE(sameBits(results[0][o], results[1][o])) << o;
}

// Two clusters in three variables, one of two rows: without prior its
// covariance is singular and the M-step fails; under the prior it is
// positive definite.
TEST(FullGaussianModels, ThePriorKeepsASmallClusterRegular) {
  const std::vector<std::vector<double>> rows = {{0.0, 0.1, 0.3}, {1.0, 0.9, 1.2}, {0.3, 0.2, 0.1},
                                                 {5.0, 5.5, 6.0}, {6.0, 6.1, 5.2}, {0.5, 0.8, 0.2},
                                                 {0.9, 0.1, 0.6}};
  for (const bool withPrior : {false, true}) {
    Fitted<Gaussian_Ck<Array2D<double>>> f(2, table(rows));
    if (withPrior) f.model.setPrior(defaultPrior());
    f.setPartition({1, 1, 1, 2, 2, 1, 1});
    if (!withPrior) {
      EXPECT_THROW(f.model.mStep(), Clust::exceptions);
      continue;
    }
    f.model.mStep();
    EXPECT_TRUE(f.model.parameters(2).factored_);
    EXPECT_TRUE(std::isfinite(f.model.lnPrior()));
  }
}

TEST(FullGaussianModels, FreeParametersAndExportedTables) {
  const std::vector<std::vector<double>> rows = {
      {0.0, 0.1, 0.3}, {1.0, 0.9, 1.2}, {0.3, 0.2, 0.1}, {5.0, 5.5, 6.0}};
  Fitted<Gaussian_Ck<Array2D<double>>> vvv(2, table(rows));
  Fitted<Gaussian_C<Array2D<double>>> eee(2, table(rows));
  EXPECT_EQ(vvv.model.nbFreeParameter(), 2 * 3 + 2 * 6);
  EXPECT_EQ(eee.model.nbFreeParameter(), 2 * 3 + 6);
  vvv.model.parameters(2).cov_ = {2.0, 0.5, 0.1, 0.5, 1.0, -0.2, 0.1, -0.2, 3.0};
  vvv.model.parameters(2).factor();
  Array2D<double> first, second;
  vvv.model.exportParameters(first, second);
  EXPECT_EQ(second.sizeRows(), 2);
  EXPECT_EQ(second.sizeCols(), 9);
  EXPECT_EQ(second.elt(2, 6), -0.2);
  Fitted<Gaussian_Ck<Array2D<double>>> copy(2, table(rows));
  copy.model.importParameters(first, second);
  for (int i = 1; i <= 4; ++i)
    EXPECT_TRUE(
        sameBits(copy.model.lnComponentProbability(i, 2), vvv.model.lnComponentProbability(i, 2)));
}

}  // namespace
