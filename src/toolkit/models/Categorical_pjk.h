/* Categorical_pjk: the latent class model, one probability p_kj(l) for
 * every cluster k, variable j and level l of j: inside cluster k the
 * variables are independent categorical variables. A data cell holds the
 * level code 1..L_j as a double; L_j, the number of levels of variable j,
 * is the largest code of its column (levels are numbered by the caller, who
 * keeps their names). K sum_j (L_j - 1) free parameters.
 *
 * Estimation: CategoricalModelImpl.h. Log-densities: CategoricalKernel.h
 * (a table of log-probabilities per cluster and variable, the component's
 * values bit for bit). Print-out, per cluster and variable:
 *
 *   ---> Component 1
 *   proba_[1] = 0.5 0.25 0.25
 *   proba_[2] = 0.9 0.1
 */
#ifndef ORB_MODELS_CATEGORICAL_PJK_H
#define ORB_MODELS_CATEGORICAL_PJK_H

#include <cmath>
#include <ostream>
#include <vector>

#include "CategoricalComponent.h"
#include "CategoricalKernel.h"
#include "CategoricalModelImpl.h"
#include "IMixtureModel.h"
#include "io/ExportToCsv.h"

namespace ORB {

template <class Array>
class Categorical_pjk;

namespace hidden {
template <class Array_>
struct MixtureModelTraits<Categorical_pjk<Array_>> {
  using Array = Array_;
  using Parameters = Categorical_pjk_Parameters;
  using Component = CategoricalComponent<Array_, Categorical_pjk_Parameters>;
};
}  // namespace hidden

template <class Array>
class Categorical_pjk : public IMixtureModel<Categorical_pjk<Array>> {
  using Base = IMixtureModel<Categorical_pjk<Array>>;
  friend Base;

 public:
  explicit Categorical_pjk(int nbCluster) : Base(nbCluster) {}
  Categorical_pjk(const Categorical_pjk& other)
      : Base(other), nbLevels_(other.nbLevels_), nbLevel_(other.nbLevel_), kernel_(other.kernel_) {}

  double lnComponentProbability(int i, int k) const {
    this->refreshIfStale();
    return kernel_.lnDensity(i, k);
  }
  void lnComponentProbabilities(int first, int last, double* out, int ld) const {
    this->refreshIfStale();
    kernel_.lnDensities(first, last, out, ld);
  }

  int nbFreeParameter() const {
    int perCluster = 0;
    for (std::size_t j = 0; j < nbLevels_.size(); ++j) perCluster += nbLevels_[j] - 1;
    return this->nbCluster_ * perCluster;
  }

  /** Number of levels of each data column, in column order. */
  const std::vector<int>& nbLevels() const { return nbLevels_; }
  /** p_kj(l). */
  double probability(int k, int j, int l) const { return this->parameters(k).proba_.elt(l, j); }

  void writeParameters(std::ostream& os) const {
    for (int k = this->components_.firstIdx(); k <= this->components_.lastIdx(); ++k) {
      const Array2D<double>& p = this->parameters(k).proba_;
      os << "---> Component " << k << "\n";
      for (int j = p.firstIdxCols(), jj = 0; j <= p.lastIdxCols(); ++j, ++jj) {
        const int L = jj < static_cast<int>(nbLevels_.size()) ? nbLevels_[jj] : p.sizeRows();
        Array2DPoint<double> levels(Range(1, L), 0.0);
        for (int l = 1; l <= L; ++l) levels.elt(l) = p.elt(l, j);
        writeParameterTable(os, "proba_[" + std::to_string(j) + "] = ", levels);
      }
    }
  }

  /** Sets the probabilities from tables of the form exportParameters()
   *  gives, estimated elsewhere (on a subsample, whose variables may have
   *  fewer levels: the levels beyond get probability 0). As this is a start,
   *  every level then gets (1 - 1e-6) p + 1e-6 / L_j: a level the tables did
   *  not see would otherwise have probability 0 in every cluster, and a row
   *  holding it no posterior probability. */
  void importParameters(const Array2D<double>& first, const Array2D<double>& second) {
    setTables(first, second, 1e-6);
  }

  /** Sets the probabilities to exactly those of tables exportParameters()
   *  gave for this model (an estimate taken up again): no floor. */
  void restoreParameters(const Array2D<double>& first, const Array2D<double>& second) {
    setTables(first, second, 0.0);
  }

