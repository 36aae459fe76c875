/* GaussianKernel: the log-densities of a diagonal Gaussian model with
 * constants cached per (cluster, variable).
 *
 * The normal log-density is -(ln sigma + ln sqrt(2 pi) + z^2 / 2) with
 * z = (x - mu) / sigma, evaluated with the very operations of
 * Law::Normal::lpdf but with c = ln sigma + ln sqrt(2 pi) computed once per
 * parameter update: the values are the law's, bit for bit. The cached form is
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
    c_.resize(size);
    fast_.resize(size);
    for (int k = 1; k <= K; ++k) {
      const Array2DPoint<double>& m = mean(k);
      for (int j = cols_.firstIdx(); j <= cols_.lastIdx(); ++j) {
        const std::size_t o = (k - 1) * d + (j - cols_.firstIdx());
        const double s = sigma(k, j);
        mu_[o] = m.elt(j);
        sigma_[o] = s;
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
      sum += fast_[o + jj] ? term(x, mu_[o + jj], sigma_[o + jj], c_[o + jj])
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
        addObservedTerms(o, x, m, mu, sigma, c);
      } else if (fast_[p]) {
        addTerms(o, x, m, mu, sigma, c);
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
  static double term(double x, double mu, double sigma, double c) {
    const double z = (x - mu) / sigma;
    return -(c + 0.5 * z * z);
  }

  /** o[r] += term(x[r], ...) for r < m. The division bounds this loop, and
   *  R builds packages at -O2, where GCC does not vectorise it: the lanes are
   *  spelled out with the compiler's vector extension (GCC, clang), each
   *  lane doing term()'s operations in term()'s order, so every value keeps
   *  its bits; other compilers take the scalar loop. */
  static void addTerms(double* o, const double* x, int m, double mu, double sigma, double c) {
    int r = 0;
#if defined(__GNUC__)
    typedef double Lanes __attribute__((vector_size(4 * sizeof(double))));
    const Lanes vmu = {mu, mu, mu, mu}, vsigma = {sigma, sigma, sigma, sigma};
    const Lanes vc = {c, c, c, c}, half = {0.5, 0.5, 0.5, 0.5};
    for (; r + 4 <= m; r += 4) {
      Lanes vx, vo;
      std::memcpy(&vx, x + r, sizeof vx);  // no alignment assumed
      std::memcpy(&vo, o + r, sizeof vo);
      const Lanes z = (vx - vmu) / vsigma;
      vo += -(vc + half * z * z);
      std::memcpy(o + r, &vo, sizeof vo);
    }
#endif
    for (; r < m; ++r) o[r] += term(x[r], mu, sigma, c);
  }
  /** addTerms for an incomplete column: a NaN x adds 0 (the lane's term is
   *  NaN and is cleared by the comparison mask x == x). */
  static void addObservedTerms(double* o, const double* x, int m, double mu, double sigma,
                               double c) {
    int r = 0;
#if defined(__GNUC__)
    typedef double Lanes __attribute__((vector_size(4 * sizeof(double))));
    typedef long long Mask __attribute__((vector_size(4 * sizeof(long long))));
    const Lanes vmu = {mu, mu, mu, mu}, vsigma = {sigma, sigma, sigma, sigma};
    const Lanes vc = {c, c, c, c}, half = {0.5, 0.5, 0.5, 0.5};
    for (; r + 4 <= m; r += 4) {
      Lanes vx, vo;
      std::memcpy(&vx, x + r, sizeof vx);
      std::memcpy(&vo, o + r, sizeof vo);
      const Lanes z = (vx - vmu) / vsigma;
      const Lanes t = -(vc + half * z * z);
      const Mask seen = (Mask)(vx == vx);
      vo += (Lanes)((Mask)t & seen);
      std::memcpy(o + r, &vo, sizeof vo);
    }
#endif
    for (; r < m; ++r) {
      if (x[r] == x[r]) o[r] += term(x[r], mu, sigma, c);
    }
  }
  void checkReady() const {
    if (!ready_) throwUnsizedKernel();
  }

  Range cols_;
  int K_ = 0;
  bool ready_ = false;
  std::vector<unsigned char> finite_, incomplete_;  // per data column
  // per (k, j), cluster-major
  std::vector<double> mu_, sigma_, c_;
  std::vector<unsigned char> fast_;
};

}  // namespace hidden
}  // namespace ORB

#endif  // ORB_MODELS_GAUSSIANKERNEL_H
