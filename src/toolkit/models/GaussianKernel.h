/* GaussianKernel: the log-densities of a diagonal Gaussian model with
 * constants cached per (cluster, variable).
 *
 * The normal log-density is -(ln sigma + ln sqrt(2 pi) + z^2 / 2) with
 * z = (x - mu) / sigma, evaluated as Law::Normal::lpdf does but with
 * c = ln sigma + ln sqrt(2 pi) and 1 / sigma computed once per parameter
 * update, z taken as (x - mu) times 1 / sigma (a division per cell bounded
 * the E-step): within an ulp or two of the law's value
 * (VectorMath::addNormalTerms, which the processor's widest lanes run). The cached form is
 * taken for a (k, j) when data column j holds only finite values (checked
 * once per setData) and sigma_kj != 0; otherwise each cell of that (k, j)
 * goes through the law itself (0 or -infinity for sigma = 0, the law's
 * domain error for a non-finite x).
 *
 * A column whose only non-finite cells are NaN is incomplete: a NaN cell is
 * an unobserved cell and contributes 0 (the log-density of a row is then
 * that of its observed cells, the marginal of a diagonal model); its other
 * cells take the cached form as in a finite column, the NaN lanes being
 * masked without a branch.
 *
 * lnDensities fills a block: for every cluster one tight loop per variable
 * over contiguous rows, adding the variables in increasing order from 0.0,
 * exactly the additions of lnDensity (per sample). Nothing is allocated there.
 */
#ifndef ORB_MODELS_GAUSSIANKERNEL_H
#define ORB_MODELS_GAUSSIANKERNEL_H

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "KernelBlock.h"
#include "arrays/Arrays.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"
#include "statistics/Normal.h"
#include "statistics/VectorMath.h"

namespace ORB {
namespace hidden {

class GaussianKernel {
 public:
  /** Which columns of data hold only finite values, and which only finite
   *  values and NaN (incomplete). */
  void setData(const Array2D<double>& data) {
    cols_ = data.cols();
    const std::size_t d = static_cast<std::size_t>(cols_.size() > 0 ? cols_.size() : 0);
    finite_.assign(d, 1);
    incomplete_.assign(d, 0);
    for (int j = cols_.firstIdx(); j <= cols_.lastIdx(); ++j) {
      int nbNaN = 0, nbInfinite = 0;
      if (data.sizeRows() > 0) {
        const double* const x = &data.elt(data.firstIdxRows(), j);
        for (int r = 0; r < data.sizeRows(); ++r) {
          nbNaN += x[r] != x[r];
          nbInfinite += x[r] == x[r] && !std::isfinite(x[r]);
        }
      }
      finite_[j - cols_.firstIdx()] = nbNaN == 0 && nbInfinite == 0;
      incomplete_[j - cols_.firstIdx()] = nbNaN > 0 && nbInfinite == 0;
    }
  }

  /** Rebuilds the constants from mean(k) (a point) and sigma(k, j) for
   *  k = 1..K, over the data columns; a record not sized for them leaves the
   *  kernel unusable until the next call (see checkReady). */
  template <class Mean, class Sigma>
  void setParameters(int K, Range const& paramCols, Mean mean, Sigma sigma) {
    K_ = K;
    ready_ = (paramCols == cols_);
    if (!ready_) return;
    const std::size_t d = static_cast<std::size_t>(cols_.size() > 0 ? cols_.size() : 0);
    const std::size_t size = static_cast<std::size_t>(K > 0 ? K : 0) * d;
    mu_.resize(size);
    sigma_.resize(size);
    inverseSigma_.resize(size);
    c_.resize(size);
    fast_.resize(size);
    for (int k = 1; k <= K; ++k) {
      const Array2DPoint<double>& m = mean(k);
      for (int j = cols_.firstIdx(); j <= cols_.lastIdx(); ++j) {
        const std::size_t o = (k - 1) * d + (j - cols_.firstIdx());
        const double s = sigma(k, j);
        mu_[o] = m.elt(j);
        sigma_[o] = s;
        inverseSigma_[o] = 1.0 / s;
        c_[o] = std::log(s) + 0.9189385332046728;  // ln sigma + ln sqrt(2 pi)
        const std::size_t jj = j - cols_.firstIdx();
        fast_[o] = (finite_[jj] || incomplete_[jj]) && s != 0.0;
      }
    }
  }

  double lnDensity(const Array2D<double>& data, int i, int k) const {
    checkReady();
    const std::size_t d = static_cast<std::size_t>(cols_.size());
    const std::size_t o = (k - 1) * d;
    double sum = 0.0;
    for (int j = cols_.firstIdx(), jj = 0; j <= cols_.lastIdx(); ++j, ++jj) {
      const double x = data.elt(i, j);
      if (incomplete_[jj] && x != x) continue;
      sum += fast_[o + jj]
                 ? VectorMath::normalTerm(x, mu_[o + jj], inverseSigma_[o + jj], c_[o + jj])
                 : Law::Normal::lpdf(x, mu_[o + jj], sigma_[o + jj]);
    }
    return sum;
  }

  void lnDensities(const Array2D<double>& data, int first, int last, double* out, int ld) const {
    checkReady();
    const int m = last - first + 1;
    if (m <= 0) return;
    forClusterColumns(K_, cols_, m, out, ld, [&](double* o, int j, std::size_t jj, std::size_t p) {
      const double mu = mu_[p], sigma = sigma_[p], c = c_[p];
      const double* const x = &data.elt(first, j);
      if (fast_[p] && incomplete_[jj]) {
        VectorMath::addObservedNormalTerms(o, x, m, mu, inverseSigma_[p], c);
      } else if (fast_[p]) {
        VectorMath::addNormalTerms(o, x, m, mu, inverseSigma_[p], c);
      } else if (incomplete_[jj]) {
        for (int r = 0; r < m; ++r) {
          if (x[r] == x[r]) o[r] += Law::Normal::lpdf(x[r], mu, sigma);
        }
      } else {
        for (int r = 0; r < m; ++r) o[r] += Law::Normal::lpdf(x[r], mu, sigma);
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
  std::vector<unsigned char> finite_, incomplete_;  // per data column
  // per (k, j), cluster-major
  std::vector<double> mu_, sigma_, inverseSigma_, c_;
  std::vector<unsigned char> fast_;
};

}  // namespace hidden
}  // namespace ORB

#endif  // ORB_MODELS_GAUSSIANKERNEL_H
