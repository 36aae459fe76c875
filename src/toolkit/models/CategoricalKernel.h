/* CategoricalKernel: the log-densities of the categorical model from a
 * K x d table of log-probabilities indexed by the level code.
 *
 * setData turns every cell into its integer level code once (0 for a value
 * that is not a level code: its log-probability is -infinity, as in
 * CategoricalComponent; L + 1 for a NaN cell, which is unobserved: its entry
 * is 0, so that it is left out of its row's log-density); setParameters stores log(p_kj(l)) for
 * every cluster, variable and level, so that a cell costs one table look-up and one addition. The
 * values are those of CategoricalComponent, bit for bit (the same std::log of the same probability,
 * added in the same order).
 *
 * lnDensities fills a block: for every cluster one tight loop per variable
 * over contiguous rows, adding the variables in increasing order from 0.0,
 * exactly the additions of lnDensity (per sample). Nothing is allocated
 * there.
 */
#ifndef ORB_MODELS_CATEGORICALKERNEL_H
#define ORB_MODELS_CATEGORICALKERNEL_H

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "CategoricalComponent.h"
#include "KernelBlock.h"
#include "arrays/Arrays.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"

namespace ORB {
namespace hidden {

class CategoricalKernel {
 public:
  /** The level codes of data (largest code nbLevel), column major. */
  void setData(const Array2D<double>& data, int nbLevel) {
    rows_ = data.rows();
    cols_ = data.cols();
    nbLevel_ = nbLevel;
    const std::size_t n = static_cast<std::size_t>(rows_.size() > 0 ? rows_.size() : 0);
    const std::size_t d = static_cast<std::size_t>(cols_.size() > 0 ? cols_.size() : 0);
    codes_.assign(n * d, 0);
    for (int j = cols_.firstIdx(), jj = 0; j <= cols_.lastIdx(); ++j, ++jj) {
      for (std::size_t r = 0; r < n; ++r) {
        const double x = data.elt(rows_.firstIdx() + static_cast<int>(r), j);
        codes_[jj * n + r] = std::isnan(x) ? nbLevel + 1 : levelCode(x, nbLevel);
      }
    }
  }

  /** Rebuilds the table from proba(k) (the K records' level tables); a
   *  record not sized for the data leaves the kernel unusable until the next
   *  call (see checkReady). */
  template <class Proba>
  void setParameters(int K, Range const& paramCols, Proba proba) {
    K_ = K;
    ready_ = paramCols == cols_;
    if (!ready_) return;
    const std::size_t d = static_cast<std::size_t>(cols_.size() > 0 ? cols_.size() : 0);
    const std::size_t L1 = static_cast<std::size_t>(nbLevel_) + 2;
    lnp_.assign(static_cast<std::size_t>(K > 0 ? K : 0) * d * L1,
                -std::numeric_limits<double>::infinity());
    for (int k = 1; k <= K; ++k) {
      const Array2D<double>& p = proba(k);
      if (p.lastIdxRows() < nbLevel_) {
        ready_ = false;
        return;
      }
      for (int j = cols_.firstIdx(), jj = 0; j <= cols_.lastIdx(); ++j, ++jj) {
        double* const t = &lnp_[((k - 1) * d + jj) * L1];
        for (int l = 1; l <= nbLevel_; ++l) t[l] = lnProbability(p.elt(l, j));
        t[nbLevel_ + 1] = 0.0;
      }
    }
  }

  double lnDensity(int i, int k) const {
    checkReady();
    const std::size_t n = static_cast<std::size_t>(rows_.size());
    const std::size_t d = static_cast<std::size_t>(cols_.size());
    const std::size_t L1 = static_cast<std::size_t>(nbLevel_) + 2;
    const std::size_t r = static_cast<std::size_t>(i - rows_.firstIdx());
    const double* const t = lnp_.data() + (k - 1) * d * L1;
    double sum = 0.0;
    for (std::size_t jj = 0; jj < d; ++jj) sum += t[jj * L1 + codes_[jj * n + r]];
    return sum;
  }

  void lnDensities(int first, int last, double* out, int ld) const {
    checkReady();
    const int m = last - first + 1;
    if (m <= 0) return;
    const std::size_t n = static_cast<std::size_t>(rows_.size());
    const std::size_t L1 = static_cast<std::size_t>(nbLevel_) + 2;
    const std::size_t r0 = static_cast<std::size_t>(first - rows_.firstIdx());
    forClusterColumns(K_, cols_, m, out, ld, [&](double* o, int, std::size_t jj, std::size_t p) {
      const double* const t = &lnp_[p * L1];
      const int* const c = &codes_[jj * n + r0];
      for (int r = 0; r < m; ++r) o[r] += t[c[r]];
    });
  }

 private:
  void checkReady() const {
    if (!ready_) throwUnsizedKernel();
  }

  Range rows_, cols_;
  int nbLevel_ = 0;
  int K_ = 0;
  bool ready_ = false;
  std::vector<int> codes_;   // per cell, column major
  std::vector<double> lnp_;  // per (k, j), cluster-major, then code 0..L + 1
};

}  // namespace hidden
}  // namespace ORB

#endif  // ORB_MODELS_CATEGORICALKERNEL_H
