/* Estimation functions of the categorical model (the MixtureModelImpl
 * specialisation for Categorical_pjk_Parameters). The data cells hold level
 * codes 1..L; every record's table has the rows 1..L.
 *
 *   randomInit      per cluster a data row r drawn uniformly, and
 *                   p_kj(l) = (f_j(l) + [x_rj = l]) / 2 with f_j the level
 *                   frequencies of the observed cells of column j (rows
 *                   and frequencies over every process's when the rows
 *                   are spread, hidden::drawnRows()): every
 *                   level seen in the data keeps a positive probability, and
 *                   the clusters differ (p_kj = f_j where x_rj is missing);
 *   initializeStep,
 *   mStep           the weighted level frequencies, the maximum likelihood
 *                   estimate: p_kj(l) = sum_i t_ik [x_ij = l] / w_kj, with
 *                   w_kj = sum_i t_ik over the observed cells of column j.
 *
 * A NaN cell is unobserved: it is left out of the counts and of w_kj, which
 * is then the likelihood of the observed cells, exact under missing at
 * random. A NaN cell known to be one of a set of levels
 * (EstimationAids::p_intervals) counts as its expected level counts, its
 * weight t_ik shared among the set's levels in proportion to p_kj(l). A column without a NaN takes
 * the cluster's total weight, summed once, so that complete data keep their bits. A level absent
 * from a cluster gets probability 0 there. A (cluster, column) without weight (w_kj = 0) has no
 * estimate and throws Clust::mStepFail, and so does a cell that is neither a level code nor NaN.
 * When tik is the indicator of the partition (after a C- or S-step) the counts go by label, with
 * the same bits: the terms of weight 0 change no sum.
 *
 * Under a prior (aids.p_prior, clustering/MixturePrior.h) each cluster gets
 * n0 = rows / K pseudo-rows spread over the levels by their pooled
 * frequencies f_j(l): p_kj(l) = (counts + n0 f_j(l)) / (w_kj + n0), the MAP
 * estimate under a Dirichlet(n0 f_j + 1) prior. A level seen in the data
 * then keeps a positive probability in every cluster, so a row can always
 * come back to any cluster.
 */
#ifndef ORB_MODELS_CATEGORICALMODELIMPL_H
#define ORB_MODELS_CATEGORICALMODELIMPL_H

#include <cmath>
#include <vector>

#include "CategoricalComponent.h"
#include "ColumnSums.h"
#include "MixtureModelImpl.h"
#include "PriorStatistics.h"
#include "clustering/ClusteringVocabulary.h"
#include "sdk/Reduction.h"
#include "statistics/LawStreams.h"
#include "statistics/Uniform.h"

namespace ORB {

template <>
struct MixtureModelImpl<Array2D<double>, Categorical_pjk_Parameters> {
  using Component = CategoricalComponent<Array2D<double>, Categorical_pjk_Parameters>;
  using Components = ComponentTable<Component>;

