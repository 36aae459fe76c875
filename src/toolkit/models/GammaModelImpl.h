/* Estimation functions of the Gamma models (the MixtureModelImpl
 * specialisations for Gamma_ajk_bjk_Parameters and Gamma_ajk_bj_Parameters).
 *
 * Gamma_ajk_bjk, per cluster k and variable j:
 *   randomInit      with m and v the mean and biased variance of the finite
 *                   values of column j (over every process's rows when they
 *                   are spread, hidden::spreadMoments()): a and then b exponential draws of
 *                   means m^2 / v and v / m from streams.exponential, column
 *                   by column, cluster by cluster, shape before scale (the
 *                   order of the draws);
 *   initializeStep  robust moments, a = m^2 / v (<= 0 or NaN throws
 *                   Clust::initializeStepFail), b = m / a;
 *   mStep           plain moments, then the maximum-likelihood shape: the
 *                   root of ln a - psi(a) = ln m - l started from the moment
 *                   estimate x0 = m^2 / v (<= 0 or NaN throws
 *                   Clust::mStepFail) and the previous shape; x0 when the
 *                   search fails; b = m / a.
 * Gamma_ajk_bj (scales b_j shared by the clusters):
 *   randomInit      a column mean or variance of the finite values <= 0 or
 *                   NaN throws Clust::randomInitFail; K shape draws, then
 *                   one scale draw per column;
 *   initializeStep  a = m^2 / v, then b_j = sum_k n_k m_kj / sum_k n_k a_kj
 *                   with n_k = sum_i t_ik;
 *   mStep           plain moments, then at most 400 sweeps of: the shapes
 *                   given the scales (root of psi(a) = l - ln b_j), the
 *                   scales given the shapes (a non-finite scale throws
 *                   Clust::mStepFail), until no scale moves by more than 1e-8.
 *                   In a column with unobserved (NaN) cells, n_k becomes
 *                   the weight of the column's observed cells in cluster k.
 * Under a prior (aids.p_prior, clustering/MixturePrior.h) each cluster gets
 * n0 = rows / K pseudo-rows of the pooled column (its mean m_P, mean
 * logarithm l_P and variance v_P): the conjugate prior of the Gamma law,
 *   ln p(a, b) = n0 [(a - 1) l_P - m_P / b - ln Gamma(a) - a ln b] + const
 * (lnPrior leaves out the constant, which has no closed form),
 * and the MAP estimate solves the same equations as above on the moments of
 * the data and the pseudo-rows together (weight N = S_w + n0, mean
 * (S_w m + n0 m_P) / N, mean logarithm likewise, variance with both
 * spreads). A cluster whose rows are one value then gets a finite shape:
 * ln M - L > 0 as soon as the column has two values.
 * Domain errors of the root finder (a previous shape outside
 * [0, largest double]) and of the exponential law are not caught.
 */
#ifndef ORB_MODELS_GAMMAMODELIMPL_H
#define ORB_MODELS_GAMMAMODELIMPL_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "GammaComponent.h"
#include "GammaShapeFunctions.h"
#include "GammaUtil.h"
#include "MixtureModelImpl.h"
#include "PriorStatistics.h"
#include "sdk/Reduction.h"
#include "statistics/DescriptiveStatistics.h"
#include "statistics/Exponential.h"
#include "statistics/LawStreams.h"

