/* korv::MixtureBridge<Id>: a toolkit mixture model as an ingredient fed from
 * the R data handler.
 *
 * The bridge owns the model and its copy of the data set (the augmented form
 * the handler delivers); the model and its components always refer to that
 * copy, and every constructor, clone(), create() and setData() re-links them.
 * The steps are forwarded to the model. A missing cell is a NaN of the data
 * matrix, left so: the models leave such cells out of the likelihood and of
 * the estimates (the marginal likelihood of the observed cells); the bridge
 * never changes its data. After the fit, expectedValue() gives a missing
 * cell's conditional expectation. Finite-set and interval cells are refused
 * before the call (R side).
 *
 *   Id 0 (gamma_ajk_bjk): ORB::Gamma_ajk_bjk     Id 1 (gamma_ajk_bj): ORB::Gamma_ajk_bj
 *   Id 2 (gaussian_sjk): ORB::Gaussian_sjk       Id 3 (gaussian_s): ORB::Gaussian_s
 *   Id 5 (categorical_pjk): ORB::Categorical_pjk Id 6 (poisson_ljk): ORB::Poisson_ljk
 */
#ifndef KORV_MIXTUREBRIDGE_H
#define KORV_MIXTUREBRIDGE_H

#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "AugmentedData.h"
#include "DataHandlerR.h"
#include "IMixture.h"
#include "clustering/ClusteringVocabulary.h"
#include "clustering/MixtureComposer.h"
#include "models/MixtureBridge.h"
#include "models/Models.h"
#include "sdk/Sdk.h"

namespace korv {

namespace hidden {

template <int Id>
struct BridgeTraits;

template <>
struct BridgeTraits<ORB::Clust::gamma_ajk_bjk> {
  typedef ORB::Gamma_ajk_bjk<ORB::Array2D<double> > Model;
  /** Shape and scale, and the moments they imply (the M-step recomputes
   *  them from tik, but they describe the record until then). */
  static void set(Model& model, int k, int j, double shape, double scale) {
    Model::Parameters& p = model.parameters(k);
    p.shape_.elt(j) = shape;
    p.scale_.elt(j) = scale;
    p.mean_.elt(j) = shape * scale;
    p.variance_.elt(j) = shape * scale * scale;
  }
};

template <>
struct BridgeTraits<ORB::Clust::gaussian_sjk> {
  typedef ORB::Gaussian_sjk<ORB::Array2D<double> > Model;
  static void set(Model& model, int k, int j, double mean, double sigma) {
    Model::Parameters& p = model.parameters(k);
    p.mean_.elt(j) = mean;
    p.sigma_.elt(j) = sigma;
  }
};

template <>
struct BridgeTraits<ORB::Clust::gamma_ajk_bj> {
  typedef ORB::Gamma_ajk_bj<ORB::Array2D<double> > Model;
  /** The shape of (k, j) and the scale of column j, shared by the clusters
   *  (every k writes the same value: the tables repeat it). */
  static void set(Model& model, int k, int j, double shape, double scale) {
    Model::Parameters& p = model.parameters(k);
    p.shape_.elt(j) = shape;
    p.p_scale_->elt(j) = scale;
    p.mean_.elt(j) = shape * scale;
    p.variance_.elt(j) = shape * scale * scale;
  }
};

template <>
struct BridgeTraits<ORB::Clust::gaussian_s> {
  typedef ORB::Gaussian_s<ORB::Array2D<double> > Model;
  /** The mean of (k, j) and the standard deviation shared by all cells. */
  static void set(Model& model, int k, int j, double mean, double sigma) {
    model.parameters(k).mean_.elt(j) = mean;
    model.setSigma(sigma);
  }
};

// The categorical and count models take their tables whole: a categorical
// table has a column per level, and a start must keep every level possible.
template <>
struct BridgeTraits<ORB::Clust::categorical_pjk> {
  typedef ORB::Categorical_pjk<ORB::Array2D<double> > Model;
  static const bool importsTables = true;
};

template <>
struct BridgeTraits<ORB::Clust::poisson_ljk> {
  typedef ORB::Poisson_ljk<ORB::Array2D<double> > Model;
  static const bool importsTables = true;
};

/** Whether the model imports its tables itself (else cell by cell, set()). */
template <class Traits, class = void>
struct ImportsTables : std::false_type {};
template <class Traits>
struct ImportsTables<Traits, typename std::enable_if<Traits::importsTables>::type>
    : std::true_type {};

}  // namespace hidden

template <int Id>
class MixtureBridge : public IMixture {
 public:
  typedef typename hidden::BridgeTraits<Id>::Model Model;

  /** K fresh components, an empty data set, no composer. */
  MixtureBridge(const std::string& id, int nbCluster)
      : IMixture(id, nbCluster), mixture_(nbCluster), augData_(), nbVariable_(0) {
    mixture_.setData(augData_.data_);
  }
  virtual ~MixtureBridge() {}

  virtual MixtureBridge* clone() const override { return new MixtureBridge(*this); }

  virtual MixtureBridge* create() const override {
    std::unique_ptr<MixtureBridge> p_new(new MixtureBridge(idName_, nbCluster_));
    p_new->augData_.data_ = augData_.data_;
    p_new->augData_.missing_ = augData_.missing_;
    p_new->augData_.finiteValues_ = augData_.finiteValues_;
    p_new->augData_.intervals_ = augData_.intervals_;
    p_new->nbVariable_ = nbVariable_;
    p_new->mixture_.setData(p_new->augData_.data_);
    return p_new.release();
  }

