// The MAP M-steps under the conjugate prior: each family's estimate against
// the closed form written out here, a cluster of tied values or without
// weight kept finite, and EM climbing the penalised log-likelihood
// monotonically on every family.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ModelTestHelpers.h"
#include "models/GammaShapeFunctions.h"
#include "statistics/RootFinding.h"

namespace {

using namespace ORB;
using ORB::test::column;
using ORB::test::Fitted;
using ORB::test::table;

MixturePrior defaultPrior() {
  MixturePrior prior;
  prior.active = true;
  return prior;
}

// Mean and biased variance of the finite cells of a column.
void pooled(const std::vector<double>& x, double& m, double& v) {
  m = 0.0;
  for (double a : x) m += a;
  m /= x.size();
  v = 0.0;
  for (double a : x) v += (a - m) * (a - m);
  v /= x.size();
}

const std::vector<double> kX = {0.3, 1.2, 1.2, 1.2, 2.5, 3.1, 4.0, 4.0, 6.2, 7.5};
const std::vector<double> kW1 = {1.0, 0.9, 0.8, 0.9, 0.6, 0.5, 0.2, 0.1, 0.0, 0.1};

std::vector<double> complement(const std::vector<double>& w) {
  std::vector<double> c;
  for (double a : w) c.push_back(1.0 - a);
  return c;
}

TEST(MapMStep, GaussianSjkIsFraleyAndRafteryClosedForm) {
  Fitted<Gaussian_sjk<Array2D<double>>> f(2, column(kX));
  f.model.setPrior(defaultPrior());
  f.setWeights(1, kW1);
  f.setWeights(2, complement(kW1));
  f.model.mStep();
  double m, v;
  pooled(kX, m, v);
  const double kappa = 0.01, nu = 3.0, zeta2 = v / 4.0;  // scale 1, K = 2
  for (int k = 1; k <= 2; ++k) {
    const std::vector<double> w = k == 1 ? kW1 : complement(kW1);
    double sw = 0.0, sx = 0.0;
    for (std::size_t i = 0; i < kX.size(); ++i) sw += w[i], sx += w[i] * kX[i];
    const double mu = (sx + kappa * m) / (sw + kappa);
    const double xbar = sx / sw;
    double W = 0.0;
    for (std::size_t i = 0; i < kX.size(); ++i) W += w[i] * (kX[i] - xbar) * (kX[i] - xbar);
    // Fraley and Raftery (2007), one variable, unequal variances.
    const double sigma2 =
        (zeta2 + kappa * sw / (sw + kappa) * (xbar - m) * (xbar - m) + W) / (sw + nu + 3.0);
    EXPECT_NEAR(f.model.parameters(k).mean_.elt(1), mu, 1e-13) << k;
    EXPECT_NEAR(f.model.parameters(k).sigma_.elt(1), std::sqrt(sigma2), 1e-13) << k;
  }
}

TEST(MapMStep, GaussianPriorFollowsTheVariablesOfTheDataSet) {
  // Three variables: nu = 3 for each variance, zeta^2 = v / K^(2/3).
  std::vector<std::vector<double>> rows;
  for (std::size_t i = 0; i < kX.size(); ++i)
    rows.push_back({kX[i], 2.0 * kX[i] + 1.0, kX[i] * kX[i]});
  Fitted<Gaussian_sjk<Array2D<double>>> f(2, table(rows));
  f.model.setPrior(defaultPrior());
  f.setPartition({1, 1, 1, 1, 1, 2, 2, 2, 2, 2});
  f.model.mStep();
  for (int j = 1; j <= 3; ++j) {
    std::vector<double> x;
    for (const auto& r : rows) x.push_back(r[j - 1]);
    double m, v;
    pooled(x, m, v);
    double xbar = 0.0, W = 0.0;
    for (int i = 0; i < 5; ++i) xbar += x[i] / 5;
    for (int i = 0; i < 5; ++i) W += (x[i] - xbar) * (x[i] - xbar);
    const double kappa = 0.01, nu = 3.0, zeta2 = v / std::pow(2.0, 2.0 / 3.0);
    const double sigma2 =
        (zeta2 + kappa * 5 / (5 + kappa) * (xbar - m) * (xbar - m) + W) / (5 + nu + 3.0);
    EXPECT_NEAR(f.model.parameters(1).sigma_.elt(j), std::sqrt(sigma2), 1e-12) << j;
  }
}

TEST(MapMStep, GaussianSharedSigmaClosedForm) {
  Fitted<Gaussian_s<Array2D<double>>> f(2, column(kX));
  f.model.setPrior(defaultPrior());
  f.setWeights(1, kW1);
  f.setWeights(2, complement(kW1));
  f.model.mStep();
  double m, v;
  pooled(kX, m, v);
  const double kappa = 0.01, nu = 3.0, zeta2 = v / 4.0;
  double B = zeta2, cells = static_cast<double>(kX.size()) + 2 * 1 + nu + 2.0;
  for (int k = 1; k <= 2; ++k) {
    const std::vector<double> w = k == 1 ? kW1 : complement(kW1);
    double sw = 0.0, sx = 0.0;
    for (std::size_t i = 0; i < kX.size(); ++i) sw += w[i], sx += w[i] * kX[i];
    const double mu = (sx + kappa * m) / (sw + kappa);
    EXPECT_NEAR(f.model.parameters(k).mean_.elt(1), mu, 1e-13);
    for (std::size_t i = 0; i < kX.size(); ++i) B += w[i] * (kX[i] - mu) * (kX[i] - mu);
    B += kappa * (mu - m) * (mu - m);
  }
  EXPECT_NEAR(*f.model.parameters(1).p_sigma_, std::sqrt(B / cells), 1e-13);
}

TEST(MapMStep, GammaSolvesTheLikelihoodEquationOnDataAndPseudoRows) {
  Fitted<Gamma_ajk_bjk<Array2D<double>>> f(2, column(kX));
  MixturePrior prior = defaultPrior();
  prior.rows = 1.0;  // n0 = 1/2 per cluster: large enough to show
  f.model.setPrior(prior);
  f.setWeights(1, kW1);
  f.setWeights(2, complement(kW1));
  f.model.mStep();
  double mP = 0.0, lP = 0.0;
  for (double a : kX) mP += a / kX.size(), lP += std::log(a) / kX.size();
  const double n0 = 0.5;
  for (int k = 1; k <= 2; ++k) {
    const std::vector<double> w = k == 1 ? kW1 : complement(kW1);
    double N = n0, sx = n0 * mP, sl = n0 * lP;
    for (std::size_t i = 0; i < kX.size(); ++i)
      N += w[i], sx += w[i] * kX[i], sl += w[i] * std::log(kX[i]);
    const double a = f.model.parameters(k).shape_.elt(1), b = f.model.parameters(k).scale_.elt(1);
    // The stationary point of the posterior: ln a - psi(a) = ln M - L, b = M / a.
    EXPECT_NEAR(hidden::lnMinusPsi(a), std::log(sx / N) - sl / N, 1e-10) << k;
    EXPECT_NEAR(b, sx / N / a, 1e-12 * b) << k;
  }
}

TEST(MapMStep, PoissonAndCategoricalAddPooledPseudoRows) {
  const std::vector<double> counts = {0, 0, 1, 0, 3, 5, 4, 6, 2, 7};
  Fitted<Poisson_ljk<Array2D<double>>> p(2, column(counts));
  MixturePrior prior = defaultPrior();
  prior.rows = 1.0;
  p.model.setPrior(prior);
  p.setWeights(1, kW1);
  p.setWeights(2, complement(kW1));
  p.model.mStep();
  double mP = 0.0;
  for (double a : counts) mP += a / counts.size();
  for (int k = 1; k <= 2; ++k) {
    const std::vector<double> w = k == 1 ? kW1 : complement(kW1);
    double sw = 0.0, sx = 0.0;
    for (std::size_t i = 0; i < counts.size(); ++i) sw += w[i], sx += w[i] * counts[i];
    EXPECT_NEAR(p.model.parameters(k).lambda_.elt(1), (sx + 0.5 * mP) / (sw + 0.5), 1e-14);
  }

  // Level 3 only in rows of cluster 2: under the prior cluster 1 keeps it.
  const std::vector<double> levels = {1, 1, 2, 1, 2, 2, 3, 3, 3, 3};
  Fitted<Categorical_pjk<Array2D<double>>> c(2, column(levels));
  c.model.setPrior(prior);
  c.setPartition({1, 1, 1, 1, 1, 1, 2, 2, 2, 2});
  c.model.mStep();
  const double f[3] = {0.3, 0.3, 0.4}, n0 = 0.5;
  const double count1[3] = {3, 3, 0}, count2[3] = {0, 0, 4};
  for (int l = 1; l <= 3; ++l) {
    EXPECT_NEAR(c.model.probability(1, 1, l), (count1[l - 1] + n0 * f[l - 1]) / (6 + n0), 1e-15);
    EXPECT_NEAR(c.model.probability(2, 1, l), (count2[l - 1] + n0 * f[l - 1]) / (4 + n0), 1e-15);
  }
  EXPECT_GT(c.model.probability(1, 1, 3), 0.0);
}

TEST(MapMStep, ClustersOfOneValueOrNoWeightStayFinite) {
  // Without the prior a cluster on tied values has sigma 0 (Gaussian) or
  // throws (Gamma: no spread); an empty one throws. Under it they are finite.
  const std::vector<double> x = {2.0, 2.0, 2.0, 2.0, 1.0, 5.0, 7.0, 3.0};
  const std::vector<int> tied = {1, 1, 1, 1, 2, 2, 2, 2};
  Fitted<Gaussian_sjk<Array2D<double>>> g(3, column(x));
  g.model.setPrior(defaultPrior());
  g.setPartition(tied);  // cluster 3 has no row
  g.model.mStep();
  for (int k = 1; k <= 3; ++k) {
    EXPECT_GT(g.model.parameters(k).sigma_.elt(1), 0.0) << k;
    EXPECT_TRUE(std::isfinite(g.model.parameters(k).mean_.elt(1))) << k;
  }
  Fitted<Gamma_ajk_bjk<Array2D<double>>> a(3, column(x));
  a.model.setPrior(defaultPrior());
  a.setPartition(tied);
  ASSERT_NO_THROW(a.model.mStep());
  for (int k = 1; k <= 3; ++k) {
    EXPECT_TRUE(std::isfinite(a.model.parameters(k).shape_.elt(1))) << k;
    EXPECT_GT(a.model.parameters(k).scale_.elt(1), 0.0) << k;
  }
  Fitted<Gamma_ajk_bjk<Array2D<double>>> plain(3, column(x));
  plain.setPartition(tied);
  EXPECT_ANY_THROW(plain.model.mStep());
}

// EM on a two-cluster sample: proportions, MAP M-step, E-step; the
// log-likelihood plus the log prior never decreases.
template <class Model>
void expectMonotone(const std::string& name, const Array2D<double>& data) {
  const int K = 3;
  Fitted<Model> f(K, data);
  f.model.setPrior(defaultPrior());
  const int n = data.sizeRows();
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= K; ++k) f.tik.elt(i, k) = (i + k) % K == 0 ? 0.8 : 0.1;
  double previous = -INFINITY;
  for (int iter = 0; iter < 60; ++iter) {
    for (int k = 1; k <= K; ++k) {
      double s = 0.0;
      for (int i = 1; i <= n; ++i) s += f.tik.elt(i, k);
      f.pk.elt(k) = s / n;
    }
    f.model.mStep();
    double lnL = 0.0;
    for (int i = 1; i <= n; ++i) {
      double top = -INFINITY;
      std::vector<double> ln(K);
      for (int k = 1; k <= K; ++k) {
        ln[k - 1] = std::log(f.pk.elt(k)) + f.model.lnComponentProbability(i, k);
        top = std::max(top, ln[k - 1]);
      }
      double sum = 0.0;
      for (int k = 1; k <= K; ++k) sum += std::exp(ln[k - 1] - top);
      for (int k = 1; k <= K; ++k) f.tik.elt(i, k) = std::exp(ln[k - 1] - top) / sum;
      lnL += top + std::log(sum);
    }
    const double objective = lnL + f.model.lnPrior();
    ASSERT_TRUE(std::isfinite(objective)) << name << " iteration " << iter;
    // 1e-9 relative: the Gamma shapes come from a root search.
    EXPECT_GE(objective, previous - 1e-9 * std::abs(objective)) << name << " iteration " << iter;
    previous = objective;
  }
}