namespace ORB {

namespace hidden {
/** Column j of data as an owned vector. */
inline void copyColumn(const Array2D<double>& data, int j, Array2DVector<double>& x) {
  x.resize(data.rows());
  for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i) x.elt(i) = data.elt(i, j);
}

/** The moments of the M-step under a prior: those of each cluster's data
 *  joined with its n0 pseudo-rows of the pooled column, written into the
 *  records' mean_, meanLog_ and variance_; weights[o] := S_w + n0. A
 *  non-finite or non-positive moment throws Clust::estimationFail. */
template <class Components>
void priorMoments(Components& components, ColumnSums& sums, const MixturePrior& prior,
                  const std::vector<double>& stats, std::vector<double>& weights) {
  if (sums.nbRow() <= 0) throw Clust::estimationFail;
  const Array2D<double>& data = *components[components.firstIdx()]->p_data_;
  sums.sums(true);
  std::vector<double> mean(sums.sw.size());
  for (std::size_t o = 0; o < sums.sw.size(); ++o)
    mean[o] = sums.sw[o] != 0.0 ? sums.sx[o] / sums.sw[o] : 0.0;
  sums.centredSums(mean);
  weights.assign(sums.sw.size(), 0.0);
  const double n0 = pseudoRows(prior, sums.nbCluster());
  for (int k = sums.firstCluster(); k < sums.firstCluster() + sums.nbCluster(); ++k) {
    auto& P = *components[k]->p_param_;
    fitColumns(P.mean_, data.cols());
    fitColumns(P.meanLog_, data.cols());
    fitColumns(P.variance_, data.cols());
    for (int j = data.firstIdxCols(), jj = 0; j <= data.lastIdxCols(); ++j, ++jj) {
      const std::size_t o = sums.index(k, j), q = pooledIndex(jj);
      const double sw = sums.sw[o], m = mean[o];
      const double v = sw != 0.0 ? (sums.s2[o] - sums.s1[o] * sums.s1[o] / sw) / sw : 0.0;
      const double l = sw != 0.0 ? sums.slx[o] / sw : 0.0;
      const double N = sw + n0;
      const double M = (sw * m + n0 * stats[q + 1]) / N;
      const double L = (sw * l + n0 * stats[q + 3]) / N;
      const double V = (sw * (v + (m - M) * (m - M)) +
                        n0 * (stats[q + 2] + (stats[q + 1] - M) * (stats[q + 1] - M))) /
                       N;
      if (!(std::isfinite(M) && M > 0.0 && std::isfinite(L) && std::isfinite(V) && V > 0.0))
        throw Clust::estimationFail;
      P.mean_.elt(j) = M;
      P.meanLog_.elt(j) = L;
      P.variance_.elt(j) = V;
      weights[o] = N;
    }
  }
}

/** When the rows are spread over processes (streams.nbRowTotal >= 0), the
 *  mean and biased variance of the finite values of each column over every
 *  process's rows (entries 2 (j - first column) + 0, 1; NaN for a column
 *  without one), as Stat::meanSafe and Stat::varianceSafe take them over
 *  one process's; empty otherwise. */
inline std::vector<double> spreadMoments(const Array2D<double>& data, const LawStreams& streams) {
  std::vector<double> moments;
  if (streams.nbRowTotal < 0) return moments;
  const std::vector<double> pooled = pooledColumns(data, false, false);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int jj = 0; jj < data.sizeCols(); ++jj) {
    const std::size_t o = pooledIndex(jj);
    moments.push_back(pooled[o] > 0.0 ? pooled[o + 1] : nan);
    moments.push_back(pooled[o] > 0.0 ? pooled[o + 2] : nan);
  }
  return moments;
}

/** n0 [(a - 1) l_P - m_P / b - ln Gamma(a) - a ln b] of one (k, j). */
inline double lnGammaPrior(double a, double b, const std::vector<double>& stats, int jj,
                           double n0) {
  const std::size_t q = pooledIndex(jj);
  return n0 * ((a - 1.0) * stats[q + 3] - stats[q + 1] / b - std::lgamma(a) - a * std::log(b));
}
}  // namespace hidden

template <>
struct MixtureModelImpl<Array2D<double>, Gamma_ajk_bjk_Parameters> {
  using Component = GammaComponent<Array2D<double>, Gamma_ajk_bjk_Parameters>;
  using Components = ComponentTable<Component>;

