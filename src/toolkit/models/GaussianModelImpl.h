/* Estimation functions of the diagonal Gaussian models (the
 * MixtureModelImpl specialisations for Gaussian_sjk_Parameters and
 * Gaussian_s_Parameters).
 *
 * Gaussian_sjk, per cluster k and variable j, weights t_ik:
 *   randomInit      means := random data rows, sigma := 1;
 *   initializeStep  robust means, then sigma = sqrt of the robust biased
 *                   variance about them (Stat::varianceWithFixedMeanSafe);
 *                   over rows spread across processes, the M-step over the
 *                   observed cells, its sums added across them (the same
 *                   estimates up to rounding: hidden::spreadInitializeStep);
 *   mStep           mu = S / S_w, then with S_1 = sum t (x - mu) and
 *                   S_2 = sum t (x - mu)^2, sigma^2 = (S_2 - S_1^2 / S_w) / S_w
 *                   (0 when S_w = 0; NaN without rows).
 * A non-finite mean or standard deviation throws Clust::mStepFail. A cluster
 * without weight gets mean 0 and standard deviation 0.
 *
 * Gaussian_s: the same means, and one standard deviation for all clusters
 * and variables, sigma^2 = W / (n d) with W = sum_k sum_j sum_i t_ik
 * (x_ij - mu_kj)^2 (each (k, j) sum over the rows, then added in k, j order;
 * initializeStep replaces non-finite x by 0). With unobserved (NaN) cells,
 * W runs over the observed cells and n d becomes their number. W not positive or NaN throws
 * Clust::estimationFail and sigma keeps its value.
 *
 * Under a prior (aids.p_prior, clustering/MixturePrior.h; m_j and v_j the
 * pooled mean and variance of column j, kappa the shrinkage, nu = dof the
 * degrees of freedom of each variance's prior and, for a data set of d
 * variables, the scale zeta_j^2 = scale v_j / K^(2 / d), mclust's
 * var / G^(2 / d)) the
 * M-steps give the MAP estimate of Fraley and Raftery (2007), per variable:
 *   mu_kj      = (S_kj + kappa m_j) / (S_w + kappa);
 *   Gaussian_sjk: sigma_kj^2 = (zeta_j^2 + kappa (mu_kj - m_j)^2 + S_2) / (S_w + nu + 3),
 *                 S_2 the weighted squared deviations about mu_kj;
 *   Gaussian_s:   sigma^2 = (zeta^2 + sum_kj [kappa (mu_kj - m_j)^2 + S_2,kj])
 *                           / (nd + K d + nu + 2), zeta^2 = scale mean_j(v_j) / K^(2/d).
 * A cluster without weight then gets the prior's mode, finite. lnPrior is
 * the log of the normal-inverse-Gamma density, normalised, of every (k, j)
 * (Gaussian_s: the mean terms for every (k, j), the variance term once).
 *
 * The M-steps sum all clusters in one pass per data column for the means
 * and one for the deviations (ColumnSums), each sum in four lanes of rows.
 */
#ifndef ORB_MODELS_GAUSSIANMODELIMPL_H
#define ORB_MODELS_GAUSSIANMODELIMPL_H

#include <cmath>
#include <limits>
#include <vector>

#include "DiagGaussianComponent.h"
#include "GaussianUtil.h"
#include "MixtureModelImpl.h"
#include "PriorStatistics.h"
#include "sdk/Reduction.h"

