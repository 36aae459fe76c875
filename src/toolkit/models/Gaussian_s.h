/* Gaussian_s: the diagonal Gaussian mixture with one mean mu_kj per cluster
 * and variable and a single standard deviation sigma shared by every cluster
 * and variable (K d + 1 free parameters). The model owns sigma (1 at
 * construction); every record points at it after initializeModel, and a
 * copy re-points its records at its own.
 *
 * Estimation: GaussianModelImpl.h. Log-densities: GaussianKernel.h.
 * Print-out: as Gaussian_sjk, sigma_ being d times the shared value.
 */
#ifndef ORB_MODELS_GAUSSIAN_S_H
#define ORB_MODELS_GAUSSIAN_S_H

#include <ostream>
#include <vector>

#include "Gaussian_sjk.h"

namespace ORB {

template <class Array>
class Gaussian_s;

namespace hidden {
template <class Array_>
struct MixtureModelTraits<Gaussian_s<Array_>> {
  using Array = Array_;
  using Parameters = Gaussian_s_Parameters;
  using Component = DiagGaussianComponent<Array_, Gaussian_s_Parameters>;
};
}  // namespace hidden

template <class Array>
class Gaussian_s : public IMixtureModel<Gaussian_s<Array>> {
  using Base = IMixtureModel<Gaussian_s<Array>>;
  friend Base;

 public:
  explicit Gaussian_s(int nbCluster) : Base(nbCluster), sigma_(1.0) {}
  Gaussian_s(const Gaussian_s& other)
      : Base(other),
        sigma_(other.sigma_),
        regular_(other.regular_),
        incomplete_(other.incomplete_),
        kernel_(other.kernel_) {
    pointAtSigma();
  }

  double sigma() const { return sigma_; }
  /** Sets the shared standard deviation. */
  void setSigma(double sigma) {
    sigma_ = sigma;
    this->stale_ = true;
  }

  double lnComponentProbability(int i, int k) const {
    this->refreshIfStale();
    return kernel_.lnDensity(*this->p_data_, i, k);
  }
  void lnComponentProbabilities(int first, int last, double* out, int ld) const {
    this->refreshIfStale();
    kernel_.lnDensities(*this->p_data_, first, last, out, ld);
  }

  int nbFreeParameter() const { return this->nbCluster_ * this->nbVariable_ + 1; }

  void writeParameters(std::ostream& os) const {
    const Array2DPoint<double> sigma(Range(1, this->nbVariable_), sigma_);
    for (int k = this->components_.firstIdx(); k <= this->components_.lastIdx(); ++k) {
      os << "---> Component " << k << "\n";
      writeParameterTable(os, "mean_ = ", this->parameters(k).mean_);
      writeParameterTable(os, "sigma_ = ", sigma);
    }
  }

  /** Means and the shared standard deviation repeated, K rows by the
   *  records' columns. */
  void exportParameters(Array2D<double>& first, Array2D<double>& second) const {
    const Range K(1, this->nbCluster_);
    const Range J = this->nbCluster_ > 0 ? this->parameters(1).range_ : Range();
    first.resize(K, J);
    second.resize(K, J);
    for (int k = 1; k <= this->nbCluster_; ++k)
      for (int j = J.firstIdx(); j <= J.lastIdx(); ++j) {
        first.elt(k, j) = this->parameters(k).mean_.elt(j);
        second.elt(k, j) = sigma_;
      }
  }

  double componentMean(int k, int j) const { return this->parameters(k).mean_.elt(j); }

 protected:
  void completeInitialization() { pointAtSigma(); }
  void dataChanged() {
    hidden::regularColumns(*this->p_data_, false, regular_, &incomplete_);
    kernel_.setData(*this->p_data_);
  }
  void refreshCache() const {
    if (!this->p_data_) return;
    const Range J = this->nbCluster_ > 0 ? this->parameters(1).range_ : this->p_data_->cols();
    kernel_.setParameters(
        this->nbCluster_, J,
        [this](int k) -> const Array2DPoint<double>& { return this->parameters(k).mean_; },
        [this](int, int) { return sigma_; });
  }
  EstimationAids estimationAids() const {
    EstimationAids aids;
    aids.p_zi = this->p_zi_;
    aids.p_regular = regular_.empty() ? nullptr : regular_.data();
    aids.p_incomplete = incomplete_.empty() ? nullptr : incomplete_.data();
    return aids;
  }

 private:
  void pointAtSigma() {
    for (int k = this->components_.firstIdx(); k <= this->components_.lastIdx(); ++k)
      this->components_[k]->p_param_->p_sigma_ = &sigma_;
  }

  double sigma_;
  std::vector<unsigned char> regular_, incomplete_;
  mutable hidden::GaussianKernel kernel_;
};

}  // namespace ORB

#endif  // ORB_MODELS_GAUSSIAN_S_H