 private:
  /** p_kj(l) := (1 - floor) q + floor / L_j, q the tables' value (0 for a
   *  level beyond those they give); floor 0 leaves q as it is. */
  void setTables(const Array2D<double>& first, const Array2D<double>& second, double floor) {
    const Range J = this->nbCluster_ > 0 ? this->parameters(1).range_ : Range();
    if (first.sizeRows() != this->nbCluster_ || second.sizeRows() != this->nbCluster_ ||
        second.sizeCols() != J.size() || static_cast<int>(nbLevels_.size()) != J.size()) {
      throw runtime_error(
          errorMessage("Categorical_pjk::importParameters",
                       "the tables do not have K rows and the levels of d variables"));
    }
    int total = 0;
    for (int c = 0; c < J.size(); ++c)
      total += static_cast<int>(second.elt(second.firstIdxRows(), second.firstIdxCols() + c));
    if (first.sizeCols() != total) {
      throw runtime_error(errorMessage("Categorical_pjk::importParameters",
                                       "the tables do not have the levels they announce"));
    }
    for (int k = 1; k <= this->nbCluster_; ++k) {
      Array2D<double>& p = this->parameters(k).proba_;
      const int row = first.firstIdxRows() + k - 1;
      int offset = first.firstIdxCols();
      for (int c = 0; c < J.size(); ++c) {
        const int j = J.firstIdx() + c;
        const int given =
            static_cast<int>(second.elt(second.firstIdxRows(), second.firstIdxCols() + c));
        const int L = nbLevels_[c];
        for (int l = 1; l <= L; ++l) {
          const double q = l <= given ? first.elt(row, offset + l - 1) : 0.0;
          p.elt(l, j) = floor > 0.0 ? (1.0 - floor) * q + floor / L : q;
        }
        offset += given;
      }
    }
  }

 public:
  /** first: K rows, the levels of every variable side by side (L_1 columns
   *  for the first variable, then L_2, ...); second: K rows by the data's
   *  columns, each entry the variable's number of levels. */
  void exportParameters(Array2D<double>& first, Array2D<double>& second) const {
    const Range K(1, this->nbCluster_);
    const Range J = this->nbCluster_ > 0 ? this->parameters(1).range_ : Range();
    int total = 0;
    for (std::size_t j = 0; j < nbLevels_.size(); ++j) total += nbLevels_[j];
    if (J.size() != static_cast<int>(nbLevels_.size())) total = 0;
    first.resize(K, Range(1, total));
    second.resize(K, J);
    for (int k = 1; k <= this->nbCluster_; ++k) {
      int c = 1;
      for (int j = J.firstIdx(), jj = 0; j <= J.lastIdx(); ++j, ++jj) {
        const int L = total > 0 ? nbLevels_[jj] : 0;
        second.elt(k, j) = L;
        for (int l = 1; l <= L; ++l) first.elt(k, c++) = this->parameters(k).proba_.elt(l, j);
      }
    }
  }

 protected:
  void dataChanged() {
    const Array2D<double>& data = *this->p_data_;
    nbLevels_.assign(static_cast<std::size_t>(data.sizeCols() > 0 ? data.sizeCols() : 0), 1);
    nbLevel_ = 1;
    for (int j = data.firstIdxCols(), jj = 0; j <= data.lastIdxCols(); ++j, ++jj) {
      for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i) {
        const double x = data.elt(i, j);
        // Codes beyond INT_MAX are not levels (CategoricalComponent).
        if (x >= 1.0 && x <= 2147483647.0 && x == std::floor(x) && x > nbLevels_[jj])
          nbLevels_[jj] = static_cast<int>(x);
      }
      if (nbLevels_[jj] > nbLevel_) nbLevel_ = nbLevels_[jj];
    }
    kernel_.setData(data, nbLevel_);
  }

  /** Records sized for other levels get equal probabilities 1/L_j. */
  void completeInitialization() {
    if (!this->p_data_) return;
    const Range J = this->p_data_->cols();
    for (int k = this->components_.firstIdx(); k <= this->components_.lastIdx(); ++k) {
      Categorical_pjk_Parameters& P = *this->components_[k]->p_param_;
      if (P.proba_.rows() == Range(1, nbLevel_) && P.proba_.cols() == J) continue;
      P.proba_.resize(Range(1, nbLevel_), J);
      P.proba_ = 0.0;
      for (int j = J.firstIdx(), jj = 0; j <= J.lastIdx(); ++j, ++jj)
        for (int l = 1; l <= nbLevels_[jj]; ++l) P.proba_.elt(l, j) = 1.0 / nbLevels_[jj];
    }
  }

  void refreshCache() const {
    if (!this->p_data_) return;
    const Range J = this->nbCluster_ > 0 ? this->parameters(1).range_ : this->p_data_->cols();
    kernel_.setParameters(this->nbCluster_, J, [this](int k) -> const Array2D<double>& {
      return this->parameters(k).proba_;
    });
  }

  EstimationAids estimationAids() const {
    EstimationAids aids;
    aids.p_zi = this->p_zi_;
    return aids;
  }

 private:
  std::vector<int> nbLevels_;
  int nbLevel_ = 1;
  mutable hidden::CategoricalKernel kernel_;
};

}  // namespace ORB

#endif  // ORB_MODELS_CATEGORICAL_PJK_H
