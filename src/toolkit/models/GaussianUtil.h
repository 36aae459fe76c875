/* GaussianUtil: the mean estimators shared by the diagonal Gaussian models
 * (template parameter: the component class).
 *
 *   randomMean   every cluster's mean := a data row drawn uniformly
 *                (one uniform of streams.uniform, r = floor(u n) + first row;
 *                among every process's rows when they are spread: drawnRows());
 *   initialMean  robust weighted means (Stat::meanSafe: NaN values and
 *                weights skipped, absolute weights);
 *   updateMean   plain weighted means S / S_w (0 when S_w = 0, NaN without
 *                rows), all clusters in one pass per data column.
 *
 * A mean that is NaN or infinite after initialMean or updateMean throws
 * Clust::mStepFail; the clusters before it keep their new means.
 */
#ifndef ORB_MODELS_GAUSSIANUTIL_H
#define ORB_MODELS_GAUSSIANUTIL_H

#include <cmath>
#include <limits>

#include "ColumnSums.h"
#include "MixtureModelImpl.h"
#include "PriorStatistics.h"
#include "clustering/ClusteringVocabulary.h"
#include "statistics/DescriptiveStatistics.h"
#include "statistics/LawStreams.h"
#include "statistics/Uniform.h"

namespace ORB {

namespace hidden {
/** Column k of tik as an owned vector (the weights of cluster k). */
inline void copyWeights(const Array2D<double>& tik, int k, Array2DVector<double>& w) {
  w.resize(tik.rows());
  for (int i = tik.firstIdxRows(); i <= tik.lastIdxRows(); ++i) w.elt(i) = tik.elt(i, k);
}
inline void fitColumns(Array2DPoint<double>& point, Range const& J) {
  if (point.cols() != J) point.resize(J);
}
}  // namespace hidden

template <class Component>
struct GaussianUtil {
  template <class Components>
  static void randomMean(Components& components, const LawStreams& streams) {
    if (components.empty()) return;
    const Array2D<double>& data = *components[components.firstIdx()]->p_data_;
    // (a row cannot be drawn from no data: drawnRows() throws)
    const int d = data.sizeCols();
    const std::vector<double> rows = hidden::drawnRows(streams, data, components.size());
    // The columns' means over every process's rows, when the rows are
    // spread and a drawn cell is unobserved (every process sees the same
    // drawn values, so all of them take this collective step or none).
    std::vector<double> pooled;
    for (int k = components.firstIdx(), r = 0; k <= components.lastIdx(); ++k, ++r) {
      Array2DPoint<double>& mean = components[k]->p_param_->mean_;
      hidden::fitColumns(mean, data.cols());
      for (int j = data.firstIdxCols(), jj = 0; j <= data.lastIdxCols(); ++j, ++jj) {
        // An unobserved cell of the drawn row: the mean of its column instead.
        const double x = rows[static_cast<std::size_t>(r) * d + jj];
        if (x == x) {
          mean.elt(j) = x;
        } else if (streams.nbRowTotal >= 0) {
          if (pooled.empty()) pooled = hidden::pooledColumns(data, false, false);
          const std::size_t o = hidden::pooledIndex(jj);
          mean.elt(j) = pooled[o] > 0.0 ? pooled[o + 1] : std::numeric_limits<double>::quiet_NaN();
        } else {
          mean.elt(j) = Stat::meanSafe(data.col(j));
        }
      }
    }
  }

  template <class Components>
  static void initialMean(Components& components, const Array2D<double>* p_tik) {
    if (components.empty()) return;
    const Array2D<double>& data = *components[components.firstIdx()]->p_data_;
    Array2DVector<double> w;
    for (int k = p_tik->firstIdxCols(); k <= p_tik->lastIdxCols(); ++k) {
      hidden::copyWeights(*p_tik, k, w);
      Array2DPoint<double>& mean = components[k]->p_param_->mean_;
      mean = Stat::meanSafe(data, w);
      if (mean.nbValues() != mean.sizeCols()) throw Clust::mStepFail;
    }
  }

  template <class Components>
  static void updateMean(Components& components, const Array2D<double>* p_tik) {
    if (components.empty()) return;
    hidden::ColumnSums sums(*components[components.firstIdx()]->p_data_, *p_tik, EstimationAids(),
                            "GaussianUtil::updateMean");
    updateMean(components, sums);
  }

  /** updateMean on sums made for the data and tik (sw and sx are computed here). */
  template <class Components>
  static void updateMean(Components& components, hidden::ColumnSums& sums) {
    if (components.empty()) return;
    const Array2D<double>& data = *components[components.firstIdx()]->p_data_;
    sums.sums(false);
    const bool noRow = sums.nbRow() <= 0;
    for (int k = sums.firstCluster(); k < sums.firstCluster() + sums.nbCluster(); ++k) {
      Array2DPoint<double>& mean = components[k]->p_param_->mean_;
      hidden::fitColumns(mean, data.cols());
      for (int j = data.firstIdxCols(); j <= data.lastIdxCols(); ++j) {
        const std::size_t o = sums.index(k, j);
        mean.elt(j) = noRow ? std::numeric_limits<double>::quiet_NaN()
                            : (sums.sw[o] != 0.0 ? sums.sx[o] / sums.sw[o] : 0.0);
      }
      if (mean.nbValues() != mean.sizeCols()) throw Clust::mStepFail;
    }
  }
};

}  // namespace ORB

#endif  // ORB_MODELS_GAUSSIANUTIL_H
