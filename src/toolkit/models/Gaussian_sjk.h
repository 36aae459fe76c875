/* Gaussian_sjk: the diagonal Gaussian mixture with one mean mu_kj and one
 * standard deviation sigma_kj per cluster k and variable j (2 K d free
 * parameters): inside cluster k the variables are independent normals.
 *
 * Estimation: GaussianModelImpl.h. Log-densities: GaussianKernel.h (cached
 * constants, the law's values bit for bit). Print-out, per cluster:
 *
 *   ---> Component 1
 *   mean_ = 0.5 1.25
 *   sigma_ = 1 2
 */
#ifndef ORB_MODELS_GAUSSIAN_SJK_H
#define ORB_MODELS_GAUSSIAN_SJK_H

#include <ostream>
#include <vector>

#include "DiagGaussianComponent.h"
#include "GaussianKernel.h"
#include "GaussianModelImpl.h"
#include "IMixtureModel.h"
#include "io/ExportToCsv.h"

namespace ORB {

template <class Array>
class Gaussian_sjk;

namespace hidden {
template <class Array_>
struct MixtureModelTraits<Gaussian_sjk<Array_>> {
  using Array = Array_;
  using Parameters = Gaussian_sjk_Parameters;
  using Component = DiagGaussianComponent<Array_, Gaussian_sjk_Parameters>;
};

}  // namespace hidden

template <class Array>
class Gaussian_sjk : public IMixtureModel<Gaussian_sjk<Array>> {
  using Base = IMixtureModel<Gaussian_sjk<Array>>;
  // Lets the base call the protected hooks below through derived(); a hook that this class does
  // not declare falls back to the base's empty one.
  friend Base;

 public:
  explicit Gaussian_sjk(int nbCluster) : Base(nbCluster) {}
  Gaussian_sjk(const Gaussian_sjk& other)
      : Base(other),
        regular_(other.regular_),
        incomplete_(other.incomplete_),
        kernel_(other.kernel_) {}

  double lnComponentProbability(int i, int k) const {
    this->refreshIfStale();
    return kernel_.lnDensity(*this->p_data_, i, k);
  }
  void lnComponentProbabilities(int first, int last, double* out, int ld) const {
    this->refreshIfStale();
    kernel_.lnDensities(*this->p_data_, first, last, out, ld);
  }

  // For example, 3 clusters and 2 variables give 2 * 3 * 2 = 12.
  int nbFreeParameter() const { return 2 * this->nbCluster_ * this->nbVariable_; }

  void writeParameters(std::ostream& os) const {
    for (int k = this->components_.firstIdx(); k <= this->components_.lastIdx(); ++k) {
      const Gaussian_sjk_Parameters& P = this->parameters(k);
      os << "---> Component " << k << "\n";
      writeParameterTable(os, "mean_ = ", P.mean_);
      writeParameterTable(os, "sigma_ = ", P.sigma_);
    }
  }

  /** Means and standard deviations, K rows by the records' columns. */
  void exportParameters(Array2D<double>& first, Array2D<double>& second) const {
    const Range K(1, this->nbCluster_);
    // The records' own column range, so that the tables keep the column indices of the data;
    // without clusters both tables get an empty range.
    const Range J = this->nbCluster_ > 0 ? this->parameters(1).range_ : Range();
    first.resize(K, J);
    second.resize(K, J);
    for (int k = 1; k <= this->nbCluster_; ++k)
      for (int j = J.firstIdx(); j <= J.lastIdx(); ++j) {
        first.elt(k, j) = this->parameters(k).mean_.elt(j);
        second.elt(k, j) = this->parameters(k).sigma_.elt(j);
      }
  }

  double componentMean(int k, int j) const { return this->parameters(k).mean_.elt(j); }

 protected:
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
        [this](int k, int j) { return this->parameters(k).sigma_.elt(j); });
  }
  EstimationAids estimationAids() const {
    EstimationAids aids;
    aids.p_zi = this->p_zi_;
    aids.p_regular = regular_.empty() ? nullptr : regular_.data();
    aids.p_incomplete = incomplete_.empty() ? nullptr : incomplete_.data();
    return aids;
  }

 private:
  std::vector<unsigned char> regular_, incomplete_;
  // Mutable because const log-density calls may rebuild it; threads sharing the model need
  // prepareLnComponentProbabilities() called first.
  mutable hidden::GaussianKernel kernel_;
};

}  // namespace ORB

#endif  // ORB_MODELS_GAUSSIAN_SJK_H