namespace ORB {

namespace hidden {
/** The current means of tik's clusters, cluster-major over the data columns. */
template <class Components>
std::vector<double> gatherMeans(const Components& components, const ColumnSums& sums,
                                const Array2D<double>& data) {
  std::vector<double> centre(static_cast<std::size_t>(sums.nbCluster()) * sums.nbColumn());
  for (int k = sums.firstCluster(); k < sums.firstCluster() + sums.nbCluster(); ++k)
    for (int j = data.firstIdxCols(); j <= data.lastIdxCols(); ++j)
      centre[sums.index(k, j)] = components[k]->p_param_->mean_.elt(j);
  return centre;
}

/** The number of NaN cells (unobserved) of the columns flagged in
 *  incomplete (entry j - first column; null: none). */
inline double nbUnobserved(const Array2D<double>& data, const unsigned char* incomplete) {
  double count = 0.0;
  if (!incomplete || data.sizeRows() <= 0) return count;
  for (int j = data.firstIdxCols(); j <= data.lastIdxCols(); ++j) {
    if (!incomplete[j - data.firstIdxCols()]) continue;
    const double* const x = &data.elt(data.firstIdxRows(), j);
    int n = 0;
    for (int r = 0; r < data.sizeRows(); ++r) n += x[r] != x[r];
    count += n;
  }
  return count;
}

/** Gaussian_s: W over the robust values (a NaN cell is unobserved and left
 *  out, another non-finite x is replaced by 0); nbNaN counts the NaN cells. */
template <class Components>
double robustSquaredDeviations(const Components& components, const Array2D<double>& tik,
                               const Array2D<double>& data, double& nbNaN) {
  nbNaN = 0.0;
  for (int j = data.firstIdxCols(); j <= data.lastIdxCols(); ++j)
    for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i)
      nbNaN += std::isnan(data.elt(i, j));
  double W = 0.0;
  for (int k = tik.firstIdxCols(); k <= tik.lastIdxCols(); ++k) {
    const Array2DPoint<double>& mean = components[k]->p_param_->mean_;
    for (int j = data.firstIdxCols(); j <= data.lastIdxCols(); ++j) {
      const double mu = mean.elt(j);
      double s = 0.0;
      for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i) {
        if (std::isnan(data.elt(i, j))) continue;
        const double x = std::isfinite(data.elt(i, j)) ? data.elt(i, j) : 0.0;
        const double e = x - mu;
        s += tik.elt(i, k) * e * e;
      }
      W += s;
    }
  }
  return W;
}
/** The MAP means (S + kappa m) / (S_w + kappa) in place of the plain ones
 *  (the sums sw and sx made by updateMean). */
template <class Components>
void shrinkMeans(Components& components, const ColumnSums& sums, const MixturePrior& prior,
                 const std::vector<double>& stats, const Array2D<double>& data) {
  if (sums.nbRow() <= 0) return;
  const double kappa = prior.shrinkage;
  for (int k = sums.firstCluster(); k < sums.firstCluster() + sums.nbCluster(); ++k) {
    Array2DPoint<double>& mean = components[k]->p_param_->mean_;
    for (int j = data.firstIdxCols(), jj = 0; j <= data.lastIdxCols(); ++j, ++jj) {
      const std::size_t o = sums.index(k, j);
      mean.elt(j) = (sums.sx[o] + kappa * stats[pooledIndex(jj) + 1]) / (sums.sw[o] + kappa);
    }
    if (mean.nbValues() != mean.sizeCols()) throw Clust::mStepFail;
  }
}

/** The first estimation of a Gaussian model over rows spread across
 *  processes: its M-step over the observed cells (NaN cells left out, no
 *  interval cell, no prior), whose sums are added across the processes.
 *  On this package's data (no infinite cell, weights >= 0) that is the
 *  value of the robust estimators over every process's rows, up to the
 *  rounding of the sums; those estimators take one process's rows only. */
template <class Components, class MStep>
void spreadInitializeStep(Components& components, const Array2D<double>* p_tik, MStep mStep) {
  std::vector<unsigned char> regular, incomplete;
  regularColumns(*components[components.firstIdx()]->p_data_, false, regular, &incomplete);
  EstimationAids aids;
  aids.p_incomplete = incomplete.empty() ? nullptr : incomplete.data();
  mStep(components, p_tik, aids);
}

/** The log density of the normal prior N(m, sigma^2 / kappa) of a mean. */
inline double lnMeanPrior(double mu, double m, double sigma2, double kappa) {
  const double lnSqrt2Pi = 0.9189385332046728;  // log(sqrt(2 pi))
  return 0.5 * std::log(kappa / sigma2) - lnSqrt2Pi - 0.5 * kappa * (mu - m) * (mu - m) / sigma2;
}
/** The log density of the inverse-Gamma(nu / 2, zeta^2 / 2) prior of a
 *  variance. */
