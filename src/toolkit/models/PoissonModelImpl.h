/* Estimation functions of the Poisson model (the MixtureModelImpl
 * specialisation for Poisson_ljk_Parameters), per cluster k and variable j:
 *
 *   randomInit      a data row r drawn uniformly per cluster, and
 *                   lambda_kj = (mean_j + x_rj) / 2: positive whenever the
 *                   column is not all zero, and the clusters differ;
 *   initializeStep,
 *   mStep           the maximum likelihood rate, the weighted mean
 *                   lambda_kj = sum_i t_ik x_ij / sum_i t_ik (ColumnSums:
 *                   all clusters in one pass per column, by label after a
 *                   C- or S-step, with the bits of the plain loop), over
 *                   the observed cells (a NaN cell is unobserved).
 *
 * Under a prior (aids.p_prior, clustering/MixturePrior.h) the M-step gives
 * the MAP rate under a Gamma(n0 m_P + 1, n0) prior, m_P the pooled mean of
 * the column and n0 = rows / K: lambda_kj = (sum_i t_ik x_ij + n0 m_P) /
 * (sum_i t_ik + n0), never 0 while the column has a count above 0, so that
 * no row is shut out of a cluster for good.
 *
 * A cluster without weight (and without prior), or a rate that is not
 * finite, throws Clust::mStepFail.
 */
#ifndef ORB_MODELS_POISSONMODELIMPL_H
#define ORB_MODELS_POISSONMODELIMPL_H

#include <cmath>
#include <limits>
#include <vector>

#include "ColumnSums.h"
#include "GaussianUtil.h"
#include "MixtureModelImpl.h"
#include "PoissonComponent.h"
#include "PriorStatistics.h"
#include "clustering/ClusteringVocabulary.h"
#include "statistics/DescriptiveStatistics.h"
#include "statistics/GammaRatio.h"
#include "statistics/LawStreams.h"
#include "statistics/PoissonFunctions.h"
#include "statistics/Uniform.h"

namespace ORB {

namespace hidden {
/** One Poisson(lambda) draw by inversion from the mode m = floor(lambda):
 *  F(m) = P(X <= m) = Q(m + 1, lambda) (the regularised upper incomplete
 *  gamma function), then a walk down or up with p(x - 1) = p(x) x / lambda
 *  and p(x + 1) = p(x) lambda / (x + 1): one uniform, O(sqrt(lambda)) steps.
 *  lambda = 0 gives 0. */
inline double poissonRand(RandomGenerator& stream, double lambda) {
  if (!(lambda > 0.0)) return 0.0;
  const double m = std::floor(lambda);
  const double u = Law::Uniform::rand(stream, 0.0, 1.0);
  double F = Funct::gammaRatioQ(m + 1.0, lambda);
  double p = Funct::poissonPdf(m, lambda);
  double x = m;
  if (u <= F) {
    while (x > 0.0 && u <= F - p) {
      F -= p;
      p *= x / lambda;
      x -= 1.0;
    }
    return x;
  }
  while (u > F && p > 0.0) {
    x += 1.0;
    p *= lambda / x;
    F += p;
  }
  return x;
}
}  // namespace hidden

template <>
struct MixtureModelImpl<Array2D<double>, Poisson_ljk_Parameters> {
  using Component = PoissonComponent<Array2D<double>, Poisson_ljk_Parameters>;
  using Components = ComponentTable<Component>;

  static void randomInit(Components& components, const LawStreams& streams) {
    if (components.empty()) return;
    const Array2D<double>& data = *components[components.firstIdx()]->p_data_;
    const int n = data.sizeRows(), d = data.sizeCols();
    // (a row cannot be drawn from no data: drawnRows() throws)
    const std::vector<double> rows = hidden::drawnRows(streams, data, components.size());
    // The columns' means over their observed cells (a NaN cell is
    // unobserved), over every process's rows when they are spread.
    std::vector<double> means(static_cast<std::size_t>(d));
    if (streams.nbRowTotal >= 0) {
      const std::vector<double> pooled = hidden::pooledColumns(data, false, false);
      for (int jj = 0; jj < d; ++jj) {
        const std::size_t o = hidden::pooledIndex(jj);
        means[jj] = pooled[o] > 0.0 ? pooled[o + 1] : std::numeric_limits<double>::quiet_NaN();
      }
    } else {
      for (int j = data.firstIdxCols(), jj = 0; j <= data.lastIdxCols(); ++j, ++jj) {
        double mean = 0.0;
        int nbObserved = 0;
        for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i) {
          const double x = data.elt(i, j);
          if (x != x) continue;
          mean += x;
          ++nbObserved;
        }
        means[jj] = nbObserved == n ? mean / n : mean / nbObserved;
      }
    }
    for (int k = components.firstIdx(), r = 0; k <= components.lastIdx(); ++k, ++r) {
      Array2DPoint<double>& lambda = components[k]->p_param_->lambda_;
      hidden::fitColumns(lambda, data.cols());
      for (int j = data.firstIdxCols(), jj = 0; j <= data.lastIdxCols(); ++j, ++jj) {
        // A drawn row's unobserved cell counts as the column's mean.
        const double mean = means[jj];
        const double x = rows[static_cast<std::size_t>(r) * d + jj];
        lambda.elt(j) = 0.5 * (mean + (x == x ? x : mean));
      }
      if (lambda.nbValues() != lambda.sizeCols()) throw Clust::randomInitFail;
    }
  }