  static void randomInit(Components& components, const LawStreams& streams) {
    if (components.empty()) return;
    const Array2D<double>& data = *components[components.firstIdx()]->p_data_;
    const std::vector<double> pooled = hidden::spreadMoments(data, streams);
    Array2DVector<double> x;
    for (int j = data.firstIdxCols(), jj = 0; j <= data.lastIdxCols(); ++j, ++jj) {
      double m = 0.0, v = 0.0;
      if (pooled.empty()) {
        hidden::copyColumn(data, j, x);
        m = Stat::meanSafe(x);
        v = Stat::varianceSafe(x);
      } else {
        m = pooled[2 * jj];
        v = pooled[2 * jj + 1];
      }
      for (int k = components.firstIdx(); k <= components.lastIdx(); ++k) {
        Gamma_ajk_bjk_Parameters& P = *components[k]->p_param_;
        P.shape_.elt(j) = Law::Exponential::rand(streams.exponential, m * m / v);
        P.scale_.elt(j) = Law::Exponential::rand(streams.exponential, v / m);
      }
    }
  }

  static void initializeStep(Components& components, const Array2D<double>* p_tik) {
    if (components.empty()) return;
    GammaUtil<Component>::initialMoments(components, p_tik);
    const Range J = components[components.firstIdx()]->p_data_->cols();
    for (int k = p_tik->firstIdxCols(); k <= p_tik->lastIdxCols(); ++k) {
      Gamma_ajk_bjk_Parameters& P = *components[k]->p_param_;
      hidden::fitColumns(P.shape_, J);
      hidden::fitColumns(P.scale_, J);
      for (int j = J.firstIdx(); j <= J.lastIdx(); ++j) {
        const double m = P.mean_.elt(j);
        const double a = m * m / P.variance_.elt(j);
        if (!(a > 0.0)) throw Clust::initializeStepFail;
        P.shape_.elt(j) = a;
        P.scale_.elt(j) = m / a;
      }
    }
  }

  static void mStep(Components& components, const Array2D<double>* p_tik,
                    const EstimationAids& aids = EstimationAids()) {
    if (components.empty()) return;
    const Array2D<double>& data = *components[components.firstIdx()]->p_data_;
    hidden::ColumnSums sums(data, *p_tik, aids, "MixtureModelImpl::mStep");
    if (aids.p_prior) {
      std::vector<double> weights;
      hidden::priorMoments(components, sums, *aids.p_prior, *aids.p_priorStats, weights);
    } else {
      GammaUtil<Component>::moments(components, sums);
    }
    const Range J = data.cols();
    for (int k = p_tik->firstIdxCols(); k <= p_tik->lastIdxCols(); ++k) {
      Gamma_ajk_bjk_Parameters& P = *components[k]->p_param_;
      hidden::fitColumns(P.shape_, J);
      hidden::fitColumns(P.scale_, J);
      for (int j = J.firstIdx(); j <= J.lastIdx(); ++j) {
        const double m = P.mean_.elt(j);
        const double x0 = m * m / P.variance_.elt(j);
        if (!(x0 > 0.0)) throw Clust::mStepFail;
        const double a =
            hidden::mlShape(hidden::dlgamma_ajk_bjk(m, P.meanLog_.elt(j)), x0, P.shape_.elt(j));
        P.shape_.elt(j) = a;
        P.scale_.elt(j) = m / a;
      }
    }
  }

  static std::vector<double> priorStatistics(const Components& components) {
    if (components.empty()) return std::vector<double>();
    return hidden::pooledColumns(*components[components.firstIdx()]->p_data_, true, true);
  }

  static double lnPrior(const Components& components, const MixturePrior& prior,
                        const std::vector<double>& stats) {
    const double n0 = hidden::pseudoRows(prior, components.size());
    double value = 0.0;
    for (int k = components.firstIdx(); k <= components.lastIdx(); ++k) {
      const Gamma_ajk_bjk_Parameters& P = *components[k]->p_param_;
      for (int j = P.shape_.firstIdxCols(), jj = 0; j <= P.shape_.lastIdxCols(); ++j, ++jj)
        value += hidden::lnGammaPrior(P.shape_.elt(j), P.scale_.elt(j), stats, jj, n0);
    }
    return value;
  }
};

