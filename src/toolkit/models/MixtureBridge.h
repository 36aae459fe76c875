/* MixtureBridge<Id>: a mixture model as an ingredient of the toolkit's
 * composer, with its own copy of the data and its own treatment of missing
 * values (NaN cells).
 *
 *   Id 0 Gamma_ajk_bjk   1 Gamma_ajk_bj   2 Gaussian_sjk   3 Gaussian_s
 *
 * setData() fetches the data set from the composer's data handler, lists its
 * missing cells (column by column, row by row) and fills them with the mean
 * of the column's finite values. Afterwards the imputation step (EM, CEM)
 * replaces each by its posterior-weighted component mean, sum_k t_ik E_kj,
 * and the sampling step (SEM) by sum_k t_ik y_k with one draw y_k from each
 * component's law (after an S-step tik is the partition's indicator, so this
 * is a draw from the sample's cluster). After every change of the data the
 * model is re-linked, so its cached constants follow the new values.
 *
 * The bridge owns its model and data; the composer is not owned and must
 * outlive it.
 */
#ifndef ORB_MODELS_MIXTUREBRIDGE_H
#define ORB_MODELS_MIXTUREBRIDGE_H

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Models.h"
#include "clustering/ClusteringVocabulary.h"
#include "clustering/IMixture.h"
#include "clustering/MixtureComposer.h"
#include "sdk/IDataHandler.h"
#include "sdk/Sdk.h"
#include "statistics/Statistics.h"

namespace ORB {

namespace hidden {

template <int Id>
struct BridgeModel;
template <>
struct BridgeModel<Clust::gamma_ajk_bjk> {
  typedef Gamma_ajk_bjk<Array2D<double> > Model;
  static double draw(double shape, double scale) { return Law::Gamma::rand(shape, scale); }
};
template <>
struct BridgeModel<Clust::gamma_ajk_bj> {
  typedef Gamma_ajk_bj<Array2D<double> > Model;
  static double draw(double shape, double scale) { return Law::Gamma::rand(shape, scale); }
};
template <>
struct BridgeModel<Clust::gaussian_sjk> {
  typedef Gaussian_sjk<Array2D<double> > Model;
  // A zero standard deviation gives the mean and takes no draw.
  static double draw(double mean, double sigma) { return Law::Normal::rand(mean, sigma); }
};
template <>
struct BridgeModel<Clust::gaussian_s> {
  typedef Gaussian_s<Array2D<double> > Model;
  static double draw(double mean, double sigma) { return Law::Normal::rand(mean, sigma); }
};

}  // namespace hidden

template <int Id>
class MixtureBridge : public IMixture {
 public:
  typedef typename hidden::BridgeModel<Id>::Model Model;
  /** (row, column) of a missing cell of data_. */
  typedef std::pair<int, int> Cell;

  MixtureBridge(const std::string& idName, int nbCluster)
      : IMixture(idName, nbCluster), mixture_(nbCluster), data_(), nbVariable_(0), missing_() {
    mixture_.setData(data_);
  }
  virtual ~MixtureBridge() {}

  virtual MixtureBridge* clone() const override { return new MixtureBridge(*this); }
  virtual MixtureBridge* create() const override {
    std::unique_ptr<MixtureBridge> p_new(new MixtureBridge(idName_, nbCluster_));
    p_new->data_ = data_;
    p_new->nbVariable_ = nbVariable_;
    p_new->missing_ = missing_;
    p_new->mixture_.setData(p_new->data_);
    return p_new.release();
  }

  virtual void initializeModel() override {
    if (!p_composer_) {
      throw runtime_error(errorMessage("MixtureBridge::initializeModel", "composer is not set"));
    }
    mixture_.setMixtureParameters(p_pk(), p_tik(), p_zi());
    mixture_.initializeModel();
  }
  virtual void initializeStep() override { mixture_.initializeStep(); }
  virtual void randomInit() override { mixture_.randomInit(); }
  virtual void paramUpdateStep() override { mixture_.mStep(); }

  virtual void imputationStep() override {
    if (missing_.empty()) return;
    const Array2D<double>& tik = *p_tik();
    for (std::size_t c = 0; c < missing_.size(); ++c) {
      const int i = missing_[c].first, j = missing_[c].second;
      double sum = 0.0;
      for (int k = tik.firstIdxCols(); k <= tik.lastIdxCols(); ++k) {
        sum += tik.elt(i, k) * mixture_.componentMean(k, j);
      }
      data_.elt(i, j) = sum;
    }
    mixture_.setData(data_);
  }

  virtual void samplingStep() override {
    if (missing_.empty()) return;
    const Array2D<double>& tik = *p_tik();
    // Both tables keep their size from one step to the next: no allocation
    // after the first step.
    mixture_.exportParameters(first_, second_);
    for (std::size_t c = 0; c < missing_.size(); ++c) {
      const int i = missing_[c].first, j = missing_[c].second;
      double sum = 0.0;
      for (int k = tik.firstIdxCols(); k <= tik.lastIdxCols(); ++k) {
        sum += tik.elt(i, k) * hidden::BridgeModel<Id>::draw(first_.elt(k, j), second_.elt(k, j));
      }
      data_.elt(i, j) = sum;
    }
    mixture_.setData(data_);
  }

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

  virtual void setData() override {
    const MixtureComposer* const p_composer = dynamic_cast<const MixtureComposer*>(p_composer_);
    const IDataHandler* const p_handler = p_composer ? p_composer->p_handler() : nullptr;
    if (!p_handler) {
      throw runtime_error(errorMessage("MixtureBridge::setData", "data handler is not set"));
    }
    p_handler->getData(idName_, data_, nbVariable_);
    // Listed afresh at every call: a cell listed twice would be drawn twice.
    missing_.clear();
    for (int j = data_.firstIdxCols(); j <= data_.lastIdxCols(); ++j) {
      for (int i = data_.firstIdxRows(); i <= data_.lastIdxRows(); ++i) {
        if (std::isnan(data_.elt(i, j))) missing_.push_back(Cell(i, j));
      }
    }
    // The list is grouped by column: each column's mean is taken before any
    // of its cells is filled.
    double mean = 0.0;
    for (std::size_t c = 0; c < missing_.size(); ++c) {
      const int j = missing_[c].second;
      if (c == 0 || missing_[c - 1].second != j) mean = Stat::meanSafe(data_.col(j));
      data_.elt(missing_[c].first, j) = mean;
    }
    mixture_.setData(data_);
  }

  const Model& mixture() const { return mixture_; }
  const Array2D<double>& data() const { return data_; }
  const std::vector<Cell>& missing() const { return missing_; }
  int nbVariable() const { return nbVariable_; }

 protected:
  MixtureBridge(const MixtureBridge& other)
      : IMixture(other),
        mixture_(other.mixture_),
        data_(other.data_),
        nbVariable_(other.nbVariable_),
        missing_(other.missing_) {
    mixture_.setData(data_);
  }

  Model mixture_;
  Array2D<double> data_;
  int nbVariable_;
  std::vector<Cell> missing_;

 private:
  /** Scratch of the sampling step: the component laws' two parameters. */
  Array2D<double> first_, second_;
};

}  // namespace ORB

#endif  // ORB_MODELS_MIXTUREBRIDGE_H