  static void initializeStep(Components& components, const Array2D<double>* p_tik) {
    if (components.empty()) return;
    // The M-step's sums leave the unobserved (NaN) cells out.
    std::vector<unsigned char> regular, incomplete;
    hidden::regularColumns(*components[components.firstIdx()]->p_data_, false, regular,
                           &incomplete);
    EstimationAids aids;
    aids.p_incomplete = incomplete.empty() ? nullptr : incomplete.data();
    mStep(components, p_tik, aids);
  }

  static void mStep(Components& components, const Array2D<double>* p_tik,
                    const EstimationAids& aids = EstimationAids()) {
    if (components.empty()) return;
    const Array2D<double>& data = *components[components.firstIdx()]->p_data_;
    hidden::ColumnSums sums(data, *p_tik, aids, "MixtureModelImpl::mStep");
    sums.sums(false);
    // Under a prior, n0 pseudo-rows of the pooled mean m_P join each cluster.
    const MixturePrior* const p_prior = aids.p_prior;
    const double n0 = p_prior ? hidden::pseudoRows(*p_prior, sums.nbCluster()) : 0.0;
    for (int k = sums.firstCluster(); k < sums.firstCluster() + sums.nbCluster(); ++k) {
      Array2DPoint<double>& lambda = components[k]->p_param_->lambda_;
      hidden::fitColumns(lambda, data.cols());
      for (int j = data.firstIdxCols(), jj = 0; j <= data.lastIdxCols(); ++j, ++jj) {
        const std::size_t o = sums.index(k, j);
        if (p_prior) {
          const double mP = (*aids.p_priorStats)[hidden::pooledIndex(jj) + 1];
          if (!(sums.sw[o] + n0 > 0.0)) throw Clust::mStepFail;
          lambda.elt(j) = (sums.sx[o] + n0 * mP) / (sums.sw[o] + n0);
          continue;
        }
        if (!(sums.sw[o] > 0.0)) throw Clust::mStepFail;
        lambda.elt(j) = sums.sx[o] / sums.sw[o];
      }
      if (lambda.nbValues() != lambda.sizeCols()) throw Clust::mStepFail;
    }
  }

  static std::vector<double> priorStatistics(const Components& components) {
    if (components.empty()) return std::vector<double>();
    return hidden::pooledColumns(*components[components.firstIdx()]->p_data_, false, false);
  }

  /** The log density of the Gamma(alpha = n0 m_P + 1, beta = n0) prior of
   *  each rate: alpha ln beta - ln Gamma(alpha) + (alpha - 1) ln lambda -
   *  beta lambda. */
  static double lnPrior(const Components& components, const MixturePrior& prior,
                        const std::vector<double>& stats) {
    const double n0 = hidden::pseudoRows(prior, components.size());
    double value = 0.0;
    if (components.empty()) return value;
    // alpha and the terms free of lambda depend on the column only: taken
    // once per column, not once per cluster (EM asks for the prior at every
    // iteration).
    const int d = components[components.firstIdx()]->p_param_->lambda_.sizeCols();
    std::vector<double> alphas(static_cast<std::size_t>(d)), heads(static_cast<std::size_t>(d));
    for (int jj = 0; jj < d; ++jj) {
      alphas[jj] = n0 * stats[hidden::pooledIndex(jj) + 1] + 1.0;
      heads[jj] = alphas[jj] * std::log(n0) - std::lgamma(alphas[jj]);
    }
    for (int k = components.firstIdx(); k <= components.lastIdx(); ++k) {
      const Array2DPoint<double>& lambda = components[k]->p_param_->lambda_;
      for (int j = lambda.firstIdxCols(), jj = 0; j <= lambda.lastIdxCols(); ++j, ++jj) {
        const double alpha = alphas[jj];
        value += heads[jj] - n0 * lambda.elt(j) +
                 (alpha > 1.0 ? (alpha - 1.0) * std::log(lambda.elt(j)) : 0.0);
      }
    }
    return value;
  }
};

}  // namespace ORB

#endif  // ORB_MODELS_POISSONMODELIMPL_H
