/* Parameter record, component and estimation functions of the
 * full-covariance Gaussian models: Gaussian_Ck (a mean vector mu_k and a
 * covariance matrix Sigma_k per cluster, mclust's VVV) and Gaussian_C (one
 * covariance Sigma shared by the clusters, mclust's EEE). The record of each
 * cluster holds its mean, its covariance (d x d, column major) and that
 * covariance's Cholesky factor; under Gaussian_C every record holds the same
 * matrix.
 *
 * M-step, weights t_ik, for rows whose cells are all observed:
 *   n_k = sum_i t_ik, mu_k = sum_i t_ik x_i / n_k,
 *   W_k = sum_i t_ik (x_i - mu_k)(x_i - mu_k)',
 *   Gaussian_Ck: Sigma_k = W_k / n_k;  Gaussian_C: Sigma = sum_k W_k / n.
 * A row with unobserved (NaN) cells takes, under cluster k, the conditional
 * means of its missing cells given its observed ones in place of them, and
 * adds t_ik times their conditional covariance to W_k, both under the
 * parameters before the step (EM for the multivariate normal with missing
 * values, Little and Rubin 2002): the M-step of the marginal likelihood of
 * the observed cells.
 *
 * Under a prior (aids.p_prior) the M-step gives the MAP estimate under the
 * conjugate normal-inverse-Wishart prior of Fraley and Raftery (2007):
 * mu_k | Sigma_k ~ N(m, Sigma_k / kappa), Sigma_k ~ inverse-Wishart(nu,
 * Lambda), with m the pooled means of the columns, kappa = prior.shrinkage,
 * nu = prior.dof + d - 1 (d + 2 with the default dof of 3: the weakest
 * proper inverse-Wishart, mclust's default) and Lambda = prior.scale V /
 * K^(2/d), V the pooled (biased) covariance of the columns (pairwise over
 * the observed cells; its diagonal alone when that is not positive
 * definite, or nearly singular):
 *   mu_k = (sum_i t_ik x_i + kappa m) / (n_k + kappa),
 *   Gaussian_Ck: Sigma_k = (Lambda + kappa (mu_k - m)(mu_k - m)' + W_k) / (n_k + nu + d + 2),
 *   Gaussian_C:  Sigma = (Lambda + sum_k [kappa (mu_k - m)(mu_k - m)' + W_k]) / (n + nu + d + K +
 * 1), W_k taken about the MAP means. A cluster then never gets a singular covariance. Without a
 * prior a covariance that is not positive definite (fewer rows than variables in a cluster,
 * collinear columns) throws Clust::mStepFail, and so does an empty cluster.
 *
 * The sums run over the fixed row blocks of sdk/RowBlocks.h, each block into
 * partial sums of its own, added in block order (the bits do not depend on
 * the number of threads), then across processes (sdk/Reduction.h): one
 * reduction for the weights and sums, one for the cross-products. The
 * cross-products take a second pass over the data, about the new means, so
 * that data far from 0 lose no digits.
 */
#ifndef ORB_MODELS_FULLGAUSSIANMODELIMPL_H
#define ORB_MODELS_FULLGAUSSIANMODELIMPL_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "FullGaussianAlgebra.h"
#include "GaussianUtil.h"
#include "IMixtureComponent.h"
#include "MixtureModelImpl.h"
#include "PriorStatistics.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"
#include "sdk/Reduction.h"
#include "sdk/RowBlocks.h"

namespace ORB {

/** Mean, covariance and its Cholesky factor of one cluster of a
 *  full-covariance Gaussian model (Shared: the covariance is the model's,
 *  repeated in every record). */
template <bool Shared>
struct FullGaussianParameters {
  Range range_;
  Array2DPoint<double> mean_;
  /** Sigma, d x d column major, and L with L L' = Sigma (lower). */
  std::vector<double> cov_, chol_;
  /** Whether chol_ is the factor of cov_ (false: cov_ not positive definite). */
  bool factored_ = true;

