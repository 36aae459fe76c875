/* PoissonKernel: the log-densities of the Poisson model with the rates
 * cached per (cluster, variable) at each parameter change.
 *
 * Every cell goes through Funct::poissonLnPdf, Loader's saddle-point form,
 * which is accurate where x ln lambda - lambda - ln x! loses digits to
 * cancellation (large counts near the rate); the values are the
 * component's, bit for bit. lnDensities fills a block: for every cluster
 * one loop per variable over contiguous rows, adding the variables in
 * increasing order from 0.0, exactly the additions of lnDensity. Nothing is
 * allocated there. A NaN cell is unobserved and adds 0 in both (the
 * marginal density of the row's observed cells).
 *
 * A column of small counts (every observed cell a whole number 0..M with M
 * below the column's number of rows and kMaxTabled) takes its values from a
 * table of poissonLnPdf(x, lambda_kj), x = 0..M, made at each parameter
 * change: K (M + 1) evaluations instead of K n, the same values, so the
 * same bits. Other columns, and a cell the table lacks, are evaluated.
 */
#ifndef ORB_MODELS_POISSONKERNEL_H
#define ORB_MODELS_POISSONKERNEL_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "KernelBlock.h"
#include "arrays/Arrays.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"
#include "statistics/PoissonFunctions.h"

namespace ORB {
namespace hidden {

class PoissonKernel {
 public:
  /** The largest count of a column tabled: tables stay small beside the
   *  data and in cache. */
  static const int kMaxTabled = 65535;

  void setData(const Array2D<double>& data) {
    cols_ = data.cols();
    const std::size_t d = static_cast<std::size_t>(cols_.size() > 0 ? cols_.size() : 0);
    incomplete_.assign(d, 0);
    tableSize_.assign(d, 0);
    const double top =
        std::min(static_cast<double>(kMaxTabled), static_cast<double>(data.sizeRows()) - 1.0);
    for (int j = data.firstIdxCols(); j <= data.lastIdxCols(); ++j) {
      bool nan = false, small = true;
      double largest = 0.0;
      for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i) {
        const double x = data.elt(i, j);
        if (std::isnan(x)) {
          nan = true;
          continue;
        }
        small = small && x >= 0.0 && x <= top && x == std::floor(x);
        largest = x > largest ? x : largest;
      }
      incomplete_[j - data.firstIdxCols()] = nan;
      if (small) tableSize_[j - data.firstIdxCols()] = static_cast<int>(largest) + 1;
    }
  }

  template <class Lambda>
  void setParameters(int K, Range const& paramCols, Lambda lambda) {
    K_ = K;
    ready_ = paramCols == cols_;
    if (!ready_) return;
    const std::size_t d = static_cast<std::size_t>(cols_.size() > 0 ? cols_.size() : 0);
    lambda_.resize(static_cast<std::size_t>(K > 0 ? K : 0) * d);
    for (int k = 1; k <= K; ++k)
      for (int j = cols_.firstIdx(), jj = 0; j <= cols_.lastIdx(); ++j, ++jj)
        lambda_[(k - 1) * d + jj] = lambda(k, j);
    // The tables of the small-count columns, (k, j) at tableStart_[p].
    tableStart_.assign(lambda_.size(), -1);
    std::size_t size = 0;
    for (std::size_t p = 0; p < lambda_.size(); ++p) {
      const int m = tableSize_[p % d];
      if (m == 0) continue;
      tableStart_[p] = static_cast<long>(size);
      size += static_cast<std::size_t>(m);
    }
    table_.resize(size);
    for (std::size_t p = 0; p < lambda_.size(); ++p) {
      if (tableStart_[p] < 0) continue;
      double* const t = table_.data() + tableStart_[p];
      for (int x = 0; x < tableSize_[p % d]; ++x)
        t[x] = Funct::poissonLnPdf(static_cast<double>(x), lambda_[p]);
    }
  }

  double lnDensity(const Array2D<double>& data, int i, int k) const {
    checkReady();
    const std::size_t d = static_cast<std::size_t>(cols_.size());
    const double* const l = lambda_.data() + (k - 1) * d;
    double sum = 0.0;
    for (int j = cols_.firstIdx(), jj = 0; j <= cols_.lastIdx(); ++j, ++jj) {
      const double x = data.elt(i, j);
      if (incomplete_[jj] && x != x) continue;
      sum += Funct::poissonLnPdf(x, l[jj]);
    }
    return sum;
  }

  void lnDensities(const Array2D<double>& data, int first, int last, double* out, int ld) const {
    checkReady();
    const int m = last - first + 1;
    if (m <= 0) return;
    forClusterColumns(K_, cols_, m, out, ld, [&](double* o, int j, std::size_t jj, std::size_t p) {
      const double lambda = lambda_[p];
      const double* const x = &data.elt(first, j);
      if (tableStart_[p] >= 0) {
        // Every cell is checked against the table: the data may change
        // after setData (missing counts drawn in place), and a count the
        // table lacks is evaluated.
        const double* const t = table_.data() + tableStart_[p];
        const double size = tableSize_[jj];
        const bool skipNaN = incomplete_[jj];
        for (int r = 0; r < m; ++r) {
          const double v = x[r];
          if (skipNaN && v != v) continue;
          if (v >= 0.0 && v < size && v == static_cast<double>(static_cast<int>(v))) {
            o[r] += t[static_cast<int>(v)];
          } else {
            o[r] += Funct::poissonLnPdf(v, lambda);
          }
        }
      } else if (incomplete_[jj]) {
        for (int r = 0; r < m; ++r) {
          if (x[r] == x[r]) o[r] += Funct::poissonLnPdf(x[r], lambda);
        }
      } else {
        for (int r = 0; r < m; ++r) o[r] += Funct::poissonLnPdf(x[r], lambda);
      }
    });
  }

 private:
  void checkReady() const {
    if (!ready_) throwUnsizedKernel();
  }

  Range cols_;
  int K_ = 0;
  bool ready_ = false;
  std::vector<unsigned char> incomplete_;  // per data column: holds NaN cells
  std::vector<int> tableSize_;             // per data column: M + 1 when tabled, else 0
  std::vector<double> lambda_;             // per (k, j), cluster-major
  std::vector<long> tableStart_;           // per (k, j): where its table starts, -1 for none
  std::vector<double> table_;
};

}  // namespace hidden
}  // namespace ORB

#endif  // ORB_MODELS_POISSONKERNEL_H
