/* MixtureModelImpl: the estimation functions of a model family, one
 * specialisation per parameter record (GaussianModelImpl.h,
 * GammaModelImpl.h, CategoricalModelImpl.h, PoissonModelImpl.h). All are
 * static and work on the model's array of components:
 *
 *   randomInit(components, streams)   starting parameters from the data alone,
 *                                     drawn from the streams handed in (over
 *                                     every process's rows when the streams
 *                                     say they are spread: drawnRows(), and
 *                                     column statistics added across them)
 *   initializeStep(components, p_tik) first estimation, robust estimators
 *   mStep(components, p_tik, aids)    the M-step (MAP under aids.p_prior)
 *   priorStatistics(components)       the pooled column statistics a prior
 *                                     is centred on (all processes' rows)
 *   lnPrior(components, prior, stats) the log prior density, up to a
 *                                     constant of the data and K
 *
 * The cluster loop runs over the column indices k of tik, component k
 * describing cluster k; the weights of cluster k are column k of tik paired
 * with the data rows of the same index. Failures are thrown as
 * Clust::exceptions values; values already written for earlier clusters
 * stay. With an empty component array the functions do nothing.
 *
 * EstimationAids carries what a model knows about its data and which the
 * plain formulas do not need: the partition (used when tik is exactly its
 * indicator, after a C- or S-step), the logarithms of the data cells and
 * which columns hold only regular values. They change the cost, never a bit
 * of the result. The one aid that changes what is summed is p_incomplete:
 * a NaN cell of such a column is an unobserved cell (missing at random),
 * left out of every sum, so that each (cluster, variable) is estimated from
 * the observed cells of its variable (the EM of the marginal likelihood).
 */
#ifndef ORB_MODELS_MIXTUREMODELIMPL_H
#define ORB_MODELS_MIXTUREMODELIMPL_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "arrays/Arrays.h"
#include "clustering/ClusteringVocabulary.h"
#include "clustering/MixturePrior.h"
#include "sdk/Reduction.h"
#include "statistics/LawStreams.h"
#include "statistics/Uniform.h"

namespace ORB {

/** Cells known only to lie in an interval or to be one of a finite set of
 *  values (their data cell is NaN): for every cell (row and column of the
 *  data) and cluster, the mean, variance and mean logarithm of the cluster's
 *  law restricted to the cell's set, under the parameters before the M-step
 *  (the expectation step of the sufficient statistics of EM). The M-step
 *  sums them with weight t_ik as if they were observed values. Entry
 *  c * nbCluster + (k - first cluster).
 *
 *  For a categorical model the set is one of level codes: the values of
 *  cell c are levelCode[levelOffset[c] .. levelOffset[c + 1]), and under
 *  cluster k the share of value v is levelShare[v * nbCluster + (k - first
 *  cluster)], p_kj(l) over the set's total (the cell's expected level
 *  counts). Empty for the other models. */
struct IntervalCells {
  std::vector<int> row, col;
  int nbCluster = 0;
  std::vector<double> mean, variance, meanLog;
  std::vector<std::size_t> levelOffset;
  std::vector<double> levelCode, levelShare;
  std::size_t size() const { return row.size(); }
};

struct EstimationAids {
  /** Labels 1..K of the samples, or null. */
  const Array2DVector<int>* p_zi = nullptr;
  /** ln x of every data cell (same ranges as the data), or null. */
  const Array2D<double>* p_lnData = nullptr;
  /** Per data column (entry j - first column): nonzero when every cell is
   *  finite (and, for the Gamma family, positive), or null. */
  const unsigned char* p_regular = nullptr;
  /** tik is the indicator of *p_zi (the composer says so after a C- or
   *  S-step): the sums may then go by label. */
  bool tikIsIndicator = false;
  /** Per data column: nonzero when the column holds NaN cells and every other
   *  cell is regular; its NaN cells are left out of the sums. Null: none. */
  const unsigned char* p_incomplete = nullptr;
  /** Interval cells whose expected statistics join the sums, or null. */
  const IntervalCells* p_intervals = nullptr;
  /** The prior of a MAP M-step and the pooled statistics of the columns it
   *  is centred on (the family's priorStatistics), or null: the plain
   *  maximum-likelihood M-step. */
  const MixturePrior* p_prior = nullptr;
  const std::vector<double>* p_priorStats = nullptr;
};

namespace hidden {
/** A row of data drawn uniformly, r = floor(u n) + first row with u one
 *  draw of Law::Uniform::rand(stream, 0, 1): the random starts of every
 *  family (data must have rows). */
inline int drawnRow(RandomGenerator& stream, const Array2D<double>& data) {
  const double u = Law::Uniform::rand(stream, 0.0, 1.0);
  return static_cast<int>(std::floor(u * data.sizeRows())) + data.firstIdxRows();
}

/** The values of the rows a random start draws, one row per draw of
 *  drawnRow() (nbRow of them, in turn), end to end: values[r d + (j - first
 *  column)]. When the rows are spread over processes (streams.nbRowTotal
 *  >= 0) each is drawn among every process's rows, as one process holding
 *  them all in rank order draws it, and its values are those of the process
 *  holding it, the others adding zeros (one reduction: the sum is the
 *  values, an unobserved NaN cell included). Throws Clust::randomInitFail
 *  without rows. */
inline std::vector<double> drawnRows(const LawStreams& streams, const Array2D<double>& data,
                                     int nbRow) {
  const int d = data.sizeCols();
  std::vector<double> values(static_cast<std::size_t>(nbRow) * d, 0.0);
  const bool spread = streams.nbRowTotal >= 0;
  if ((spread ? streams.nbRowTotal : data.sizeRows()) <= 0) throw Clust::randomInitFail;
  for (int r = 0; r < nbRow; ++r) {
    int i = 0;
    if (spread) {
      const double u = Law::Uniform::rand(streams.uniform, 0.0, 1.0);
      const std::int64_t row =
          static_cast<std::int64_t>(std::floor(u * static_cast<double>(streams.nbRowTotal))) -
          streams.rowOffset;
      if (row < 0 || row >= data.sizeRows()) continue;
      i = static_cast<int>(row) + data.firstIdxRows();
    } else {
      i = drawnRow(streams.uniform, data);
    }
    for (int j = data.firstIdxCols(), jj = 0; j <= data.lastIdxCols(); ++j, ++jj)
      values[static_cast<std::size_t>(r) * d + jj] = data.elt(i, j);
  }
  if (spread) Reduction::sum(values.data(), static_cast<int>(values.size()));
  return values;
}
}  // namespace hidden

/** The K components of a model, indexed 1..K, each owned by its entry. */
template <class Component>
using ComponentTable = Array1D<std::unique_ptr<Component> >;

template <class Array, class Parameters>
struct MixtureModelImpl;

}  // namespace ORB

#endif  // ORB_MODELS_MIXTUREMODELIMPL_H
