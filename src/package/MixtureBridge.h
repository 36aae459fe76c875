/* korv::MixtureBridge<Id>: a toolkit mixture model as an ingredient fed from
 * the R data handler.
 *
 * The bridge owns the model (ORB::BridgeBody forwards the steps to it) and
 * holds the data set (the augmented form the handler delivers) read-only,
 * shared with the handler's other users and with its own copies: clone()
 * and create() share it rather than copy it. The model and its components
 * always refer to that data set, and every constructor, clone(), create()
 * and setData() re-links them. A missing cell is a NaN of the data matrix,
 * left so: the models leave such cells out of the likelihood and of the
 * estimates (the marginal likelihood of the observed cells); the bridge
 * never changes its data. After the fit, expectedValue() gives a missing
 * cell's conditional expectation. A cell known only to lie in an interval
 * [lo, hi] (its data cell NaN) adds ln(F_k(hi) - F_k(lo)) to its row's
 * log-density, and its expected sufficient statistics under the current
 * parameters (truncated moments, statistics/IntervalLaws.h) to the M-step's
 * sums. Finite-set cells are refused before the call (R side).
 *
 *   Id 0 (gamma_ajk_bjk): ORB::Gamma_ajk_bjk     Id 1 (gamma_ajk_bj): ORB::Gamma_ajk_bj
 *   Id 2 (gaussian_sjk): ORB::Gaussian_sjk       Id 3 (gaussian_s): ORB::Gaussian_s
 *   Id 5 (categorical_pjk): ORB::Categorical_pjk Id 6 (poisson_ljk): ORB::Poisson_ljk
 */
#ifndef KORV_MIXTUREBRIDGE_H
#define KORV_MIXTUREBRIDGE_H

#include <algorithm>
#include <cmath>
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
#include "models/MixtureBridge.h"
#include "models/Models.h"
#include "sdk/Sdk.h"
#include "statistics/IntervalLaws.h"

namespace korv {

namespace hidden {

template <int Id>
struct BridgeTraits;

/** The law of a model's cells, for the cells known only to lie in an
 *  interval: none (refused before the call), normal or Gamma, each taking
 *  the model's two exported parameters. */
enum class CellLaw { none, normal, gamma };

template <>
struct BridgeTraits<ORB::Clust::gamma_ajk_bjk> {
  typedef ORB::Gamma_ajk_bjk<ORB::Array2D<double> > Model;
  static const CellLaw law = CellLaw::gamma;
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
  static const CellLaw law = CellLaw::normal;
  static void set(Model& model, int k, int j, double mean, double sigma) {
    Model::Parameters& p = model.parameters(k);
    p.mean_.elt(j) = mean;
    p.sigma_.elt(j) = sigma;
  }
};

template <>
struct BridgeTraits<ORB::Clust::gamma_ajk_bj> {
  typedef ORB::Gamma_ajk_bj<ORB::Array2D<double> > Model;
  static const CellLaw law = CellLaw::gamma;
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
  static const CellLaw law = CellLaw::normal;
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
  static const CellLaw law = CellLaw::none;
};

template <>
struct BridgeTraits<ORB::Clust::poisson_ljk> {
  typedef ORB::Poisson_ljk<ORB::Array2D<double> > Model;
  static const bool importsTables = true;
  static const CellLaw law = CellLaw::none;
};

/** Whether the model imports its tables itself (else cell by cell, set()). */
template <class Traits, class = void>
struct ImportsTables : std::false_type {};
template <class Traits>
struct ImportsTables<Traits, typename std::enable_if<Traits::importsTables>::type>
    : std::true_type {};

/** ln P and the truncated moments of [lo, hi] under the law with the
 *  model's two parameters. */
inline ORB::Law::IntervalMoments cellMoments(CellLaw law, double lo, double hi, double p1,
                                             double p2) {
  return law == CellLaw::gamma ? ORB::Law::gammaInterval(lo, hi, p1, p2)
                               : ORB::Law::normalInterval(lo, hi, p1, p2);
}

/** A cell known only to lie in [lo, hi]: row and column of the data matrix. */
struct IntervalCell {
  int row, col;
  double lo, hi;
  bool operator<(const IntervalCell& other) const {
    return row < other.row || (row == other.row && col < other.col);
  }
};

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
    p_new->cells_ = cells_;
    p_new->mixture_.setData(p_new->p_augData_->data_);
    return p_new.release();
  }

