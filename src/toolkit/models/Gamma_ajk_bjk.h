/* Gamma_ajk_bjk: the Gamma mixture with one shape a_kj and one scale b_kj
 * per cluster k and variable j (2 K d free parameters): inside cluster k the
 * variables are independent Gamma(a, b) (density x^(a-1) e^(-x/b) /
 * (Gamma(a) b^a)).
 *
 * Estimation: GammaModelImpl.h (the shape by maximum likelihood).
 * Log-densities: GammaKernel.h, within 1e-12 of the law. setData computes
 * the logarithm of every data cell once (an n x d array beside the data);
 * the log-densities and the M-step's sum of t ln x read it. Print-out, per
 * cluster:
 *
 *   ---> Component 1
 *   shape_ = 5 2
 *   scale_ = 0.5 1
 */
#ifndef ORB_MODELS_GAMMA_AJK_BJK_H
#define ORB_MODELS_GAMMA_AJK_BJK_H

#include <cmath>
#include <ostream>
#include <vector>

#include "ColumnSums.h"
#include "GammaComponent.h"
#include "GammaKernel.h"
#include "GammaModelImpl.h"
#include "IMixtureModel.h"
#include "io/ExportToCsv.h"

namespace ORB {

template <class Array>
class Gamma_ajk_bjk;

namespace hidden {
template <class Array_>
struct MixtureModelTraits<Gamma_ajk_bjk<Array_>> {
  using Array = Array_;
  using Parameters = Gamma_ajk_bjk_Parameters;
  using Component = GammaComponent<Array_, Gamma_ajk_bjk_Parameters>;
};

/** ln x of every cell of data, in lnData (same ranges). */
inline void logOfCells(const Array2D<double>& data, Array2D<double>& lnData) {
  lnData.resize(data.rows(), data.cols());
  if (data.sizeRows() <= 0) return;
  for (int j = data.firstIdxCols(); j <= data.lastIdxCols(); ++j) {
    const double* const x = &data.elt(data.firstIdxRows(), j);
    double* const lx = &lnData.elt(data.firstIdxRows(), j);
    for (int r = 0; r < data.sizeRows(); ++r) lx[r] = std::log(x[r]);
  }
}

/** What the Gamma models share beyond the framework: the logarithms of the
 *  data, the regular columns and the kernel, and their upkeep. */
class GammaModelCache {
 public:
  void setData(const Array2D<double>& data) {
    logOfCells(data, lnData_);
    regularColumns(data, true, regular_, &incomplete_);
    kernel_.setData(data.cols(), regular_, incomplete_);
  }
  EstimationAids aids(const Array2DVector<int>* p_zi) const {
    EstimationAids aids;
    aids.p_zi = p_zi;
    aids.p_lnData = &lnData_;
    aids.p_regular = regular_.empty() ? nullptr : regular_.data();
    aids.p_incomplete = incomplete_.empty() ? nullptr : incomplete_.data();
    return aids;
  }
  const Array2D<double>& lnData() const { return lnData_; }
  const std::vector<unsigned char>& incomplete() const { return incomplete_; }
  GammaKernel& kernel() const { return kernel_; }

 private:
  Array2D<double> lnData_;
  std::vector<unsigned char> regular_, incomplete_;
  mutable GammaKernel kernel_;
};
}  // namespace hidden

template <class Array>
class Gamma_ajk_bjk : public IMixtureModel<Gamma_ajk_bjk<Array>> {
  using Base = IMixtureModel<Gamma_ajk_bjk<Array>>;
  friend Base;

 public:
  explicit Gamma_ajk_bjk(int nbCluster) : Base(nbCluster) {}
  Gamma_ajk_bjk(const Gamma_ajk_bjk& other) : Base(other), cache_(other.cache_) {}

  double lnComponentProbability(int i, int k) const {
    this->refreshIfStale();
    return cache_.kernel().lnDensity(*this->p_data_, cache_.lnData(), i, k);
  }
  void lnComponentProbabilities(int first, int last, double* out, int ld) const {
    this->refreshIfStale();
    cache_.kernel().lnDensities(*this->p_data_, cache_.lnData(), first, last, out, ld);
  }
  /** How the log-densities of (k, j) are evaluated (see GammaKernel.h). */
  hidden::GammaKernel::Way kernelWay(int k, int j) const {
    this->refreshIfStale();
    return cache_.kernel().way(k, j);
  }

  int nbFreeParameter() const { return 2 * this->nbCluster_ * this->nbVariable_; }

  void writeParameters(std::ostream& os) const {
    for (int k = this->components_.firstIdx(); k <= this->components_.lastIdx(); ++k) {
      os << "---> Component " << k << "\n";
      writeParameterTable(os, "shape_ = ", this->parameters(k).shape_);
      writeParameterTable(os, "scale_ = ", this->parameters(k).scale_);
    }
  }

  /** Shapes and scales, K rows by the records' columns. */
  void exportParameters(Array2D<double>& first, Array2D<double>& second) const {
    const Range K(1, this->nbCluster_);
    const Range J = this->nbCluster_ > 0 ? this->parameters(1).range_ : Range();
    first.resize(K, J);
    second.resize(K, J);
    for (int k = 1; k <= this->nbCluster_; ++k)
      for (int j = J.firstIdx(); j <= J.lastIdx(); ++j) {
        first.elt(k, j) = this->parameters(k).shape_.elt(j);
        second.elt(k, j) = this->parameters(k).scale_.elt(j);
      }
  }

  double componentMean(int k, int j) const {
    return this->parameters(k).shape_.elt(j) * this->parameters(k).scale_.elt(j);
  }

 protected:
  void dataChanged() { cache_.setData(*this->p_data_); }
  void refreshCache() const {
    if (!this->p_data_) return;
    const Range J = this->nbCluster_ > 0 ? this->parameters(1).range_ : this->p_data_->cols();
    cache_.kernel().setParameters(
        this->nbCluster_, J, [this](int k, int j) { return this->parameters(k).shape_.elt(j); },
        [this](int k, int j) { return this->parameters(k).scale_.elt(j); });
  }
  EstimationAids estimationAids() const { return cache_.aids(this->p_zi_); }

 private:
  hidden::GammaModelCache cache_;
};

}  // namespace ORB

#endif  // ORB_MODELS_GAMMA_AJK_BJK_H