inline double lnVariancePrior(double sigma2, double zeta2, double nu) {
  return 0.5 * nu * std::log(0.5 * zeta2) - std::lgamma(0.5 * nu) -
         (0.5 * nu + 1.0) * std::log(sigma2) - 0.5 * zeta2 / sigma2;
}
}  // namespace hidden

template <>
struct MixtureModelImpl<Array2D<double>, Gaussian_sjk_Parameters> {
  using Component = DiagGaussianComponent<Array2D<double>, Gaussian_sjk_Parameters>;
  using Components = ComponentTable<Component>;

  static void randomInit(Components& components, const LawStreams& streams) {
    if (components.empty()) return;
    GaussianUtil<Component>::randomMean(components, streams);
    for (int k = components.firstIdx(); k <= components.lastIdx(); ++k) {
      Gaussian_sjk_Parameters& P = *components[k]->p_param_;
      hidden::fitColumns(P.sigma_, P.mean_.cols());
      P.sigma_ = 1.0;
    }
  }

  static void initializeStep(Components& components, const Array2D<double>* p_tik) {
    if (components.empty()) return;
    if (Reduction::current()) {
      hidden::spreadInitializeStep(components, p_tik, &mStep);
      return;
    }
    GaussianUtil<Component>::initialMean(components, p_tik);
    const Array2D<double>& data = *components[components.firstIdx()]->p_data_;
    Array2DVector<double> w;
    for (int k = p_tik->firstIdxCols(); k <= p_tik->lastIdxCols(); ++k) {
      hidden::copyWeights(*p_tik, k, w);
      Gaussian_sjk_Parameters& P = *components[k]->p_param_;
      const Array2DPoint<double> mean(P.mean_);
      const Array2DPoint<double> v = Stat::varianceWithFixedMeanSafe(data, w, mean, false);
      P.sigma_ = v.sqrt();
      if (P.sigma_.nbValues() != P.sigma_.sizeCols()) throw Clust::mStepFail;
    }
  }

  static void mStep(Components& components, const Array2D<double>* p_tik,
                    const EstimationAids& aids = EstimationAids()) {
    if (components.empty()) return;
    const Array2D<double>& data = *components[components.firstIdx()]->p_data_;
    hidden::ColumnSums sums(data, *p_tik, aids, "MixtureModelImpl::mStep");
    GaussianUtil<Component>::updateMean(components, sums);
    const MixturePrior* const p_prior = aids.p_prior;
    if (p_prior) hidden::shrinkMeans(components, sums, *p_prior, *aids.p_priorStats, data);
    sums.centredSums(hidden::gatherMeans(components, sums, data));
    const bool noRow = sums.nbRow() <= 0;
    const int K = sums.nbCluster();
    // The prior's variance scale of each column (a pow per column, not per
    // cluster and column).
    std::vector<double> zeta2s;
    if (p_prior) {
      zeta2s.resize(static_cast<std::size_t>(data.sizeCols()));
      for (int jj = 0; jj < data.sizeCols(); ++jj) {
        zeta2s[jj] = hidden::varianceScale(
            *p_prior, (*aids.p_priorStats)[hidden::pooledIndex(jj) + 2], K, data.sizeCols());
      }
    }
    for (int k = sums.firstCluster(); k < sums.firstCluster() + sums.nbCluster(); ++k) {
      Array2DPoint<double>& sigma = components[k]->p_param_->sigma_;
      const Array2DPoint<double>& mean = components[k]->p_param_->mean_;
      hidden::fitColumns(sigma, data.cols());
      for (int j = data.firstIdxCols(), jj = 0; j <= data.lastIdxCols(); ++j, ++jj) {
        const std::size_t o = sums.index(k, j);
        const double sw = sums.sw[o], s1 = sums.s1[o], s2 = sums.s2[o];
        double v;
        if (noRow) {
          v = std::numeric_limits<double>::quiet_NaN();
        } else if (p_prior) {
          // s2 is about the MAP mean already.
          const std::vector<double>& stats = *aids.p_priorStats;
          const double e = mean.elt(j) - stats[hidden::pooledIndex(jj) + 1];
          const double zeta2 = zeta2s[jj];
          v = (zeta2 + p_prior->shrinkage * e * e + s2) /
              (sw + hidden::varianceDof(*p_prior, data.sizeCols()) + 3.0);
        } else {
          v = sw != 0.0 ? (s2 - s1 * s1 / sw) / sw : 0.0;
        }
        sigma.elt(j) = std::sqrt(v);
      }
      if (sigma.nbValues() != sigma.sizeCols()) throw Clust::mStepFail;
    }
  }

