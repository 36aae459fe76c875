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
 */
#ifndef ORB_MODELS_POISSONKERNEL_H
#define ORB_MODELS_POISSONKERNEL_H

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
  void setData(const Array2D<double>& data) {
    cols_ = data.cols();
    incomplete_.assign(static_cast<std::size_t>(cols_.size() > 0 ? cols_.size() : 0), 0);
    for (int j = data.firstIdxCols(); j <= data.lastIdxCols(); ++j) {
      bool nan = false;
      for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i)
        nan = nan || std::isnan(data.elt(i, j));
      incomplete_[j - data.firstIdxCols()] = nan;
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
      if (incomplete_[jj]) {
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
  std::vector<double> lambda_;  // per (k, j), cluster-major
};

}  // namespace hidden
}  // namespace ORB

#endif  // ORB_MODELS_POISSONKERNEL_H
