/* Gamma_ajk_bj: the Gamma mixture with one shape a_kj per cluster and
 * variable and one scale b_j per variable shared by all clusters
 * (d K + d free parameters). The model owns the point of shared scales,
 * created (d entries of 1) by the first initializeModel and reset to 1 with
 * the records when the data columns change;
 * every record points at it, and a copy deep-copies it and re-points its
 * records.
 *
 * Estimation: GammaModelImpl.h. Log-densities: GammaKernel.h. Print-out: as
 * Gamma_ajk_bjk, the shared scales printed in every block.
 */
#ifndef ORB_MODELS_GAMMA_AJK_BJ_H
#define ORB_MODELS_GAMMA_AJK_BJ_H

#include <memory>
#include <ostream>

#include "Gamma_ajk_bjk.h"

namespace ORB {

template <class Array>
class Gamma_ajk_bj;

namespace hidden {
template <class Array_>
struct MixtureModelTraits<Gamma_ajk_bj<Array_>> {
  using Array = Array_;
  using Parameters = Gamma_ajk_bj_Parameters;
  using Component = GammaComponent<Array_, Gamma_ajk_bj_Parameters>;
};
}  // namespace hidden

template <class Array>
class Gamma_ajk_bj : public IMixtureModel<Gamma_ajk_bj<Array>> {
  using Base = IMixtureModel<Gamma_ajk_bj<Array>>;
  friend Base;

 public:
  explicit Gamma_ajk_bj(int nbCluster) : Base(nbCluster), p_scale_() {}
  Gamma_ajk_bj(const Gamma_ajk_bj& other)
      : Base(other),
        p_scale_(other.p_scale_ ? new Array2DPoint<double>(*other.p_scale_) : nullptr),
        cache_(other.cache_) {
    pointAtScale();
  }

  /** The shared scales (null before the first initializeModel). */
  const Array2DPoint<double>* p_scale() const { return p_scale_.get(); }
  /** Write access to the shared scales; picked up by the next log-density. */
  Array2DPoint<double>* p_scale() {
    this->stale_ = true;
    return p_scale_.get();
  }

  double lnComponentProbability(int i, int k) const {
    this->refreshIfStale();
    return cache_.kernel().lnDensity(*this->p_data_, cache_.lnData(), i, k);
  }
  void lnComponentProbabilities(int first, int last, double* out, int ld) const {
    this->refreshIfStale();
    cache_.kernel().lnDensities(*this->p_data_, cache_.lnData(), first, last, out, ld);
  }

  int nbFreeParameter() const { return this->nbVariable_ * this->nbCluster_ + this->nbVariable_; }

  void writeParameters(std::ostream& os) const {
    for (int k = this->components_.firstIdx(); k <= this->components_.lastIdx(); ++k) {
      os << "---> Component " << k << "\n";
      writeParameterTable(os, "shape_ = ", this->parameters(k).shape_);
      writeParameterTable(os, "scale_ = ", *p_scale_);
    }
  }

  /** Shapes and the shared scales repeated, K rows by the records' columns. */
  void exportParameters(Array2D<double>& first, Array2D<double>& second) const {
    const Range K(1, this->nbCluster_);
    const Range J = this->nbCluster_ > 0 ? this->parameters(1).range_ : Range();
    first.resize(K, J);
    second.resize(K, J);
    for (int k = 1; k <= this->nbCluster_; ++k)
      for (int j = J.firstIdx(); j <= J.lastIdx(); ++j) {
        first.elt(k, j) = this->parameters(k).shape_.elt(j);
        second.elt(k, j) = p_scale_->elt(j);
      }
  }

  double componentMean(int k, int j) const {
    return this->parameters(k).shape_.elt(j) * p_scale_->elt(j);
  }

 protected:
  void completeInitialization() {
    if (!p_scale_) p_scale_.reset(new Array2DPoint<double>(this->p_data_->cols(), 1.0));
    // New data columns: the records were reset, and the shared scales must
    // follow them (left at the old columns they would be read past their end).
    if (p_scale_->cols() != this->p_data_->cols()) {
      p_scale_->resize(this->p_data_->cols());
      *p_scale_ = 1.0;
    }
    pointAtScale();
  }
  void dataChanged() { cache_.setData(*this->p_data_); }
  void refreshCache() const {
    if (!this->p_data_) return;
    const Range J = (this->nbCluster_ > 0 && p_scale_) ? this->parameters(1).range_ : Range(0, -1);
    cache_.kernel().setParameters(
        this->nbCluster_, p_scale_ && p_scale_->cols() == J ? J : Range(0, -1),
        [this](int k, int j) { return this->parameters(k).shape_.elt(j); },
        [this](int, int j) { return p_scale_->elt(j); });
  }
  EstimationAids estimationAids() const { return cache_.aids(this->p_zi_); }

 private:
  void pointAtScale() {
    for (int k = this->components_.firstIdx(); k <= this->components_.lastIdx(); ++k)
      this->components_[k]->p_param_->p_scale_ = p_scale_.get();
  }

  std::unique_ptr<Array2DPoint<double>> p_scale_;
  hidden::GammaModelCache cache_;
};

}  // namespace ORB

#endif  // ORB_MODELS_GAMMA_AJK_BJ_H