  virtual void initializeStep() override {
    lnProbFresh_ = false;
    Body::initializeStep();
  }
  virtual void randomInit() override {
    lnProbFresh_ = false;
    Body::randomInit();
  }
  /** The M-step; with interval cells, their expected statistics under the
   *  current parameters first (EM's expectation of the censored values). */
  virtual void paramUpdateStep() override {
    lnProbFresh_ = false;
    if (!cells_.empty()) {
      expectIntervalCells();
      mixture_.setIntervalCells(&expected_);
    }
    mixture_.mStep();
  }

  /** The model's log-density of the observed cells, plus ln P_k(interval)
   *  for each interval cell of row i. */
  virtual double lnComponentProbability(int i, int k) override {
    double value = mixture_.lnComponentProbability(i, k);
    if (cells_.empty()) return value;
    if (!lnProbFresh_) prepareLnComponentProbabilities(i, i);
    for (std::size_t c = firstCell(i); c < cells_.size() && cells_[c].row == i; ++c) {
      value += lnProb_[c * this->nbCluster_ + (k - 1)];
    }
    return value;
  }
  virtual void lnComponentProbabilities(int first, int last, double* out, int ld) override {
    mixture_.lnComponentProbabilities(first, last, out, ld);
    if (cells_.empty()) return;
    // ln P of every (cell, cluster) was taken by prepare...(): read only here.
    const int K = this->nbCluster_;
    for (std::size_t c = firstCell(first); c < cells_.size() && cells_[c].row <= last; ++c) {
      for (int k = 1; k <= K; ++k) {
        out[static_cast<std::size_t>(k - 1) * ld + (cells_[c].row - first)] +=
            lnProb_[c * K + (k - 1)];
      }
    }
  }
  virtual void prepareLnComponentProbabilities(int, int) override {
    mixture_.prepareLnComponentProbabilities();
    if (cells_.empty()) return;
    exportTables();
    const int K = this->nbCluster_;
    lnProb_.resize(cells_.size() * static_cast<std::size_t>(K));
    for (std::size_t c = 0; c < cells_.size(); ++c)
      for (int k = 1; k <= K; ++k) lnProb_[c * K + (k - 1)] = cellMoments(c, k).lnProb;
    lnProbFresh_ = true;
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
    listIntervalCells(*p_source);
  }

  /** The rows (of the data matrix) of the interval cells, in order. */
  virtual std::vector<int> intervalRows() const override {
    std::vector<int> rows;
    for (std::size_t c = 0; c < cells_.size(); ++c) rows.push_back(cells_[c].row);
    return rows;
  }

  virtual const ORB::Array2D<double>& dataMatrix() const override { return p_augData_->data_; }
  virtual void releaseData() override {
    p_augData_ = emptyData();
    std::vector<hidden::IntervalCell>().swap(cells_);
    mixture_.setIntervalCells(nullptr);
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
    lnProbFresh_ = false;
    if constexpr (hidden::ImportsTables<hidden::BridgeTraits<Id> >::value) {
      mixture_.importParameters(first, second);
    } else {
      importCells(first, second);
    }
  }

  /** The data set the model reads (shared with the other copies). */
  const Augmented& augmentedData() const { return *p_augData_; }

