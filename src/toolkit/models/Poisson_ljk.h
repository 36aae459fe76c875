/* Poisson_ljk: the Poisson mixture for counts, one rate lambda_kj per
 * cluster k and variable j (K d free parameters): inside cluster k the
 * variables are independent Poisson(lambda_kj).
 *
 * Estimation: PoissonModelImpl.h. Log-densities: PoissonKernel.h (the
 * component's values bit for bit). Print-out, per cluster:
 *
 *   ---> Component 1
 *   lambda_ = 0.5 12
 */
#ifndef ORB_MODELS_POISSON_LJK_H
#define ORB_MODELS_POISSON_LJK_H

#include <algorithm>
#include <ostream>
#include <vector>

#include "ColumnSums.h"
#include "IMixtureModel.h"
#include "PoissonComponent.h"
#include "PoissonKernel.h"
#include "PoissonModelImpl.h"
#include "io/ExportToCsv.h"

namespace ORB {

template <class Array>
class Poisson_ljk;

namespace hidden {
template <class Array_>
struct MixtureModelTraits<Poisson_ljk<Array_>> {
  using Array = Array_;
  using Parameters = Poisson_ljk_Parameters;
  using Component = PoissonComponent<Array_, Poisson_ljk_Parameters>;
};
}  // namespace hidden

template <class Array>
class Poisson_ljk : public IMixtureModel<Poisson_ljk<Array>> {
  using Base = IMixtureModel<Poisson_ljk<Array>>;
  friend Base;

 public:
  explicit Poisson_ljk(int nbCluster) : Base(nbCluster) {}
  Poisson_ljk(const Poisson_ljk& other)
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

  int nbFreeParameter() const { return this->nbCluster_ * this->nbVariable_; }

  void writeParameters(std::ostream& os) const {
    for (int k = this->components_.firstIdx(); k <= this->components_.lastIdx(); ++k) {
      os << "---> Component " << k << "\n";
      writeParameterTable(os, "lambda_ = ", this->parameters(k).lambda_);
    }
  }

  /** The rates, K rows by the records' columns, in first; second is left
   *  empty (K rows, no column): the model has one parameter. */
  void exportParameters(Array2D<double>& first, Array2D<double>& second) const {
    const Range K(1, this->nbCluster_);
    const Range J = this->nbCluster_ > 0 ? this->parameters(1).range_ : Range();
    first.resize(K, J);
    second.resize(K, Range());
    for (int k = 1; k <= this->nbCluster_; ++k)
      for (int j = J.firstIdx(); j <= J.lastIdx(); ++j)
        first.elt(k, j) = this->parameters(k).lambda_.elt(j);
  }

  /** Sets the rates from a K x d table (first; second is not read),
   *  estimated elsewhere (on a subsample). As this is a start, a rate is
   *  raised to at least 1e-6 of its column's mean: a variable all zero in
   *  the subsample would otherwise give every count of the data
   *  probability 0 in every cluster. */
  void importParameters(const Array2D<double>& first, const Array2D<double>&) {
    const Range J = this->nbCluster_ > 0 ? this->parameters(1).range_ : Range();
    if (first.sizeRows() != this->nbCluster_ || first.sizeCols() != J.size() || !this->p_data_ ||
        this->p_data_->cols() != J) {
      throw runtime_error(errorMessage("Poisson_ljk::importParameters",
                                       "the table does not have K rows and d columns"));
    }
    const Array2D<double>& data = *this->p_data_;
    for (int c = 0; c < J.size(); ++c) {
      const int j = J.firstIdx() + c;
      double mean = 0.0;
      for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i) mean += data.elt(i, j);
      mean = data.sizeRows() > 0 ? mean / data.sizeRows() : 0.0;
      for (int k = 1; k <= this->nbCluster_; ++k) {
        const double lambda = first.elt(first.firstIdxRows() + k - 1, first.firstIdxCols() + c);
        this->parameters(k).lambda_.elt(j) = std::max(lambda, 1e-6 * mean);
      }
    }
  }

  /** Sets the rates to exactly those of a table exportParameters() gave
   *  for this model (an estimate taken up again): no floor. */
  void restoreParameters(const Array2D<double>& first, const Array2D<double>&) {
    const Range J = this->nbCluster_ > 0 ? this->parameters(1).range_ : Range();
    if (first.sizeRows() != this->nbCluster_ || first.sizeCols() != J.size()) {
      throw runtime_error(errorMessage("Poisson_ljk::restoreParameters",
                                       "the table does not have K rows and d columns"));
    }
    for (int c = 0; c < J.size(); ++c)
      for (int k = 1; k <= this->nbCluster_; ++k)
        this->parameters(k).lambda_.elt(J.firstIdx() + c) =
            first.elt(first.firstIdxRows() + k - 1, first.firstIdxCols() + c);
  }

  double componentMean(int k, int j) const { return this->parameters(k).lambda_.elt(j); }

 protected:
  void dataChanged() {
    hidden::regularColumns(*this->p_data_, false, regular_, &incomplete_);
    kernel_.setData(*this->p_data_);
  }
  void refreshCache() const {
    if (!this->p_data_) return;
    const Range J = this->nbCluster_ > 0 ? this->parameters(1).range_ : this->p_data_->cols();
    kernel_.setParameters(this->nbCluster_, J,
                          [this](int k, int j) { return this->parameters(k).lambda_.elt(j); });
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
  mutable hidden::PoissonKernel kernel_;
};

}  // namespace ORB

#endif  // ORB_MODELS_POISSON_LJK_H