template <>
struct MixtureModelImpl<Array2D<double>, Gamma_ajk_bj_Parameters> {
  using Component = GammaComponent<Array2D<double>, Gamma_ajk_bj_Parameters>;
  using Components = ComponentTable<Component>;

  static void randomInit(Components& components, const LawStreams& streams) {
    if (components.empty()) return;
    const Array2D<double>& data = *components[components.firstIdx()]->p_data_;
    Array2DPoint<double>& scale = *components[components.firstIdx()]->p_param_->p_scale_;
    const std::vector<double> pooled = hidden::spreadMoments(data, streams);
    Array2DVector<double> x;
    for (int j = data.firstIdxCols(), jj = 0; j <= data.lastIdxCols(); ++j, ++jj) {
      if (pooled.empty()) hidden::copyColumn(data, j, x);
      const double m = pooled.empty() ? Stat::meanSafe(x) : pooled[2 * jj];
      if (!(m > 0.0)) throw Clust::randomInitFail;
      const double v = pooled.empty() ? Stat::varianceSafe(x) : pooled[2 * jj + 1];
      if (!(v > 0.0)) throw Clust::randomInitFail;
      for (int k = components.firstIdx(); k <= components.lastIdx(); ++k)
        components[k]->p_param_->shape_.elt(j) =
            Law::Exponential::rand(streams.exponential, m * m / v);
      scale.elt(j) = Law::Exponential::rand(streams.exponential, v / m);
    }
  }

  static void initializeStep(Components& components, const Array2D<double>* p_tik) {
    if (components.empty()) return;
    GammaUtil<Component>::initialMoments(components, p_tik);
    const Range J = components[components.firstIdx()]->p_data_->cols();
    for (int k = p_tik->firstIdxCols(); k <= p_tik->lastIdxCols(); ++k) {
      Gamma_ajk_bj_Parameters& P = *components[k]->p_param_;
      hidden::fitColumns(P.shape_, J);
      for (int j = J.firstIdx(); j <= J.lastIdx(); ++j) {
        const double m = P.mean_.elt(j);
        const double a = m * m / P.variance_.elt(j);
        if (!(a > 0.0)) throw Clust::initializeStepFail;
        P.shape_.elt(j) = a;
      }
    }
    // (n_k over the rows of every process when they are spread)
    std::vector<double> nk = clusterSizes(*p_tik);
    Reduction::sum(nk.data(), static_cast<int>(nk.size()));
    updateScales(components, *p_tik, nk, J, false);
  }

  static void mStep(Components& components, const Array2D<double>* p_tik,
                    const EstimationAids& aids = EstimationAids()) {
    if (components.empty()) return;
    const Array2D<double>& data = *components[components.firstIdx()]->p_data_;
    hidden::ColumnSums sums(data, *p_tik, aids, "MixtureModelImpl::mStep");
    std::vector<double> priorWeights;
    if (aids.p_prior) {
      hidden::priorMoments(components, sums, *aids.p_prior, *aids.p_priorStats, priorWeights);
    } else {
      GammaUtil<Component>::moments(components, sums);
    }
    const Range J = data.cols();
    Array2DPoint<double>& scale = *components[components.firstIdx()]->p_param_->p_scale_;
    // n_k does not change between sweeps: it is summed once (over the rows
    // of every process when they are spread over several).
    std::vector<double> nk = clusterSizes(*p_tik);
    Reduction::sum(nk.data(), static_cast<int>(nk.size()));
    // A column with unobserved cells weighs each cluster by the weight of its
    // observed cells, sum over them of t_ik, instead of n_k (sums.sw, which
    // is summed over every process already).
    std::vector<double> weights;
    const unsigned char* incomplete = aids.p_incomplete;
    if (incomplete) weights = sums.sw;
    // Under a prior every column weighs cluster k by S_w + n0, its data and
    // pseudo-rows together.
    std::vector<unsigned char> everyColumn;
    if (aids.p_prior) {
      everyColumn.assign(static_cast<std::size_t>(J.size()), 1);
      incomplete = everyColumn.data();
      weights.swap(priorWeights);
    }
    for (int sweep = 1; sweep <= 400; ++sweep) {
      for (int k = p_tik->firstIdxCols(); k <= p_tik->lastIdxCols(); ++k) {
        Gamma_ajk_bj_Parameters& P = *components[k]->p_param_;
        hidden::fitColumns(P.shape_, J);
        for (int j = J.firstIdx(); j <= J.lastIdx(); ++j) {
          const double m = P.mean_.elt(j);
          const double x0 = m * m / P.variance_.elt(j);
          if (!(x0 > 0.0)) throw Clust::mStepFail;
          const double c = P.meanLog_.elt(j) - std::log(scale.elt(j));
          P.shape_.elt(j) = hidden::mlShape(hidden::dlgamma_ajk_bj(c), x0, P.shape_.elt(j));
        }
      }
      const double delta =
          updateScales(components, *p_tik, nk, J, true, incomplete, &weights, &sums);
      if (!(delta > 1e-8)) break;
    }
  }

