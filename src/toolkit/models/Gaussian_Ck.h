/* Gaussian_Ck and Gaussian_C: the Gaussian mixtures with full covariance
 * matrices, for a data set of correlated real variables. Gaussian_Ck has a
 * mean vector mu_k and a covariance matrix Sigma_k per cluster (K (d + d (d +
 * 1) / 2) free parameters, mclust's VVV); Gaussian_C one covariance Sigma
 * shared by the clusters (K d + d (d + 1) / 2, mclust's EEE).
 *
 * Estimation: FullGaussianModelImpl.h. Log-densities: through the Cholesky
 * factor L_k of each covariance, cached with U_k = L_k^{-1} at each
 * parameter update,
 *   ln f_k(x) = -|U_k (x - mu_k)|^2 / 2 - sum_j ln L_k,jj - d ln sqrt(2 pi),
 * for a row whose cells are all observed, the rows of a block taken
 * together in chunks on the stack (nothing is allocated there); a row with
 * unobserved (NaN) cells has the density of its observed sub-vector, whose
 * covariance is the sub-matrix of Sigma_k (factored for that row, in
 * per-thread scratch sized once). A covariance that is not positive
 * definite (only after parameters are set from outside) gives -infinity.
 *
 * Exported tables: `mean` (K x d) and `cov` (K x d^2: row k is Sigma_k,
 * column major). Print-out, per cluster:
 *
 *   ---> Component 1
 *   mean_ = 0.5 1.25
 *   covariance_ =
 *   1 0.5
 *   0.5 2
 */
#ifndef ORB_MODELS_GAUSSIAN_CK_H
#define ORB_MODELS_GAUSSIAN_CK_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "FullGaussianModelImpl.h"
#include "IMixtureModel.h"
#include "io/ExportToCsv.h"

namespace ORB {

template <class Array, bool Shared>
class FullGaussianModel;

template <class Array>
using Gaussian_Ck = FullGaussianModel<Array, false>;
template <class Array>
using Gaussian_C = FullGaussianModel<Array, true>;

namespace hidden {
template <class Array_, bool Shared>
struct MixtureModelTraits<FullGaussianModel<Array_, Shared>> {
  using Array = Array_;
  using Parameters = FullGaussianParameters<Shared>;
  using Component = FullGaussianComponent<Array_, FullGaussianParameters<Shared>>;
};

inline hidden::ObservedScratch& fullGaussianRowScratch(int d) {
  static thread_local hidden::ObservedScratch scratch;
  scratch.reserve(d);
  return scratch;
}
}  // namespace hidden

template <class Array, bool Shared>
class FullGaussianModel : public IMixtureModel<FullGaussianModel<Array, Shared>> {
  using Base = IMixtureModel<FullGaussianModel<Array, Shared>>;
  friend Base;

 public:
  using Parameters = FullGaussianParameters<Shared>;

  explicit FullGaussianModel(int nbCluster) : Base(nbCluster) {}
  FullGaussianModel(const FullGaussianModel& other)
      : Base(other),
        incompleteRows_(other.incompleteRows_),
        d_(other.d_),
        mu_(other.mu_),
        U_(other.U_),
        c_(other.c_),
        valid_(other.valid_) {}

  double lnComponentProbability(int i, int k) const {
    this->refreshIfStale();
    double out;
    lnDensities(i, i, k, k, &out, 1);
    return out;
  }
  void lnComponentProbabilities(int first, int last, double* out, int ld) const {
    this->refreshIfStale();
    for (int k = 1; k <= this->nbCluster_; ++k)
      lnDensities(first, last, k, k, out + static_cast<std::ptrdiff_t>(k - 1) * ld, 1);
  }

  int nbFreeParameter() const {
    const int d = this->nbVariable_, K = this->nbCluster_;
    const int covariance = d * (d + 1) / 2;
    return K * d + (Shared ? covariance : K * covariance);
  }

  void writeParameters(std::ostream& os) const {
    for (int k = this->components_.firstIdx(); k <= this->components_.lastIdx(); ++k) {
      const Parameters& P = this->parameters(k);
      const int d = P.dim();
      os << "---> Component " << k << "\n";
      writeParameterTable(os, "mean_ = ", P.mean_);
      Array2D<double> cov(Range(1, d), Range(1, d));
      for (int l = 0; l < d; ++l)
        for (int j = 0; j < d; ++j)
          cov.elt(j + 1, l + 1) = P.cov_[j + static_cast<std::size_t>(l) * d];
      writeParameterTable(os, "covariance_ =\n", cov);
    }
  }