  static std::vector<double> priorStatistics(const Components& components) {
    if (components.empty()) return std::vector<double>();
    return hidden::pooledColumns(*components[components.firstIdx()]->p_data_, false, false);
  }

  static double lnPrior(const Components& components, const MixturePrior& prior,
                        const std::vector<double>& stats) {
    double value = 0.0;
    const int K = components.size();
    if (K == 0) return value;
    const int d = components[components.firstIdx()]->p_param_->mean_.sizeCols();
    // The variance prior's scale and its terms free of sigma depend on the
    // column only: taken once per column, not once per cluster (EM asks for
    // the prior at every iteration, and on small data these lgamma, pow and
    // log calls were a tenth of an iteration). The sums are those of
    // lnVariancePrior(), term for term.
    const double nu = hidden::varianceDof(prior, d);
    std::vector<double> zeta2(static_cast<std::size_t>(d)), head(static_cast<std::size_t>(d));
    for (int jj = 0; jj < d; ++jj) {
      zeta2[jj] = hidden::varianceScale(prior, stats[hidden::pooledIndex(jj) + 2], K, d);
      head[jj] = 0.5 * nu * std::log(0.5 * zeta2[jj]) - std::lgamma(0.5 * nu);
    }
    for (int k = components.firstIdx(); k <= components.lastIdx(); ++k) {
      const Gaussian_sjk_Parameters& P = *components[k]->p_param_;
      for (int j = P.mean_.firstIdxCols(), jj = 0; j <= P.mean_.lastIdxCols(); ++j, ++jj) {
        const double sigma2 = P.sigma_.elt(j) * P.sigma_.elt(j);
        const std::size_t o = hidden::pooledIndex(jj);
        value += hidden::lnMeanPrior(P.mean_.elt(j), stats[o + 1], sigma2, prior.shrinkage) +
                 (head[jj] - (0.5 * nu + 1.0) * std::log(sigma2) - 0.5 * zeta2[jj] / sigma2);
      }
    }
    return value;
  }
};

template <>
struct MixtureModelImpl<Array2D<double>, Gaussian_s_Parameters> {
  using Component = DiagGaussianComponent<Array2D<double>, Gaussian_s_Parameters>;
  using Components = ComponentTable<Component>;

  static void randomInit(Components& components, const LawStreams& streams) {
    if (components.empty()) return;
    GaussianUtil<Component>::randomMean(components, streams);
    *components[components.firstIdx()]->p_param_->p_sigma_ = 1.0;
  }

  static void initializeStep(Components& components, const Array2D<double>* p_tik) {
    if (components.empty()) return;
    if (Reduction::current()) {
      hidden::spreadInitializeStep(components, p_tik, &mStep);
      return;
    }
    GaussianUtil<Component>::initialMean(components, p_tik);
    const Array2D<double>& data = *components[components.firstIdx()]->p_data_;
    double nbNaN = 0.0;
    const double W = hidden::robustSquaredDeviations(components, *p_tik, data, nbNaN);
    setSigma(components, W, static_cast<double>(data.sizeRows()) * data.sizeCols() - nbNaN);
  }