  /** sum_k t_ik E_k[x_ij] for a real model (the conditional expectation of
   *  the cell given the row's observed cells); the level of largest
   *  posterior probability sum_k t_ik p_kj(l) for the categorical model. */
  virtual double expectedValue(int i, int j) const override {
    const ORB::Array2D<double>& tik = *this->p_tik();
    if constexpr (hidden::BridgeTraits<Id>::law != hidden::CellLaw::none) {
      // An interval cell: the mean of each cluster's law truncated to it.
      for (std::size_t c = firstCell(i); c < cells_.size() && cells_[c].row == i; ++c) {
        if (cells_[c].col != j) continue;
        exportTables();
        double sum = 0.0;
        for (int k = tik.firstIdxCols(); k <= tik.lastIdxCols(); ++k) {
          sum += tik.elt(i, k) * cellMoments(c, k).mean;
        }
        return sum;
      }
    }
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
      : Body(other),
        p_augData_(other.p_augData_),
        nbVariable_(other.nbVariable_),
        cells_(other.cells_),
        lnProb_(other.lnProb_),
        expected_(other.expected_) {
    mixture_.setData(p_augData_->data_);
    mixture_.setIntervalCells(nullptr);  // set again before each M-step
  }

  /** The interval cells of the data set whose data cell is NaN (the R
   *  layer refuses the others), their rows mapped to the served rows of a
   *  handler restricted to a subsample (the cells of other rows dropped),
   *  sorted by row. */
  void listIntervalCells(const AugmentedDataSource& source) {
    cells_.clear();
    lnProb_.clear();
    mixture_.setIntervalCells(nullptr);
    if (p_augData_->intervals_.empty() || hidden::BridgeTraits<Id>::law == hidden::CellLaw::none) return;
    const ORB::Array2D<double>& data = p_augData_->data_;
    const std::vector<int>& served = source.servedRows();
    std::vector<int> local;
    if (!served.empty()) {
      int top = 0;
      for (std::size_t r = 0; r < served.size(); ++r) top = std::max(top, served[r] + 1);
      local.assign(static_cast<std::size_t>(top), 0);
      for (std::size_t r = 0; r < served.size(); ++r) local[served[r]] = static_cast<int>(r) + 1;
    }
    for (std::size_t c = 0; c < p_augData_->intervals_.size(); ++c) {
      const auto& cell = p_augData_->intervals_[c];
      int row = cell.first.first;  // 1-based row of the lists
      if (!served.empty()) row = row - 1 < static_cast<int>(local.size()) ? local[row - 1] : 0;
      if (row <= 0) continue;
      const int i = data.firstIdxRows() + row - 1, j = cell.first.second;
      if (!std::isnan(data.elt(i, j))) continue;
      cells_.push_back(hidden::IntervalCell{i, j, cell.second.first, cell.second.second});
    }
    std::sort(cells_.begin(), cells_.end());
  }
  std::size_t firstCell(int row) const {
    return static_cast<std::size_t>(
        std::lower_bound(cells_.begin(), cells_.end(), hidden::IntervalCell{row, -2147483647, 0, 0}) -
        cells_.begin());
  }
  /** The model's parameters as K x d tables (first_, second_). */
  void exportTables() const { mixture_.exportParameters(first_, second_); }
  ORB::Law::IntervalMoments cellMoments(std::size_t c, int k) const {
    const hidden::IntervalCell& cell = cells_[c];
    const int col = cell.col - p_augData_->data_.firstIdxCols() + first_.firstIdxCols();
    const int row = first_.firstIdxRows() + k - 1;
    return hidden::cellMoments(hidden::BridgeTraits<Id>::law, cell.lo, cell.hi,
                               first_.elt(row, col), second_.elt(row, col));
  }
  void expectIntervalCells() {
    exportTables();
    const std::size_t K = static_cast<std::size_t>(this->nbCluster_);
    expected_.nbCluster = this->nbCluster_;
    expected_.row.resize(cells_.size());
    expected_.col.resize(cells_.size());
    expected_.mean.resize(cells_.size() * K);
    expected_.variance.resize(cells_.size() * K);
    expected_.meanLog.resize(cells_.size() * K);
    for (std::size_t c = 0; c < cells_.size(); ++c) {
      expected_.row[c] = cells_[c].row;
      expected_.col[c] = cells_[c].col;
      for (int k = 1; k <= this->nbCluster_; ++k) {
        const ORB::Law::IntervalMoments m = cellMoments(c, k);
        expected_.mean[c * K + (k - 1)] = m.mean;
        expected_.variance[c * K + (k - 1)] = m.variance;
        expected_.meanLog[c * K + (k - 1)] = m.meanLog;
      }
    }
  }

  std::shared_ptr<const Augmented> p_augData_;
  int nbVariable_;
  /** The interval cells, sorted by row; ln P per (cell, cluster) of the last
   *  prepareLnComponentProbabilities(); their expected statistics. */
  std::vector<hidden::IntervalCell> cells_;
  std::vector<double> lnProb_;
  bool lnProbFresh_ = false;
  ORB::IntervalCells expected_;
  mutable ORB::Array2D<double> first_, second_;
};

}  // namespace korv

#endif  // KORV_MIXTUREBRIDGE_H