  int dim() const { return range_.size() > 0 ? range_.size() : 0; }

  /** Columns J with mean 0 and the identity covariance. */
  void resize(Range const& J) {
    range_ = J;
    mean_.resize(J);
    mean_ = 0.0;
    const std::size_t d = static_cast<std::size_t>(dim());
    cov_.assign(d * d, 0.0);
    for (std::size_t j = 0; j < d; ++j) cov_[j + j * d] = 1.0;
    chol_ = cov_;
    factored_ = true;
  }
  /** chol_ from cov_; whether cov_ is positive definite. */
  bool factor() {
    chol_.resize(cov_.size());
    factored_ = hidden::cholesky(cov_.data(), dim(), chol_.data());
    return factored_;
  }
};

/** One cluster: the log-density of a row through the law of its observed
 *  sub-vector, the covariance factored afresh (the reference path; the
 *  model's kernel gives the same values from cached factors). */
template <class Array, class Parameters>
class FullGaussianComponent : public IMixtureComponent<Array, Parameters> {
  using Base = IMixtureComponent<Array, Parameters>;

 public:
  FullGaussianComponent(const Array* p_data, Parameters* p_param) : Base(p_data, p_param) {}
  FullGaussianComponent(const FullGaussianComponent& other) = default;

  FullGaussianComponent* clone() const override { return new FullGaussianComponent(*this); }

  double computeLnLikelihood(const Array2DPoint<double>& rowData) const override {
    const Parameters& P = *this->p_param_;
    const int d = P.dim();
    std::vector<double> x(static_cast<std::size_t>(d)), mu(static_cast<std::size_t>(d));
    for (int j = 0; j < d; ++j) {
      x[j] = rowData.elt(rowData.firstIdxCols() + j);
      mu[j] = P.mean_.elt(P.mean_.firstIdxCols() + j);
    }
    hidden::ObservedScratch scratch;
    scratch.reserve(d);
    return hidden::observedLnDensity(x.data(), 1, mu.data(), P.cov_.data(), d, scratch);
  }
};

namespace hidden {

/** Where the pooled covariance starts in the prior statistics of a
 *  full-covariance model: after the four statistics of every column. */
inline std::size_t pooledCovarianceIndex(int d) { return pooledIndex(d); }

/** The pooled statistics of pooledColumns, then the pooled biased
 *  covariance of the columns (d x d, pairwise over the rows where both cells
 *  are observed, about the columns' pooled means; the rows of every
 *  process). A pooled covariance that is not positive definite (or nearly
 *  singular) is replaced by its diagonal. */
inline std::vector<double> pooledCovariance(const Array2D<double>& data) {
  std::vector<double> stats = pooledColumns(data, false, false);
  const int d = data.sizeCols();
  const std::size_t dd = static_cast<std::size_t>(d > 0 ? d : 0);
  std::vector<double> sums(2 * dd * dd, 0.0);  // cross sums, then pair counts
  for (int l = 0; l < d; ++l)
    for (int j = 0; j < l; ++j) {
      const double mj = stats[pooledIndex(j) + 1], ml = stats[pooledIndex(l) + 1];
      double s = 0.0, c = 0.0;
      for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i) {
        const double a = data.elt(i, data.firstIdxCols() + j),
                     b = data.elt(i, data.firstIdxCols() + l);
        if (!std::isfinite(a) || !std::isfinite(b)) continue;
        s += (a - mj) * (b - ml);
        c += 1.0;
      }
      sums[j + l * dd] = s;
      sums[dd * dd + j + l * dd] = c;
    }
  Reduction::sum(sums.data(), static_cast<int>(sums.size()));
  std::vector<double> V(dd * dd, 0.0);
  for (std::size_t j = 0; j < dd; ++j) V[j + j * dd] = stats[pooledIndex(static_cast<int>(j)) + 2];
  for (std::size_t l = 0; l < dd; ++l)
    for (std::size_t j = 0; j < l; ++j) {
      const double c = sums[dd * dd + j + l * dd];
      V[j + l * dd] = V[l + j * dd] = c > 0.0 ? sums[j + l * dd] / c : 0.0;
    }
  // Not positive definite, or so nearly singular that a pivot has lost all
  // but 5 digits of its variance (collinear columns): the diagonal.
  std::vector<double> L(dd * dd);
  bool regular = cholesky(V.data(), d, L.data());
  for (std::size_t j = 0; regular && j < dd; ++j)
    regular = L[j + j * dd] * L[j + j * dd] > 1e-10 * V[j + j * dd];
  if (!regular) {
    for (std::size_t l = 0; l < dd; ++l)
      for (std::size_t j = 0; j < dd; ++j)
        if (j != l) V[j + l * dd] = 0.0;
  }
  stats.insert(stats.end(), V.begin(), V.end());
  return stats;
}

/** nu of the inverse-Wishart prior of a d x d covariance: dof + d - 1. */
inline double wishartDof(const MixturePrior& prior, int d) { return prior.dof + d - 1.0; }

/** ln Gamma_d(a), the multivariate Gamma function. */
inline double lnMultiGamma(double a, int d) {
  double s = 0.25 * d * (d - 1) * std::log(3.141592653589793);
  for (int j = 1; j <= d; ++j) s += std::lgamma(a + 0.5 * (1 - j));
  return s;
}

/** Per-thread scratch of the M-step's blocks, sized once per thread. */
struct FullGaussianBlockScratch {
  std::vector<double> y, wy, w, fill, condCov;
  std::vector<unsigned char> complete;
  ObservedScratch observed;
  void reserve(int m, int d) {
    const std::size_t md = static_cast<std::size_t>(m) * d;
    if (y.size() < md) y.resize(md);
    if (wy.size() < md) wy.resize(md);
    if (w.size() < static_cast<std::size_t>(m)) w.resize(m);
    if (complete.size() < static_cast<std::size_t>(m)) complete.resize(m);
    if (fill.size() < static_cast<std::size_t>(d)) fill.resize(d);
    if (condCov.size() < static_cast<std::size_t>(d) * d)
      condCov.resize(static_cast<std::size_t>(d) * d);
    observed.reserve(d);
  }
};

inline FullGaussianBlockScratch& fullGaussianScratch() {
  static thread_local FullGaussianBlockScratch scratch;
  return scratch;
}

}  // namespace hidden