  static std::vector<double> priorStatistics(const Components& components) {
    if (components.empty()) return std::vector<double>();
    return hidden::pooledColumns(*components[components.firstIdx()]->p_data_, true, true);
  }

  static double lnPrior(const Components& components, const MixturePrior& prior,
                        const std::vector<double>& stats) {
    if (components.empty()) return 0.0;
    const double n0 = hidden::pseudoRows(prior, components.size());
    const Array2DPoint<double>& scale = *components[components.firstIdx()]->p_param_->p_scale_;
    double value = 0.0;
    for (int k = components.firstIdx(); k <= components.lastIdx(); ++k) {
      const Gamma_ajk_bj_Parameters& P = *components[k]->p_param_;
      for (int j = P.shape_.firstIdxCols(), jj = 0; j <= P.shape_.lastIdxCols(); ++j, ++jj)
        value += hidden::lnGammaPrior(P.shape_.elt(j), scale.elt(j), stats, jj, n0);
    }
    return value;
  }

 private:
  static std::vector<double> clusterSizes(const Array2D<double>& tik) {
    std::vector<double> nk;
    for (int k = tik.firstIdxCols(); k <= tik.lastIdxCols(); ++k) {
      double s = 0.0;
      for (int i = tik.firstIdxRows(); i <= tik.lastIdxRows(); ++i) s += tik.elt(i, k);
      nk.push_back(s);
    }
    return nk;
  }

  /** b_j = sum_k n_k m_kj / sum_k n_k a_kj; returns the largest change.
   *  In the M-step (checked) a non-finite scale throws Clust::mStepFail. */
  static double updateScales(Components& components, const Array2D<double>& tik,
                             const std::vector<double>& nk, Range const& J, bool checked,
                             const unsigned char* incomplete = nullptr,
                             const std::vector<double>* p_weights = nullptr,
                             const hidden::ColumnSums* p_sums = nullptr) {
    Array2DPoint<double>& scale = *components[components.firstIdx()]->p_param_->p_scale_;
    double delta = 0.0;
    for (int j = J.firstIdx(); j <= J.lastIdx(); ++j) {
      const bool observed = incomplete && p_weights && p_sums && incomplete[j - J.firstIdx()];
      double sm = 0.0, sa = 0.0;
      for (int k = tik.firstIdxCols(); k <= tik.lastIdxCols(); ++k) {
        const Gamma_ajk_bj_Parameters& P = *components[k]->p_param_;
        const double w = observed ? (*p_weights)[p_sums->index(k, j)] : nk[k - tik.firstIdxCols()];
        sm += w * P.mean_.elt(j);
        sa += w * P.shape_.elt(j);
      }
      const double b = sm / sa;
      if (checked && !std::isfinite(b)) throw Clust::mStepFail;
      delta = std::max(delta, std::abs(b - scale.elt(j)));
      scale.elt(j) = b;
    }
    return delta;
  }
};

}  // namespace ORB

#endif  // ORB_MODELS_GAMMAMODELIMPL_H