TEST(MapMStep, EmClimbsThePenalisedLikelihoodOnEveryFamily) {
  std::vector<std::vector<double>> reals, counts, levels;
  for (int i = 0; i < 60; ++i) {
    const bool second = i % 2 == 1;
    const double u = std::fmod(0.618034 * i, 1.0);
    reals.push_back({(second ? 6.0 : 2.0) + 2.0 * u, 1.0 + (second ? 0.5 : 3.0) * u});
    counts.push_back({std::floor((second ? 8.0 : 1.0) * 2.0 * u), std::floor(4.0 * u)});
    levels.push_back({second ? 1.0 + (u > 0.8) : 2.0 + (u > 0.3), 1.0 + (u > 0.5)});
  }
  expectMonotone<Gaussian_sjk<Array2D<double>>>("Gaussian_sjk", table(reals));
  expectMonotone<Gaussian_s<Array2D<double>>>("Gaussian_s", table(reals));
  expectMonotone<Gamma_ajk_bjk<Array2D<double>>>("Gamma_ajk_bjk", table(reals));
  expectMonotone<Gamma_ajk_bj<Array2D<double>>>("Gamma_ajk_bj", table(reals));
  expectMonotone<Poisson_ljk<Array2D<double>>>("Poisson_ljk", table(counts));
  expectMonotone<Categorical_pjk<Array2D<double>>>("Categorical_pjk", table(levels));
}

}  // namespace
