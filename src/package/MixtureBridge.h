/* korv::MixtureBridge<Id>: a toolkit mixture model as an ingredient fed from
 * the R data handler.
 *
 * The bridge owns the model (ORB::BridgeBody forwards the steps to it) and
 * holds the data set (the augmented form the handler delivers) read-only,
 * shared with the handler's other users and with its own copies: clone()
 * and create() share it rather than copy it. The model and its components
 * always refer to that data set, and every constructor, clone(), create()
 * and setData() re-links them. Missing, finite-set and interval cells are
 * not used (the driver refuses data the models cannot take).
 *
 *   Id 0 (gamma_ajk_bjk): ORB::Gamma_ajk_bjk     Id 2 (gaussian_sjk): ORB::Gaussian_sjk
 *   Id 5 (categorical_pjk): ORB::Categorical_pjk Id 6 (poisson_ljk): ORB::Poisson_ljk
 */
#ifndef KORV_MIXTUREBRIDGE_H
#define KORV_MIXTUREBRIDGE_H

#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "AugmentedDataSource.h"
#include "IMixture.h"
#include "clustering/ClusteringVocabulary.h"
#include "clustering/MixtureComposer.h"
#include "models/BridgeBody.h"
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
class MixtureBridge
    : public ORB::BridgeBody<typename hidden::BridgeTraits<Id>::Model, IMixture> {
  typedef ORB::BridgeBody<typename hidden::BridgeTraits<Id>::Model, IMixture> Body;
  typedef AugmentedDataSource::Data Augmented;
  using Body::mixture_;

 public:
  typedef typename Body::Model Model;

  /** K fresh components, an empty data set, no composer. */
  MixtureBridge(const std::string& id, int nbCluster)
      : Body(id, nbCluster), p_augData_(emptyData()), nbVariable_(0) {
    mixture_.setData(p_augData_->data_);
  }
  virtual ~MixtureBridge() {}

  virtual MixtureBridge* clone() const override { return new MixtureBridge(*this); }

  /** Fresh components over the same data set, shared, not copied. */
  virtual MixtureBridge* create() const override {
    std::unique_ptr<MixtureBridge> p_new(new MixtureBridge(this->idName_, this->nbCluster_));
    p_new->p_augData_ = p_augData_;
    p_new->nbVariable_ = nbVariable_;
    p_new->mixture_.setData(p_new->p_augData_->data_);
    return p_new.release();
  }

  /** Takes the data set from the composer's handler, which must be a source
   *  of shared data sets, and re-links the model to it. */
  virtual void setData() override {
    if (!this->p_composer_) {
      throw ORB::runtime_error(ORB::errorMessage("MixtureBridge::setData", "composer is not set"));
    }
    const ORB::MixtureComposer* const p_composer =
        dynamic_cast<const ORB::MixtureComposer*>(this->p_composer_);
    const AugmentedDataSource* const p_source =
        p_composer ? dynamic_cast<const AugmentedDataSource*>(p_composer->p_handler()) : nullptr;
    if (!p_source) {
      throw ORB::runtime_error(ORB::errorMessage(
          "MixtureBridge::setData", "the composer's data handler does not share its data sets"));
    }
    p_augData_ = p_source->sharedData(this->idName_);
    nbVariable_ = p_augData_->data_.sizeCols();
    mixture_.setData(p_augData_->data_);
  }

  virtual const ORB::Array2D<double>& dataMatrix() const override { return p_augData_->data_; }
  virtual void releaseData() override {
    p_augData_ = emptyData();
    mixture_.setData(p_augData_->data_);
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

  /** The data set the model reads (shared with the other copies). */
  const Augmented& augmentedData() const { return *p_augData_; }
  int nbVariable() const { return nbVariable_; }

 private:
  /** The data set of a bridge that has none: one object for all of them. */
  static std::shared_ptr<const Augmented> emptyData() {
    static const std::shared_ptr<const Augmented> p_empty = std::make_shared<const Augmented>();
    return p_empty;
  }

  /** The tables of a model with two parameters per cell: K rows by d columns. */
  void importCells(const ORB::Array2D<double>& first, const ORB::Array2D<double>& second) {
    const int K = this->nbCluster_;
    const ORB::Range J = K > 0 ? mixture_.parameters(1).range_ : ORB::Range();
    if (first.sizeRows() != K || first.sizeCols() != J.size() || second.sizeRows() != K ||
        second.sizeCols() != J.size()) {
      throw ORB::runtime_error(ORB::errorMessage("MixtureBridge::importParameters",
                                                 "the tables do not have K rows and d columns"));
    }
    for (int k = 1; k <= K; ++k) {
      for (int c = 0; c < J.size(); ++c) {
        hidden::BridgeTraits<Id>::set(mixture_, k, J.firstIdx() + c,
                                      first.elt(first.firstIdxRows() + k - 1, first.firstIdxCols() + c),
                                      second.elt(second.firstIdxRows() + k - 1,
                                                 second.firstIdxCols() + c));
      }
    }
  }

 protected:
  /** The model copied with its parameters (components cloned), over the
   *  same data set: the data are read-only, so the copy shares them. */
  MixtureBridge(const MixtureBridge& other)
      : Body(other), p_augData_(other.p_augData_), nbVariable_(other.nbVariable_) {
    mixture_.setData(p_augData_->data_);
  }

  std::shared_ptr<const Augmented> p_augData_;
  int nbVariable_;
};

}  // namespace korv

#endif  // KORV_MIXTUREBRIDGE_H