  /** Means (K x d) and covariances (K x d^2, each row one matrix, column
   *  major). */
  void exportParameters(Array2D<double>& first, Array2D<double>& second) const {
    const Range K(1, this->nbCluster_);
    const Range J = this->nbCluster_ > 0 ? this->parameters(1).range_ : Range();
    const int d = J.size() > 0 ? J.size() : 0;
    first.resize(K, J);
    second.resize(K, Range(1, d * d));
    for (int k = 1; k <= this->nbCluster_; ++k) {
      const Parameters& P = this->parameters(k);
      for (int j = J.firstIdx(); j <= J.lastIdx(); ++j) first.elt(k, j) = P.mean_.elt(j);
      for (int o = 0; o < d * d; ++o) second.elt(k, o + 1) = P.cov_[o];
    }
  }
  /** Sets the parameters from tables of the form exportParameters gives
   *  (rows 1..K in order); a covariance that is not positive definite gives
   *  its cluster the density 0 until the next M-step. */
  void importParameters(const Array2D<double>& first, const Array2D<double>& second) {
    const int K = this->nbCluster_;
    const Range J = K > 0 ? this->parameters(1).range_ : Range();
    const int d = J.size() > 0 ? J.size() : 0;
    if (first.sizeRows() != K || first.sizeCols() != d || second.sizeRows() != K ||
        second.sizeCols() != d * d) {
      throw runtime_error(errorMessage("MixtureBridge::importParameters",
                                       "the tables do not have K rows and d and d^2 columns"));
    }
    for (int k = 1; k <= K; ++k) {
      Parameters& P = this->parameters(k);
      const int row = first.firstIdxRows() + k - 1, row2 = second.firstIdxRows() + k - 1;
      for (int c = 0; c < d; ++c)
        P.mean_.elt(J.firstIdx() + c) = first.elt(row, first.firstIdxCols() + c);
      P.cov_.resize(static_cast<std::size_t>(d) * d);
      for (int o = 0; o < d * d; ++o) P.cov_[o] = second.elt(row2, second.firstIdxCols() + o);
      P.factor();
    }
  }
  void restoreParameters(const Array2D<double>& first, const Array2D<double>& second) {
    importParameters(first, second);
  }

  double componentMean(int k, int j) const { return this->parameters(k).mean_.elt(j); }

  /** E[x_ij | the observed cells of row i, cluster k]: the cell itself when
   *  it is observed. */
  double conditionalMean(int i, int k, int j) const {
    const Array2D<double>& data = *this->p_data_;
    const double v = data.elt(i, j);
    if (v == v) return v;
    const Parameters& P = this->parameters(k);
    const int d = P.dim();
    hidden::ObservedScratch& scratch = hidden::fullGaussianRowScratch(d);
    rowScratch_.resize(static_cast<std::size_t>(3) * d);
    double* const x = rowScratch_.data();
    double* const mu = x + d;
    double* const fill = mu + d;
    for (int c = 0; c < d; ++c) {
      x[c] = data.elt(i, data.firstIdxCols() + c);
      mu[c] = P.mean_.elt(P.mean_.firstIdxCols() + c);
    }
    hidden::observedLnDensity(x, 1, mu, P.cov_.data(), d, scratch, fill);
    return fill[j - data.firstIdxCols()];
  }

  /** E[x_ij | the other cells of row i, cluster k] and, with p_sd, the
   *  conditional standard deviation, for a row whose other cells all have
   *  values (the filled data of the sampling policy): with the precision
   *  P = Sigma_k^{-1} = U_k' U_k, mu_j - sum_{l != j} P_jl (x_il - mu_l) /
   *  P_jj and 1 / sqrt(P_jj). NaN when Sigma_k is not positive definite. */
  double conditionalOnOthers(int i, int k, int j, double* p_sd = nullptr) const {
    this->refreshIfStale();
    const Array2D<double>& data = *this->p_data_;
    const int d = d_;
    const std::size_t o = static_cast<std::size_t>(k - 1);
    if (!valid_[o]) {
      if (p_sd) *p_sd = std::numeric_limits<double>::quiet_NaN();
      return std::numeric_limits<double>::quiet_NaN();
    }
    const double* const U = U_.data() + o * d * d;
    const double* const mu = mu_.data() + o * d;
    const int c = j - data.firstIdxCols();
    auto precision = [&](int a, int b) {
      double s = 0.0;
      for (int r = std::max(a, b); r < d; ++r)
        s += U[r + static_cast<std::size_t>(a) * d] * U[r + static_cast<std::size_t>(b) * d];
      return s;
    };
    const double pcc = precision(c, c);
    double s = 0.0;
    for (int l = 0; l < d; ++l) {
      if (l != c) s += precision(c, l) * (data.elt(i, data.firstIdxCols() + l) - mu[l]);
    }
    if (p_sd) *p_sd = 1.0 / std::sqrt(pcc);
    return mu[c] - s / pcc;
  }