  static void mStep(Components& components, const Array2D<double>* p_tik,
                    const EstimationAids& aids = EstimationAids()) {
    if (components.empty()) return;
    const Array2D<double>& data = *components[components.firstIdx()]->p_data_;
    hidden::ColumnSums sums(data, *p_tik, aids, "MixtureModelImpl::mStep");
    GaussianUtil<Component>::updateMean(components, sums);
    const MixturePrior* const p_prior = aids.p_prior;
    if (p_prior) hidden::shrinkMeans(components, sums, *p_prior, *aids.p_priorStats, data);
    sums.centredSums(hidden::gatherMeans(components, sums, data));
    double W = 0.0;
    for (std::size_t o = 0; o < sums.s2.size(); ++o) W += sums.s2[o];
    // The interval cells are NaN in the data but count, by their expected
    // squared deviations, among the cells of W. The number of cells is taken
    // over the rows of every process (W already is).
    const double nbInterval =
        aids.p_intervals ? static_cast<double>(aids.p_intervals->size()) : 0.0;
    double nd = static_cast<double>(data.sizeRows()) * data.sizeCols() -
                (hidden::nbUnobserved(data, aids.p_incomplete) - nbInterval);
    Reduction::sum(&nd, 1);
    if (p_prior) {
      // The MAP variance: the prior adds its scale and the means' deviations
      // from the pooled means to W, and K d + nu + 2 to the cells.
      const std::vector<double>& stats = *aids.p_priorStats;
      const int K = sums.nbCluster(), d = data.sizeCols();
      for (int k = sums.firstCluster(); k < sums.firstCluster() + K; ++k) {
        const Array2DPoint<double>& mean = components[k]->p_param_->mean_;
        for (int j = data.firstIdxCols(), jj = 0; j <= data.lastIdxCols(); ++j, ++jj) {
          const double e = mean.elt(j) - stats[hidden::pooledIndex(jj) + 1];
          W += p_prior->shrinkage * e * e;
        }
      }
      W += hidden::varianceScale(*p_prior, meanVariance(stats, d), K, d);
      nd += static_cast<double>(K) * d + hidden::varianceDof(*p_prior, d) + 2.0;
    }
    setSigma(components, W, nd);
  }

  static std::vector<double> priorStatistics(const Components& components) {
    if (components.empty()) return std::vector<double>();
    return hidden::pooledColumns(*components[components.firstIdx()]->p_data_, false, false);
  }

  static double lnPrior(const Components& components, const MixturePrior& prior,
                        const std::vector<double>& stats) {
    if (components.empty()) return 0.0;
    const int K = components.size();
    const double sigma = *components[components.firstIdx()]->p_param_->p_sigma_;
    const double sigma2 = sigma * sigma;
    double value = 0.0;
    int d = 0;
    for (int k = components.firstIdx(); k <= components.lastIdx(); ++k) {
      const Array2DPoint<double>& mean = components[k]->p_param_->mean_;
      d = mean.sizeCols();
      for (int j = mean.firstIdxCols(), jj = 0; j <= mean.lastIdxCols(); ++j, ++jj)
        value += hidden::lnMeanPrior(mean.elt(j), stats[hidden::pooledIndex(jj) + 1], sigma2,
                                     prior.shrinkage);
    }
    return value + hidden::lnVariancePrior(
                       sigma2, hidden::varianceScale(prior, meanVariance(stats, d), K, d),
                       hidden::varianceDof(prior, d));
  }

 private:
  /** The mean of the columns' pooled variances. */
  static double meanVariance(const std::vector<double>& stats, int d) {
    double v = 0.0;
    for (int jj = 0; jj < d; ++jj) v += stats[hidden::pooledIndex(jj) + 2];
    return d > 0 ? v / d : 0.0;
  }

  /** sigma^2 = W over nd, the number of cells with a density or an interval
   *  (n d without the NaN cells: sum_k t_ik = 1 in every row). */
  static void setSigma(Components& components, double W, double nd) {
    if (!(W > 0.0)) throw Clust::estimationFail;
    *components[components.firstIdx()]->p_param_->p_sigma_ = std::sqrt(W / nd);
  }
};

}  // namespace ORB

#endif  // ORB_MODELS_GAUSSIANMODELIMPL_H