  virtual void initializeModel() override {
    if (!p_composer_) {
      throw ORB::runtime_error(
          ORB::errorMessage("MixtureBridge::initializeModel", "composer is not set"));
    }
    mixture_.setMixtureParameters(p_pk(), p_tik(), p_zi());
    mixture_.initializeModel();
  }
  virtual void initializeStep() override { mixture_.initializeStep(); }
  virtual void randomInit() override { mixture_.randomInit(); }
  virtual void paramUpdateStep() override { mixture_.mStep(); }

  virtual double lnComponentProbability(int i, int k) override {
    return mixture_.lnComponentProbability(i, k);
  }
  virtual void lnComponentProbabilities(int first, int last, double* out, int ld) override {
    mixture_.lnComponentProbabilities(first, last, out, ld);
  }
  virtual void prepareLnComponentProbabilities(int, int) override {
    mixture_.prepareLnComponentProbabilities();
  }
  virtual int nbFreeParameter() const override { return mixture_.nbFreeParameter(); }
  virtual void writeParameters(std::ostream& os) const override { mixture_.writeParameters(os); }

  /** Fetches the data set from the composer's R data handler and re-links
   *  the model to it. */
  virtual void setData() override {
    if (!p_composer_) {
      throw ORB::runtime_error(ORB::errorMessage("MixtureBridge::setData", "composer is not set"));
    }
    const ORB::MixtureComposer* const p_composer =
        dynamic_cast<const ORB::MixtureComposer*>(p_composer_);
    const DataHandlerR* const p_handler =
        p_composer ? dynamic_cast<const DataHandlerR*>(p_composer->p_handler()) : nullptr;
    if (!p_handler) {
      throw ORB::runtime_error(ORB::errorMessage(
          "MixtureBridge::setData", "the composer's data handler is not the R data handler"));
    }
    p_handler->getData(idName_, augData_, nbVariable_);
    mixture_.setData(augData_.data_);
  }

  virtual const ORB::Array2D<double>& dataMatrix() const override { return augData_.data_; }
  virtual void releaseData() override {
    typedef AugmentedData<ORB::Array2D<double> > Augmented;
    augData_.data_ = ORB::Array2D<double>();  // the move frees the storage
    std::vector<Augmented::Cell>().swap(augData_.missing_);
    std::vector<Augmented::FiniteValues>().swap(augData_.finiteValues_);
    std::vector<Augmented::Interval>().swap(augData_.intervals_);
    mixture_.setData(augData_.data_);
  }
  virtual std::string modelName() const override {
    return ORB::Clust::ingredientToString(static_cast<ORB::Clust::Ingredient>(Id));
  }
  virtual void exportParameters(ORB::Array2D<double>& first,
                                ORB::Array2D<double>& second) const override {
    mixture_.exportParameters(first, second);
  }

  virtual void importParameters(const ORB::Array2D<double>& first,
                                const ORB::Array2D<double>& second) override {
    if constexpr (hidden::ImportsTables<hidden::BridgeTraits<Id> >::value) {
      mixture_.importParameters(first, second);
    } else {
      importCells(first, second);
    }
  }

  /** sum_k t_ik E_k[x_ij] for a real model (the conditional expectation of
   *  the cell given the row's observed cells); the level of largest
   *  posterior probability sum_k t_ik p_kj(l) for the categorical model. */
  virtual double expectedValue(int i, int j) const override {
    const ORB::Array2D<double>& tik = *p_tik();
    if constexpr (Id == ORB::Clust::categorical_pjk) {
      return ORB::hidden::BridgeModel<Id>::impute(mixture_, tik, i, j);
    } else {
      double sum = 0.0;
      for (int k = tik.firstIdxCols(); k <= tik.lastIdxCols(); ++k) {
        sum += tik.elt(i, k) * mixture_.componentMean(k, j);
      }
      return sum;
    }
  }

  const Model& mixture() const { return mixture_; }
  int nbVariable() const { return nbVariable_; }

 private:
  /** The tables of a model with two parameters per cell: K rows by d columns. */
  void importCells(const ORB::Array2D<double>& first, const ORB::Array2D<double>& second) {
    const ORB::Range J = nbCluster_ > 0 ? mixture_.parameters(1).range_ : ORB::Range();
    if (first.sizeRows() != nbCluster_ || first.sizeCols() != J.size() ||
        second.sizeRows() != nbCluster_ || second.sizeCols() != J.size()) {
      throw ORB::runtime_error(ORB::errorMessage("MixtureBridge::importParameters",
                                                 "the tables do not have K rows and d columns"));
    }
    for (int k = 1; k <= nbCluster_; ++k) {
      for (int c = 0; c < J.size(); ++c) {
        hidden::BridgeTraits<Id>::set(mixture_, k, J.firstIdx() + c,
                                      first.elt(first.firstIdxRows() + k - 1, first.firstIdxCols() + c),
                                      second.elt(second.firstIdxRows() + k - 1,
                                                 second.firstIdxCols() + c));
      }
    }
  }

 protected:
  /** The model copied with its parameters (components cloned), the data
   *  deep-copied, and the copy's model re-linked to the copy's data. */
  MixtureBridge(const MixtureBridge& other)
      : IMixture(other),
        mixture_(other.mixture_),
        augData_(other.augData_),
        nbVariable_(other.nbVariable_) {
    mixture_.setData(augData_.data_);
  }

  Model mixture_;
  AugmentedData<ORB::Array2D<double> > augData_;
  int nbVariable_;
};

}  // namespace korv

#endif  // KORV_MIXTUREBRIDGE_H