 protected:
  void dataChanged() {
    const Array2D<double>& data = *this->p_data_;
    incompleteRows_.clear();
    std::vector<unsigned char> nan(
        static_cast<std::size_t>(data.sizeRows() > 0 ? data.sizeRows() : 0), 0);
    for (int j = data.firstIdxCols(); j <= data.lastIdxCols(); ++j) {
      if (data.sizeRows() <= 0) break;
      const double* const x = &data.elt(data.firstIdxRows(), j);
      for (int r = 0; r < data.sizeRows(); ++r) nan[r] |= static_cast<unsigned char>(x[r] != x[r]);
    }
    for (int r = 0; r < static_cast<int>(nan.size()); ++r)
      if (nan[r]) incompleteRows_.push_back(data.firstIdxRows() + r);
  }
  /** mu_k, U_k = L_k^{-1} and c_k = sum ln L_k,jj + d ln sqrt(2 pi), from
   *  the records (factored again when they were set from outside). */
  void refreshCache() const {
    const int K = this->nbCluster_;
    d_ = K > 0 ? this->parameters(1).dim() : 0;
    const std::size_t d = static_cast<std::size_t>(d_);
    mu_.assign(static_cast<std::size_t>(K) * d, 0.0);
    U_.assign(static_cast<std::size_t>(K) * d * d, 0.0);
    c_.assign(static_cast<std::size_t>(K), 0.0);
    valid_.assign(static_cast<std::size_t>(K), 0);
    for (int k = 1; k <= K; ++k) {
      Parameters& P = const_cast<Parameters&>(this->parameters(k));
      const std::size_t o = static_cast<std::size_t>(k - 1);
      for (std::size_t j = 0; j < d; ++j)
        mu_[o * d + j] = P.mean_.elt(P.mean_.firstIdxCols() + static_cast<int>(j));
      if (P.cov_.size() != d * d) continue;
      if (!(P.factored_ && P.chol_.size() == d * d)) P.factor();
      if (!P.factored_) continue;
      hidden::invertLower(P.chol_.data(), d_, U_.data() + o * d * d);
      c_[o] = hidden::halfLnDet(P.chol_.data(), d_) + d_ * hidden::kLnSqrt2Pi;
      valid_[o] = 1;
    }
  }
  EstimationAids estimationAids() const {
    EstimationAids aids;
    aids.p_zi = this->p_zi_;
    return aids;
  }

 private:
  /** ln f_k of rows first..last into out[(i - first) * stride], for k in
   *  kFirst..kLast (one cluster per call here). */
  void lnDensities(int first, int last, int kFirst, int kLast, double* out, int stride) const {
    const Array2D<double>& data = *this->p_data_;
    const int d = d_;
    if (this->nbCluster_ > 0 && this->parameters(1).range_.size() != data.sizeCols())
      hidden::throwUnsizedKernel();
    const int kChunk = 256;
    double quad[kChunk], z[kChunk];
    for (int k = kFirst; k <= kLast; ++k) {
      const std::size_t o = static_cast<std::size_t>(k - 1);
      double* const outk = out;
      if (!valid_[o]) {
        for (int i = first; i <= last; ++i)
          outk[static_cast<std::size_t>(i - first) * stride] =
              -std::numeric_limits<double>::infinity();
        continue;
      }
      const double* const mu = mu_.data() + o * d;
      const double* const U = U_.data() + o * d * d;
      for (int start = first; start <= last; start += kChunk) {
        const int m = std::min(kChunk, last - start + 1);
        for (int r = 0; r < m; ++r) quad[r] = 0.0;
        for (int j = 0; j < d; ++j) {
          for (int r = 0; r < m; ++r) z[r] = 0.0;
          for (int l = 0; l <= j; ++l) {
            const double u = U[j + static_cast<std::size_t>(l) * d], ml = mu[l];
            const double* const x = &data.elt(start, data.firstIdxCols() + l);
            for (int r = 0; r < m; ++r) z[r] += u * (x[r] - ml);
          }
          for (int r = 0; r < m; ++r) quad[r] += z[r] * z[r];
        }
        for (int r = 0; r < m; ++r)
          outk[static_cast<std::size_t>(start - first + r) * stride] = -0.5 * quad[r] - c_[o];
      }
      // The rows with unobserved cells: the law of their observed cells.
      std::vector<int>::const_iterator it =
          std::lower_bound(incompleteRows_.begin(), incompleteRows_.end(), first);
      if (it == incompleteRows_.end() || *it > last) continue;
      hidden::ObservedScratch& scratch = hidden::fullGaussianRowScratch(d);
      const Parameters& P = this->parameters(k);
      // (the columns are stored apart: the row is copied to the scratch's
      // last d values, which observedLnDensity leaves alone)
      double* const row = scratch.values.data() + 2 * static_cast<std::size_t>(d) * d + 2 * d;
      for (; it != incompleteRows_.end() && *it <= last; ++it) {
        const int i = *it;
        for (int j = 0; j < d; ++j) row[j] = data.elt(i, data.firstIdxCols() + j);
        outk[static_cast<std::size_t>(i - first) * stride] =
            hidden::observedLnDensity(row, 1, mu, P.cov_.data(), d, scratch);
      }
    }
  }

  /** Rows with at least one unobserved cell, in increasing order. */
  std::vector<int> incompleteRows_;
  mutable int d_ = 0;
  mutable std::vector<double> mu_, U_, c_;
  mutable std::vector<unsigned char> valid_;
  mutable std::vector<double> rowScratch_;
};

}  // namespace ORB

#endif  // ORB_MODELS_GAUSSIAN_CK_H