template <bool Shared>
struct MixtureModelImpl<Array2D<double>, FullGaussianParameters<Shared>> {
  using Parameters = FullGaussianParameters<Shared>;
  using Component = FullGaussianComponent<Array2D<double>, Parameters>;
  using Components = ComponentTable<Component>;

  /** Means := random data rows; covariance := the diagonal of the columns'
   *  variances over their observed cells. */
  static void randomInit(Components& components) {
    if (components.empty()) return;
    GaussianUtil<Component>::randomMean(components);
    const Array2D<double>& data = *components[components.firstIdx()]->p_data_;
    const std::vector<double> stats = hidden::pooledColumns(data, false, false);
    for (int k = components.firstIdx(); k <= components.lastIdx(); ++k) {
      Parameters& P = *components[k]->p_param_;
      const std::size_t d = static_cast<std::size_t>(P.dim());
      P.cov_.assign(d * d, 0.0);
      for (std::size_t j = 0; j < d; ++j) {
        const double v = stats[hidden::pooledIndex(static_cast<int>(j)) + 2];
        P.cov_[j + j * d] = v > 0.0 ? v : 1.0;
      }
      if (!P.factor()) throw Clust::randomInitFail;
    }
  }

  static void initializeStep(Components& components, const Array2D<double>* p_tik) {
    mStep(components, p_tik, EstimationAids());
  }