  static void randomInit(Components& components, const LawStreams& streams) {
    if (components.empty()) return;
    const Array2D<double>& data = *components[components.firstIdx()]->p_data_;
    const int n = data.sizeRows();
    if (n <= 0) throw Clust::randomInitFail;
    const int first = components.firstIdx();
    const int L = components[first]->p_param_->proba_.lastIdxRows();
    // The level frequencies of the observed cells, in the layout of a record.
    Array2D<double> frequency(Range(1, L), data.cols(), 0.0);
    if (streams.nbRowTotal >= 0) {
      spreadFrequencies(data, L, frequency);
    } else {
      for (int j = data.firstIdxCols(); j <= data.lastIdxCols(); ++j) {
        int nbObserved = 0;
        for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i)
          nbObserved += !std::isnan(data.elt(i, j));
        if (nbObserved == 0) throw Clust::randomInitFail;
        for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i) {
          const double x = data.elt(i, j);
          if (std::isnan(x)) continue;
          const int l = hidden::levelCode(x, L);
          if (l == 0) throw Clust::randomInitFail;
          frequency.elt(l, j) += 1.0 / nbObserved;
        }
      }
    }
    const int d = data.sizeCols();
    const std::vector<double> rows = hidden::drawnRows(streams, data, components.size());
    for (int k = components.firstIdx(), r = 0; k <= components.lastIdx(); ++k, ++r) {
      Array2D<double>& p = components[k]->p_param_->proba_;
      for (int j = data.firstIdxCols(), jj = 0; j <= data.lastIdxCols(); ++j, ++jj) {
        const double x = rows[static_cast<std::size_t>(r) * d + jj];
        for (int l = 1; l <= L; ++l)
          p.elt(l, j) = std::isnan(x)
                            ? frequency.elt(l, j)
                            : 0.5 * (frequency.elt(l, j) + (hidden::levelCode(x, L) == l));
      }
    }
  }

  static void initializeStep(Components& components, const Array2D<double>* p_tik) {
    mStep(components, p_tik);
  }

  static void mStep(Components& components, const Array2D<double>* p_tik,
                    const EstimationAids& aids = EstimationAids()) {
    if (components.empty()) return;
    const Array2D<double>& data = *components[components.firstIdx()]->p_data_;
    const Array2D<double>& tik = *p_tik;
    if (tik.rows() != data.rows()) {
      throw runtime_error(
          errorMessage("MixtureModelImpl::mStep",
                       "the posterior probabilities and the data have different rows"));
    }
    const int first = tik.firstIdxCols(), last = tik.lastIdxCols();
    const bool byLabel = aids.p_zi && data.sizeRows() > 0 && aids.tikIsIndicator;
    const int L = components[components.firstIdx()]->p_param_->proba_.lastIdxRows();
    for (int k = first; k <= last; ++k) {
      Array2D<double>& p = components[k]->p_param_->proba_;
      p = 0.0;
    }
    // Weights of every cluster, then the counts one column at a time; the
    // weights w_kj (cluster-major, column jj at k * d + jj) are the totals,
    // re-summed over the observed cells for a column with a NaN.
    const int K = last - first + 1;
    const int d = data.sizeCols();
    std::vector<double> sw(static_cast<std::size_t>(K), 0.0);
    std::vector<double*> table(sw.size());
    for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i) {
      if (byLabel) {
        sw[(*aids.p_zi).elt(i) - first] += 1.0;
      } else {
        for (int k = first; k <= last; ++k) sw[k - first] += tik.elt(i, k);
      }
    }
    std::vector<double> wkj(static_cast<std::size_t>(K) * d);
    for (int j = data.firstIdxCols(), jj = 0; j <= data.lastIdxCols(); ++j, ++jj) {
      bool incomplete = false;
      for (int i = data.firstIdxRows(); i <= data.lastIdxRows() && !incomplete; ++i)
        incomplete = std::isnan(data.elt(i, j));
      for (int k = first; k <= last; ++k) {
        table[k - first] = &components[k]->p_param_->proba_.elt(1, j);  // level l at l - 1
        wkj[(k - first) * d + jj] = incomplete ? 0.0 : sw[k - first];
      }
      for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i) {
        const double x = data.elt(i, j);
        if (std::isnan(x)) continue;
        const int l = hidden::levelCode(x, L);
        if (l == 0) throw Clust::mStepFail;
        if (byLabel) {
          const int k = (*aids.p_zi).elt(i) - first;
          table[k][l - 1] += 1.0;
          if (incomplete) wkj[k * d + jj] += 1.0;
        } else {
          for (int k = first; k <= last; ++k) table[k - first][l - 1] += tik.elt(i, k);
          if (incomplete)
            for (int k = first; k <= last; ++k) wkj[(k - first) * d + jj] += tik.elt(i, k);
        }
      }
    }
    if (aids.p_intervals)
      addSetCells(components, tik, *aids.p_intervals, data.firstIdxCols(), d, wkj);
    if (Reduction::current()) addAcrossProcesses(components, first, last, L, data.cols(), wkj);
    // Under a prior, n0 pseudo-rows with the pooled level frequencies f_l
    // join each cluster: the MAP estimate under a Dirichlet(n0 f + 1) prior.
    const MixturePrior* const p_prior = aids.p_prior;
    const double n0 = p_prior ? hidden::pseudoRows(*p_prior, K) : 0.0;
    for (int k = first; k <= last; ++k) {
      Array2D<double>& p = components[k]->p_param_->proba_;
      for (int j = data.firstIdxCols(), jj = 0; j <= data.lastIdxCols(); ++j, ++jj) {
        double w = wkj[(k - first) * d + jj];
        if (p_prior) {
          const double* const f = &(*aids.p_priorStats)[static_cast<std::size_t>(jj) * L];
          for (int l = 1; l <= L; ++l) p.elt(l, j) += n0 * f[l - 1];
          w += n0;
        }
        if (!(w > 0.0) || !std::isfinite(w)) throw Clust::mStepFail;
        for (int l = 1; l <= L; ++l) p.elt(l, j) /= w;
      }
    }
  }

  /** The pooled level frequencies of every column, f[jj * L + l - 1], over
   *  the observed cells of every process. */
  static std::vector<double> priorStatistics(const Components& components) {
    if (components.empty()) return std::vector<double>();
    const Array2D<double>& data = *components[components.firstIdx()]->p_data_;
    const int L = components[components.firstIdx()]->p_param_->proba_.lastIdxRows();
    const int d = data.sizeCols();
    std::vector<double> counts(static_cast<std::size_t>(L) * d + d, 0.0);
    for (int j = data.firstIdxCols(), jj = 0; j <= data.lastIdxCols(); ++j, ++jj) {
      for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i) {
        const double x = data.elt(i, j);
        if (std::isnan(x)) continue;
        const int l = hidden::levelCode(x, L);
        if (l == 0) continue;
        counts[static_cast<std::size_t>(jj) * L + l - 1] += 1.0;
        counts[static_cast<std::size_t>(L) * d + jj] += 1.0;
      }
    }
    Reduction::sum(counts.data(), static_cast<int>(counts.size()));
    for (int jj = 0; jj < d; ++jj) {
      const double n = counts[static_cast<std::size_t>(L) * d + jj];
      for (int l = 0; l < L; ++l) counts[static_cast<std::size_t>(jj) * L + l] /= n > 0.0 ? n : 1.0;
    }
    counts.resize(static_cast<std::size_t>(L) * d);
    return counts;
  }

  /** The log density of the Dirichlet(n0 f + 1) prior of every (k, j),
   *  over the levels the data take (a level they never take has f_l = 0,
   *  probability 0 and no part in the prior). */
  static double lnPrior(const Components& components, const MixturePrior& prior,
                        const std::vector<double>& stats) {
    if (components.empty()) return 0.0;
    const double n0 = hidden::pseudoRows(prior, components.size());
    const int L = components[components.firstIdx()]->p_param_->proba_.lastIdxRows();
    const int d = components[components.firstIdx()]->p_param_->proba_.sizeCols();
    // ln Gamma of each alpha and of their sum depend on the column only:
    // taken once per column, not once per cluster (EM asks for the prior at
    // every iteration); the sums below add the same terms in the same order.
    std::vector<double> lnGammas(static_cast<std::size_t>(L) * d), lnGammaTotals(d);
    for (int jj = 0; jj < d; ++jj) {
      double total = 0.0;
      for (int l = 1; l <= L; ++l) {
        const std::size_t q = static_cast<std::size_t>(jj) * L + l - 1;
        const double f = stats[q];
        if (!(f > 0.0)) continue;
        const double alpha = n0 * f + 1.0;
        lnGammas[q] = std::lgamma(alpha);
        total += alpha;
      }
      lnGammaTotals[jj] = std::lgamma(total);
    }
    double value = 0.0;
    for (int k = components.firstIdx(); k <= components.lastIdx(); ++k) {
      const Array2D<double>& p = components[k]->p_param_->proba_;
      for (int j = p.firstIdxCols(), jj = 0; j <= p.lastIdxCols(); ++j, ++jj) {
        for (int l = 1; l <= L; ++l) {
          const std::size_t q = static_cast<std::size_t>(jj) * L + l - 1;
          const double f = stats[q];
          if (!(f > 0.0)) continue;
          const double alpha = n0 * f + 1.0;
          value += (alpha - 1.0) * std::log(p.elt(l, j)) - lnGammas[q];
        }
        value += lnGammaTotals[jj];
      }
    }
    return value;
  }

 private:
  /** The level frequencies f_j(l) of the observed cells over every
   *  process's rows: the counts, the observed cells and the cells that are
   *  no level code of each column added across the processes, so that every
   *  process throws Clust::randomInitFail (a column without an observed
   *  cell, a cell that is no level code) or none does. */
  static void spreadFrequencies(const Array2D<double>& data, int L, Array2D<double>& frequency) {
    const int d = data.sizeCols();
    const std::size_t width = static_cast<std::size_t>(L) + 2;
    std::vector<double> counts(width * d, 0.0);
    for (int j = data.firstIdxCols(), jj = 0; j <= data.lastIdxCols(); ++j, ++jj) {
      double* const c = counts.data() + width * jj;
      for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i) {
        const double x = data.elt(i, j);
        if (std::isnan(x)) continue;
        const int l = hidden::levelCode(x, L);
        c[0] += 1.0;
        if (l == 0) {
          c[1] += 1.0;
        } else {
          c[l + 1] += 1.0;
        }
      }
    }
    Reduction::sum(counts.data(), static_cast<int>(counts.size()));
    for (int j = data.firstIdxCols(), jj = 0; j <= data.lastIdxCols(); ++j, ++jj) {
      const double* const c = counts.data() + width * jj;
      if (c[0] == 0.0 || c[1] > 0.0) throw Clust::randomInitFail;
      for (int l = 1; l <= L; ++l) frequency.elt(l, j) = c[l + 1] / c[0];
    }
  }

  /** The cells known to be one of a set of levels (their data cell NaN):
   *  each adds t_ik to w_kj and t_ik times the share of each of its levels
   *  to that level's count, its expected counts under the current table. */
  static void addSetCells(Components& components, const Array2D<double>& tik,
                          const IntervalCells& cells, int firstCol, int d,
                          std::vector<double>& wkj) {
    if (cells.levelOffset.size() != cells.size() + 1) return;
    const int first = tik.firstIdxCols(), last = tik.lastIdxCols();
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const int i = cells.row[c], j = cells.col[c];
      for (int k = first; k <= last; ++k) {
        const double t = tik.elt(i, k);
        wkj[(k - first) * d + (j - firstCol)] += t;
        Array2D<double>& p = components[k]->p_param_->proba_;
        for (std::size_t v = cells.levelOffset[c]; v < cells.levelOffset[c + 1]; ++v) {
          const int l = hidden::levelCode(cells.levelCode[v], p.lastIdxRows());
          if (l == 0) continue;  // not a level of the table: share 0
          p.elt(l, j) += t * cells.levelShare[v * cells.nbCluster + (k - first)];
        }
      }
    }
  }

  /** The weights w_kj and the level counts of the rows of every process:
   *  one reduction of K d (1 + L) values. A column complete in one process
   *  and not in another is still summed right: each process sends the
   *  weight of its own observed cells. */
  static void addAcrossProcesses(Components& components, int first, int last, int L, Range const& J,
                                 std::vector<double>& sw) {
    std::vector<double> values(sw);
    for (int k = first; k <= last; ++k)
      for (int j = J.firstIdx(); j <= J.lastIdx(); ++j)
        for (int l = 1; l <= L; ++l) values.push_back(components[k]->p_param_->proba_.elt(l, j));
    Reduction::sum(values.data(), static_cast<int>(values.size()));
    std::size_t o = 0;
    for (; o < sw.size(); ++o) sw[o] = values[o];
    for (int k = first; k <= last; ++k)
      for (int j = J.firstIdx(); j <= J.lastIdx(); ++j)
        for (int l = 1; l <= L; ++l) components[k]->p_param_->proba_.elt(l, j) = values[o++];
  }
};

}  // namespace ORB

#endif  // ORB_MODELS_CATEGORICALMODELIMPL_H