  static void mStep(Components& components, const Array2D<double>* p_tik,
                    const EstimationAids& aids = EstimationAids()) {
    if (components.empty()) return;
    const Array2D<double>& data = *components[components.firstIdx()]->p_data_;
    const Array2D<double>& tik = *p_tik;
    if (data.rows() != tik.rows()) {
      throw runtime_error(errorMessage(
          "MixtureModelImpl::mStep", "tik and data have different rows", tik.rows(), data.rows()));
    }
    const int K = tik.sizeCols(), d = data.sizeCols(), n = data.sizeRows();
    const int k0 = tik.firstIdxCols();
    if (K <= 0 || d <= 0) return;
    const std::size_t dd = static_cast<std::size_t>(d) * d;
    const std::size_t packed = static_cast<std::size_t>(d) * (d + 1) / 2;
    // The parameters before the step, flat: the conditional fills of the
    // rows with unobserved cells are taken under them.
    std::vector<double> oldMu(static_cast<std::size_t>(K) * d),
        oldCov(static_cast<std::size_t>(K) * dd);
    for (int k = 0; k < K; ++k) {
      const Parameters& P = *components[k0 + k]->p_param_;
      for (int j = 0; j < d; ++j) oldMu[k * d + j] = P.mean_.elt(P.mean_.firstIdxCols() + j);
      if (P.cov_.size() == dd) std::copy(P.cov_.begin(), P.cov_.end(), oldCov.begin() + k * dd);
    }
    std::vector<const double*> x(static_cast<std::size_t>(d)), t(static_cast<std::size_t>(K));
    if (n > 0) {
      for (int j = 0; j < d; ++j) x[j] = &data.elt(data.firstIdxRows(), data.firstIdxCols() + j);
      for (int k = 0; k < K; ++k) t[k] = &tik.elt(tik.firstIdxRows(), k0 + k);
    }
    const int nbBlock = Parallel::nbBlocks(n);

    // Centred (or raw, centre = null) block values: y(r, j) = xhat - c for
    // the complete rows, 0 for the others, which are handled one by one.
    auto blockValues = [&](hidden::FullGaussianBlockScratch& s, int off, int m,
                           const double* centre) {
      for (int j = 0; j < d; ++j) {
        const double c = centre ? centre[j] : 0.0;
        double* const y = s.y.data() + static_cast<std::size_t>(j) * m;
        const double* const xj = x[j] + off;
        for (int r = 0; r < m; ++r) y[r] = s.complete[r] ? xj[r] - c : 0.0;
      }
    };
    auto markComplete = [&](hidden::FullGaussianBlockScratch& s, int off, int m) {
      int nbIncomplete = 0;
      for (int r = 0; r < m; ++r) s.complete[r] = 1;
      for (int j = 0; j < d; ++j) {
        const double* const xj = x[j] + off;
        for (int r = 0; r < m; ++r) {
          const bool seen = xj[r] == xj[r];
          nbIncomplete += s.complete[r] && !seen;
          s.complete[r] &= static_cast<unsigned char>(seen);
        }
      }
      return nbIncomplete;
    };
    // The row off + r with its unobserved cells filled under cluster k
    // (s.fill), and their conditional covariance (s.condCov) when asked.
    auto fillRow = [&](hidden::FullGaussianBlockScratch& s, int row, int k, bool withCov) {
      double* const xr = s.observed.values.data() + 2 * dd + 2 * static_cast<std::size_t>(d);
      // (the last d values of the observed scratch hold the row)
      for (int j = 0; j < d; ++j) xr[j] = x[j][row];
      hidden::observedLnDensity(xr, 1, oldMu.data() + static_cast<std::size_t>(k) * d,
                                oldCov.data() + static_cast<std::size_t>(k) * dd, d, s.observed,
                                s.fill.data(), withCov ? s.condCov.data() : nullptr);
    };

    // First pass: weights and weighted sums.
    const std::size_t sizeA = static_cast<std::size_t>(K) * (d + 1);
    std::vector<double> partA(sizeA * nbBlock, 0.0);
    Parallel::forBlocks(nbBlock, [&](int b) {
      const int off = Parallel::blockBegin(b), m = Parallel::blockLength(b, n);
      hidden::FullGaussianBlockScratch& s = hidden::fullGaussianScratch();
      s.reserve(m, d);
      const int nbIncomplete = markComplete(s, off, m);
      blockValues(s, off, m, nullptr);
      double* const out = partA.data() + sizeA * b;
      for (int k = 0; k < K; ++k) {
        const double* const tk = t[k] + off;
        double sw = 0.0;
        for (int r = 0; r < m; ++r) sw += s.complete[r] ? tk[r] : 0.0;
        double* const sx = out + static_cast<std::size_t>(k) * (d + 1);
        for (int j = 0; j < d; ++j) {
          const double* const y = s.y.data() + static_cast<std::size_t>(j) * m;
          double acc = 0.0;
          for (int r = 0; r < m; ++r) acc += tk[r] * y[r];
          sx[1 + j] = acc;
        }
        if (nbIncomplete > 0) {
          for (int r = 0; r < m; ++r) {
            if (s.complete[r]) continue;
            fillRow(s, off + r, k, false);
            sw += tk[r];
            for (int j = 0; j < d; ++j) sx[1 + j] += tk[r] * s.fill[j];
          }
        }
        sx[0] = sw;
      }
    });
    std::vector<double> totalA(sizeA, 0.0);
    for (std::size_t o = 0; o < sizeA; ++o) {
      double sum = nbBlock > 0 ? partA[o] : 0.0;
      for (int b = 1; b < nbBlock; ++b) sum += partA[static_cast<std::size_t>(b) * sizeA + o];
      totalA[o] = sum;
    }
    Reduction::sum(totalA.data(), static_cast<int>(sizeA));

    const MixturePrior* const p_prior = aids.p_prior;
    const std::vector<double>* const p_stats = aids.p_priorStats;
    if (p_prior && (!p_stats || p_stats->size() < hidden::pooledCovarianceIndex(d) + dd)) {
      throw runtime_error(
          errorMessage("MixtureModelImpl::mStep", "the prior's statistics are not set"));
    }
    const double kappa = p_prior ? p_prior->shrinkage : 0.0;
    std::vector<double> mu(static_cast<std::size_t>(K) * d), nk(static_cast<std::size_t>(K));
    for (int k = 0; k < K; ++k) {
      const double* const sx = totalA.data() + static_cast<std::size_t>(k) * (d + 1);
      nk[k] = sx[0];
      for (int j = 0; j < d; ++j) {
        mu[k * d + j] =
            p_prior ? (sx[1 + j] + kappa * (*p_stats)[hidden::pooledIndex(j) + 1]) / (sx[0] + kappa)
                    : sx[1 + j] / sx[0];
        if (!std::isfinite(mu[k * d + j])) throw Clust::mStepFail;
      }
    }

    // Second pass: cross-products about the new means, packed (j <= l).
    const std::size_t sizeB = static_cast<std::size_t>(K) * packed;
    std::vector<double> partB(sizeB * nbBlock, 0.0);
    Parallel::forBlocks(nbBlock, [&](int b) {
      const int off = Parallel::blockBegin(b), m = Parallel::blockLength(b, n);
      hidden::FullGaussianBlockScratch& s = hidden::fullGaussianScratch();
      s.reserve(m, d);
      const int nbIncomplete = markComplete(s, off, m);
      double* const out = partB.data() + sizeB * b;
      for (int k = 0; k < K; ++k) {
        const double* const tk = t[k] + off;
        const double* const c = mu.data() + static_cast<std::size_t>(k) * d;
        blockValues(s, off, m, c);
        for (int j = 0; j < d; ++j) {
          const double* const y = s.y.data() + static_cast<std::size_t>(j) * m;
          double* const wy = s.wy.data() + static_cast<std::size_t>(j) * m;
          for (int r = 0; r < m; ++r) wy[r] = tk[r] * y[r];
        }
        double* const W = out + static_cast<std::size_t>(k) * packed;
        std::size_t p = 0;
        for (int l = 0; l < d; ++l) {
          const double* const yl = s.y.data() + static_cast<std::size_t>(l) * m;
          for (int j = 0; j <= l; ++j, ++p) {
            const double* const wyj = s.wy.data() + static_cast<std::size_t>(j) * m;
            double acc = 0.0;
            for (int r = 0; r < m; ++r) acc += wyj[r] * yl[r];
            W[p] = acc;
          }
        }
        if (nbIncomplete > 0) {
          for (int r = 0; r < m; ++r) {
            if (s.complete[r]) continue;
            fillRow(s, off + r, k, true);
            const double w = tk[r];
            std::size_t q = 0;
            for (int l = 0; l < d; ++l)
              for (int j = 0; j <= l; ++j, ++q)
                W[q] += w * ((s.fill[j] - c[j]) * (s.fill[l] - c[l]) +
                             s.condCov[j + static_cast<std::size_t>(l) * d]);
          }
        }
      }
    });
    std::vector<double> totalB(sizeB, 0.0);
    for (std::size_t o = 0; o < sizeB; ++o) {
      double sum = nbBlock > 0 ? partB[o] : 0.0;
      for (int b = 1; b < nbBlock; ++b) sum += partB[static_cast<std::size_t>(b) * sizeB + o];
      totalB[o] = sum;
    }
    Reduction::sum(totalB.data(), static_cast<int>(sizeB));

    // The covariances: W_k unpacked, with the prior's terms.
    std::vector<double> cov(static_cast<std::size_t>(K) * dd, 0.0);
    for (int k = 0; k < K; ++k) {
      double* const S = cov.data() + static_cast<std::size_t>(k) * dd;
      std::size_t p = 0;
      for (int l = 0; l < d; ++l)
        for (int j = 0; j <= l; ++j, ++p)
          S[j + static_cast<std::size_t>(l) * d] = S[l + static_cast<std::size_t>(j) * d] =
              totalB[static_cast<std::size_t>(k) * packed + p];
      if (p_prior) {
        for (int l = 0; l < d; ++l)
          for (int j = 0; j < d; ++j) {
            const double ej = mu[k * d + j] - (*p_stats)[hidden::pooledIndex(j) + 1];
            const double el = mu[k * d + l] - (*p_stats)[hidden::pooledIndex(l) + 1];
            S[j + static_cast<std::size_t>(l) * d] += kappa * ej * el;
          }
      }
    }
    double nbTotal = 0.0;
    for (int k = 0; k < K; ++k) nbTotal += nk[k];
    const double nu = p_prior ? hidden::wishartDof(*p_prior, d) : 0.0;
    std::vector<double> lambda;
    if (p_prior) {
      lambda.assign(p_stats->begin() + hidden::pooledCovarianceIndex(d),
                    p_stats->begin() + hidden::pooledCovarianceIndex(d) + dd);
      const double factor = p_prior->scale / std::pow(static_cast<double>(K), 2.0 / d);
      for (double& v : lambda) v *= factor;
    }
    if (Shared) {
      for (int k = 1; k < K; ++k)
        for (std::size_t o = 0; o < dd; ++o) cov[o] += cov[static_cast<std::size_t>(k) * dd + o];
      const double denominator = p_prior ? nbTotal + nu + d + K + 1.0 : nbTotal;
      for (std::size_t o = 0; o < dd; ++o)
        cov[o] = ((p_prior ? lambda[o] : 0.0) + cov[o]) / denominator;
      for (int k = 1; k < K; ++k) std::copy(cov.begin(), cov.begin() + dd, cov.begin() + k * dd);
    } else {
      for (int k = 0; k < K; ++k) {
        const double denominator = p_prior ? nk[k] + nu + d + 2.0 : nk[k];
        for (std::size_t o = 0; o < dd; ++o) {
          double& v = cov[static_cast<std::size_t>(k) * dd + o];
          v = ((p_prior ? lambda[o] : 0.0) + v) / denominator;
        }
      }
    }
    for (int k = 0; k < K; ++k) {
      Parameters& P = *components[k0 + k]->p_param_;
      hidden::fitColumns(P.mean_, data.cols());
      P.range_ = data.cols();
      for (int j = 0; j < d; ++j) P.mean_.elt(P.mean_.firstIdxCols() + j) = mu[k * d + j];
      P.cov_.assign(cov.begin() + static_cast<std::size_t>(k) * dd,
                    cov.begin() + static_cast<std::size_t>(k + 1) * dd);
      if (!P.factor()) throw Clust::mStepFail;
    }
  }

  static std::vector<double> priorStatistics(const Components& components) {
    if (components.empty()) return std::vector<double>();
    return hidden::pooledCovariance(*components[components.firstIdx()]->p_data_);
  }

  /** ln N(mu_k; m, Sigma_k / kappa) for every k, and ln IW(Sigma_k; nu,
   *  Lambda) for every k (Gaussian_C: once, for the shared Sigma). */
  static double lnPrior(const Components& components, const MixturePrior& prior,
                        const std::vector<double>& stats) {
    if (components.empty()) return 0.0;
    const int K = components.size();
    const int d = components[components.firstIdx()]->p_param_->dim();
    const std::size_t dd = static_cast<std::size_t>(d) * d;
    if (d == 0 || stats.size() < hidden::pooledCovarianceIndex(d) + dd) return 0.0;
    const double nu = hidden::wishartDof(prior, d);
    std::vector<double> lambda(stats.begin() + hidden::pooledCovarianceIndex(d),
                               stats.begin() + hidden::pooledCovarianceIndex(d) + dd);
    const double factor = prior.scale / std::pow(static_cast<double>(K), 2.0 / d);
    for (double& v : lambda) v *= factor;
    std::vector<double> L(dd), U(dd), e(static_cast<std::size_t>(d));
    if (!hidden::cholesky(lambda.data(), d, L.data()))
      return std::numeric_limits<double>::quiet_NaN();
    const double lnDetLambda = 2.0 * hidden::halfLnDet(L.data(), d);
    const double lnWishartConstant =
        0.5 * nu * lnDetLambda - 0.5 * nu * d * std::log(2.0) - hidden::lnMultiGamma(0.5 * nu, d);
    double value = 0.0;
    for (int k = components.firstIdx(); k <= components.lastIdx(); ++k) {
      const Parameters& P = *components[k]->p_param_;
      if (!P.factored_) return -std::numeric_limits<double>::infinity();
      hidden::invertLower(P.chol_.data(), d, U.data());
      const double lnDet = 2.0 * hidden::halfLnDet(P.chol_.data(), d);
      // kappa (mu - m)' Sigma^{-1} (mu - m) = kappa |U (mu - m)|^2.
      double quad = 0.0;
      for (int j = 0; j < d; ++j) {
        double z = 0.0;
        for (int l = 0; l <= j; ++l)
          z += U[j + static_cast<std::size_t>(l) * d] *
               (P.mean_.elt(P.mean_.firstIdxCols() + l) - stats[hidden::pooledIndex(l) + 1]);
        quad += z * z;
      }
      value += 0.5 * d * std::log(prior.shrinkage) - d * hidden::kLnSqrt2Pi - 0.5 * lnDet -
               0.5 * prior.shrinkage * quad;
      if (Shared && k != components.firstIdx()) continue;
      // tr(Lambda Sigma^{-1}) = sum_jl Lambda_jl (U'U)_lj.
      double trace = 0.0;
      for (int l = 0; l < d; ++l)
        for (int j = 0; j < d; ++j) {
          double inv = 0.0;
          for (int a = std::max(j, l); a < d; ++a)
            inv += U[a + static_cast<std::size_t>(l) * d] * U[a + static_cast<std::size_t>(j) * d];
          trace += lambda[j + static_cast<std::size_t>(l) * d] * inv;
        }
      value += lnWishartConstant - 0.5 * (nu + d + 1.0) * lnDet - 0.5 * trace;
    }
    return value;
  }
};

}  // namespace ORB

#endif  // ORB_MODELS_FULLGAUSSIANMODELIMPL_H
