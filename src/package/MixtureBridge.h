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
 * cell's conditional expectation. A partly known cell (its data cell NaN)
 * adds its log-probability under each cluster to its row's log-density, and
 * its expected sufficient statistics under the current parameters to the
 * M-step's sums (statistics/IntervalLaws.h): a cell known only to lie in an
 * interval [lo, hi] ln(F_k(hi) - F_k(lo)) and the truncated moments (the
 * Gaussian, Gamma and Poisson models); a cell known to be one of a finite
 * set of values ln sum_v f_k(v) and the moments of the weights f_k(v) /
 * sum f_k (every model; for the categorical model the values are level
 * codes, f_k(v) = p_kj(v), and the M-step shares the cell among the set's
 * levels by those weights). Other combinations are refused before the call
 * (R side).
 *
 * That is the marginal policy. Built with drawMissing (the sampling policy,
 * korvaneStrategy(missing = "sample")), the bridge holds instead its own
 * copy of the data set and fills, imputes and draws its missing cells with
 * the toolkit bridge's code (ORB::hidden::FilledCells, models/MixtureBridge.h);
 * drawnCells() lists them, and the strategy allows no partly known cell.
 *
 * Id is a kind of the known models; its descriptor (models/ModelDescriptors.h)
 * names the model, the law of its cells and how a start is set into it.
 */
#ifndef KORV_MIXTUREBRIDGE_H
#define KORV_MIXTUREBRIDGE_H

#include <algorithm>
#include <cmath>
#include <limits>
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
#include "models/ModelDescriptors.h"
#include "models/Models.h"
#include "sdk/Sdk.h"
#include "statistics/Gamma.h"
#include "statistics/IntervalLaws.h"
#include "statistics/Normal.h"
#include "statistics/PoissonFunctions.h"

namespace korv {

namespace hidden {

/** The descriptor of the model of kind Id (models/ModelDescriptors.h): its
 *  class, the law of its cells and how a start is set into it. */
template <int Id>
using BridgeTraits = ORB::ModelDescriptor<static_cast<ORB::Clust::Ingredient>(Id)>;

using ORB::CellLaw;

/** ln P and the truncated moments of [lo, hi] under the law with the
 *  model's exported parameters (p2 unused for the Poisson law). */
inline ORB::Law::IntervalMoments intervalMoments(CellLaw law, double lo, double hi, double p1,
                                                 double p2) {
  switch (law) {
    case CellLaw::gamma:
      return ORB::Law::gammaInterval(lo, hi, p1, p2);
    case CellLaw::poisson:
      return ORB::Law::poissonInterval(lo, hi, p1);
    default:
      return ORB::Law::normalInterval(lo, hi, p1, p2);
  }
}

/** ln f(x) under the normal, Gamma or Poisson law of the exported
 *  parameters; NaN for parameters outside the law's domain (a failed
 *  estimate, which the likelihood then shows). */
inline double lnCellDensity(CellLaw law, double x, double p1, double p2) {
  switch (law) {
    case CellLaw::gamma:
      if (!(p1 > 0.0 && p2 > 0.0 && std::isfinite(p1) && std::isfinite(p2))) return std::nan("");
      return ORB::Law::Gamma::lpdf(x, p1, p2);
    case CellLaw::poisson:
      if (!(p1 >= 0.0 && std::isfinite(p1)) || std::isnan(x)) return std::nan("");
      if (!(x >= 0.0 && std::isfinite(x))) return -std::numeric_limits<double>::infinity();
      return ORB::Funct::poissonLnPdf(x, p1);
    default:
      if (!(p2 > 0.0 && std::isfinite(p1) && std::isfinite(p2)) || std::isnan(x))
        return std::nan("");
      // (the normal density vanishes at an infinite value; lpdf refuses one)
      if (!std::isfinite(x)) return -std::numeric_limits<double>::infinity();
      return ORB::Law::Normal::lpdf(x, p1, p2);
  }
}

/** A partly known cell, row and column of the data matrix: known to lie in
 *  [lo, hi] when count is 0, else to be one of the count distinct values at
 *  first in the bridge's list of values. */
struct PartlyKnownCell {
  int row, col;
  double lo, hi;
  std::size_t first, count;
  bool operator<(const PartlyKnownCell& other) const {
    return row < other.row || (row == other.row && col < other.col);
  }
};

}  // namespace hidden

template <int Id>
class MixtureBridge : public ORB::BridgeBody<typename hidden::BridgeTraits<Id>::Model, IMixture> {
  typedef ORB::BridgeBody<typename hidden::BridgeTraits<Id>::Model, IMixture> Body;
  typedef AugmentedDataSource::Data Augmented;
  using Body::mixture_;

 public:
  typedef typename Body::Model Model;

  /** K fresh components, an empty data set, no composer; with
   *  `drawMissing`, the missing cells are filled and drawn (the sampling
   *  policy), else left out of the likelihood (the marginal policy). */
  MixtureBridge(const std::string& id, int nbCluster, bool drawMissing = false)
      : Body(id, nbCluster), p_augData_(emptyData()), nbVariable_(0), drawMissing_(drawMissing) {
    mixture_.setData(p_augData_->data_);
  }
  virtual ~MixtureBridge() {}

  virtual MixtureBridge* clone() const override { return new MixtureBridge(*this); }

  /** Fresh components over the same data set, shared, not copied (under
   *  the sampling policy, a copy of this bridge's data with its filled and
   *  drawn cells). */
  virtual MixtureBridge* create() const override {
    std::unique_ptr<MixtureBridge> p_new(
        new MixtureBridge(this->idName_, this->nbCluster_, drawMissing_));
    p_new->p_augData_ = p_augData_;
    p_new->nbVariable_ = nbVariable_;
    p_new->cells_ = cells_;
    p_new->setValues_ = setValues_;
    if (drawMissing_) {
      p_new->filled_ = filled_;
      p_new->mixture_.setData(p_new->filled_.data());
    } else {
      p_new->mixture_.setData(p_new->p_augData_->data_);
    }
    return p_new.release();
  }

  virtual void initializeStep() override {
    lnProbFresh_ = false;
    Body::initializeStep();
  }
  virtual void randomInit(const ORB::LawStreams& streams) override {
    lnProbFresh_ = false;
    Body::randomInit(streams);
  }
  /** The M-step; with partly known cells, their expected statistics under
   *  the current parameters first (EM's expectation of the censored values). */
  virtual void paramUpdateStep() override {
    lnProbFresh_ = false;
    if (!cells_.empty()) {
      expectIntervalCells();
      mixture_.setIntervalCells(&expected_);
    }
    mixture_.mStep();
  }

  /** The model's log-density of the observed cells, plus ln P_k(set) for
   *  each partly known cell of row i. */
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

  /** The sampling policy's imputation and sampling steps (EM and CEM, SEM):
   *  each missing cell its expected value, or a draw, under tik; nothing
   *  under the marginal policy. */
  virtual void imputationStep() override {
    if (drawMissing_ && filled_.impute(mixture_, *this->p_tik())) mixture_.setData(filled_.data());
  }
  virtual void samplingStep(const ORB::LawStreams& streams) override {
    if (drawMissing_ && filled_.sample(mixture_, *this->p_tik(), streams)) {
      mixture_.setData(filled_.data());
    }
  }

  /** Takes the data set from the composer's handler, which must be a source
   *  of shared data sets, and re-links the model to it; under the sampling
   *  policy, a copy of it from any handler, its missing cells filled. */
  virtual void setData() override {
    if (!this->p_composer_) {
      throw ORB::runtime_error(ORB::errorMessage("MixtureBridge::setData", "composer is not set"));
    }
    const ORB::MixtureComposer* const p_composer =
        dynamic_cast<const ORB::MixtureComposer*>(this->p_composer_);
    if (drawMissing_) {
      const ORB::IDataHandler* const p_handler = p_composer ? p_composer->p_handler() : nullptr;
      if (!p_handler) {
        throw ORB::runtime_error(
            ORB::errorMessage("MixtureBridge::setData", "data handler is not set"));
      }
      filled_.fetch(*p_handler, this->idName_, nbVariable_);
      mixture_.setData(filled_.data());
      return;
    }
    const AugmentedDataSource* const p_source =
        p_composer ? dynamic_cast<const AugmentedDataSource*>(p_composer->p_handler()) : nullptr;
    if (!p_source) {
      throw ORB::runtime_error(ORB::errorMessage(
          "MixtureBridge::setData", "the composer's data handler does not share its data sets"));
    }
    p_augData_ = p_source->sharedData(this->idName_);
    nbVariable_ = p_augData_->data_.sizeCols();
    mixture_.setData(p_augData_->data_);
    listKnownCells(*p_source);
  }

  /** The rows (of the data matrix) of the partly known cells, in order. */
  virtual std::vector<int> intervalRows() const override {
    std::vector<int> rows;
    for (std::size_t c = 0; c < cells_.size(); ++c) rows.push_back(cells_[c].row);
    return rows;
  }

  virtual const ORB::Array2D<double>& dataMatrix() const override {
    return drawMissing_ ? filled_.data() : p_augData_->data_;
  }
  virtual const std::vector<std::pair<int, int> >* drawnCells() const override {
    return drawMissing_ ? &filled_.missing() : nullptr;
  }
  /** Under the sampling policy the data stay: their filled cells are part
   *  of the results. */
  virtual void releaseData() override {
    if (drawMissing_) return;
    p_augData_ = emptyData();
    std::vector<hidden::PartlyKnownCell>().swap(cells_);
    std::vector<double>().swap(setValues_);
    mixture_.setIntervalCells(nullptr);
    mixture_.setData(p_augData_->data_);
  }
  virtual std::string modelName() const override { return hidden::BridgeTraits<Id>::name; }
  virtual void exportParameters(ORB::Array2D<double>& first,
                                ORB::Array2D<double>& second) const override {
    mixture_.exportParameters(first, second);
  }

  virtual void importParameters(const ORB::Array2D<double>& first,
                                const ORB::Array2D<double>& second) override {
    lnProbFresh_ = false;
    if constexpr (hidden::BridgeTraits<Id>::importsTables) {
      mixture_.importParameters(first, second);
    } else {
      importCells(first, second);
    }
  }
  /** The cell by cell import is exact already; the table models have an
   *  exact form of their own (no floor). */
  virtual void restoreParameters(const ORB::Array2D<double>& first,
                                 const ORB::Array2D<double>& second) override {
    lnProbFresh_ = false;
    if constexpr (hidden::BridgeTraits<Id>::importsTables) {
      mixture_.restoreParameters(first, second);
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
    for (std::size_t c = firstCell(i); c < cells_.size() && cells_[c].row == i; ++c) {
      if (cells_[c].col != j) continue;
      exportTables();
      if constexpr (hidden::BridgeTraits<Id>::law == hidden::CellLaw::levels) {
        // The level of the set of largest posterior probability.
        const hidden::PartlyKnownCell& cell = cells_[c];
        double best = -1.0, level = setValues_[cell.first];
        for (std::size_t v = 0; v < cell.count; ++v) {
          double share = 0.0;
          for (int k = tik.firstIdxCols(); k <= tik.lastIdxCols(); ++k) {
            share += tik.elt(i, k) * levelShare(c, k, setValues_[cell.first + v]);
          }
          if (share > best) {
            best = share;
            level = setValues_[cell.first + v];
          }
        }
        return level;
      } else {
        // The mean of each cluster's law restricted to the cell's set.
        double sum = 0.0;
        for (int k = tik.firstIdxCols(); k <= tik.lastIdxCols(); ++k) {
          sum += tik.elt(i, k) * cellMoments(c, k).mean;
        }
        return sum;
      }
    }
    if constexpr (hidden::BridgeTraits<Id>::law == hidden::CellLaw::levels) {
      return ORB::hidden::BridgeModel<Id>::impute(mixture_, tik, i, j);
    } else if constexpr (hidden::BridgeTraits<Id>::jointCells) {
      // Each cluster's conditional mean given the row's observed cells.
      double sum = 0.0;
      for (int k = tik.firstIdxCols(); k <= tik.lastIdxCols(); ++k) {
        sum += tik.elt(i, k) * mixture_.conditionalMean(i, k, j);
      }
      return sum;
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
        hidden::BridgeTraits<Id>::set(
            mixture_, k, J.firstIdx() + c,
            first.elt(first.firstIdxRows() + k - 1, first.firstIdxCols() + c),
            second.elt(second.firstIdxRows() + k - 1, second.firstIdxCols() + c));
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
        setValues_(other.setValues_),
        lnProb_(other.lnProb_),
        expected_(other.expected_),
        drawMissing_(other.drawMissing_),
        filled_(other.filled_) {
    mixture_.setData(drawMissing_ ? filled_.data() : p_augData_->data_);
    mixture_.setIntervalCells(nullptr);  // set again before each M-step
  }

  /** The partly known cells of the data set whose data cell is NaN (the R
   *  layer refuses the others): the intervals, then the finite sets (their
   *  values sorted, without repeats), their rows mapped to the served rows
   *  of a handler restricted to a subsample (the cells of other rows
   *  dropped), sorted by row. */
  void listKnownCells(const AugmentedDataSource& source) {
    cells_.clear();
    setValues_.clear();
    lnProb_.clear();
    mixture_.setIntervalCells(nullptr);
    if (p_augData_->intervals_.empty() && p_augData_->finiteValues_.empty()) return;
    const ORB::Array2D<double>& data = p_augData_->data_;
    const std::vector<int>& served = source.servedRows();
    std::vector<int> local;
    if (!served.empty()) {
      int top = 0;
      for (std::size_t r = 0; r < served.size(); ++r) top = std::max(top, served[r] + 1);
      local.assign(static_cast<std::size_t>(top), 0);
      for (std::size_t r = 0; r < served.size(); ++r) local[served[r]] = static_cast<int>(r) + 1;
    }
    // The data row of a 1-based row of the lists, 0 when it is not served
    // or its cell has a value.
    auto dataRow = [&](const Augmented::Cell& cell) {
      int row = cell.first;
      if (!served.empty()) row = row - 1 < static_cast<int>(local.size()) ? local[row - 1] : 0;
      if (row <= 0) return 0;
      const int i = data.firstIdxRows() + row - 1;
      return std::isnan(data.elt(i, cell.second)) ? i : 0;
    };
    if constexpr (hidden::BridgeTraits<Id>::law != hidden::CellLaw::levels) {
      for (std::size_t c = 0; c < p_augData_->intervals_.size(); ++c) {
        const auto& cell = p_augData_->intervals_[c];
        const int i = dataRow(cell.first);
        if (i == 0) continue;
        cells_.push_back(hidden::PartlyKnownCell{i, cell.first.second, cell.second.first,
                                                 cell.second.second, 0, 0});
      }
    }
    for (std::size_t c = 0; c < p_augData_->finiteValues_.size(); ++c) {
      const auto& cell = p_augData_->finiteValues_[c];
      const int i = dataRow(cell.first);
      if (i == 0 || cell.second.empty()) continue;
      std::vector<double> values(cell.second);
      std::sort(values.begin(), values.end());
      values.erase(std::unique(values.begin(), values.end()), values.end());
      cells_.push_back(hidden::PartlyKnownCell{i, cell.first.second, values.front(), values.back(),
                                               setValues_.size(), values.size()});
      setValues_.insert(setValues_.end(), values.begin(), values.end());
    }
    std::stable_sort(cells_.begin(), cells_.end());
  }
  std::size_t firstCell(int row) const {
    const hidden::PartlyKnownCell key{row, -2147483647, 0.0, 0.0, 0, 0};
    return static_cast<std::size_t>(std::lower_bound(cells_.begin(), cells_.end(), key) -
                                    cells_.begin());
  }
  /** The model's parameters as K x d tables (first_, second_). */
  void exportTables() const { mixture_.exportParameters(first_, second_); }
  /** ln P_k and the moments of cell c under cluster k, from the tables of
   *  the last exportTables(). */
  ORB::Law::IntervalMoments cellMoments(std::size_t c, int k) const {
    const hidden::PartlyKnownCell& cell = cells_[c];
    constexpr hidden::CellLaw law = hidden::BridgeTraits<Id>::law;
    lnDensity_.resize(cell.count);
    if constexpr (law == hidden::CellLaw::levels) {
      for (std::size_t v = 0; v < cell.count; ++v)
        lnDensity_[v] = lnLevelProbability(k, cell.col, setValues_[cell.first + v]);
    } else {
      const int col = cell.col - p_augData_->data_.firstIdxCols() + first_.firstIdxCols();
      const int row = first_.firstIdxRows() + k - 1;
      const double p1 = first_.elt(row, col);
      const double p2 = law == hidden::CellLaw::poisson ? 0.0 : second_.elt(row, col);
      if (cell.count == 0) return hidden::intervalMoments(law, cell.lo, cell.hi, p1, p2);
      for (std::size_t v = 0; v < cell.count; ++v)
        lnDensity_[v] = hidden::lnCellDensity(law, setValues_[cell.first + v], p1, p2);
    }
    return ORB::Law::finiteSetMoments(setValues_.data() + cell.first, lnDensity_.data(),
                                      static_cast<int>(cell.count));
  }
  /** ln p_kj(l) of a categorical table; -infinity for a code that is not
   *  one of its levels. */
  double lnLevelProbability(int k, int j, double code) const {
    const ORB::Array2D<double>& p = mixture_.parameters(k).proba_;
    if (!(code >= 1.0 && code <= p.lastIdxRows()) || code != std::floor(code)) {
      return -std::numeric_limits<double>::infinity();
    }
    const double q = p.elt(static_cast<int>(code), j);
    return q > 0.0 ? std::log(q) : -std::numeric_limits<double>::infinity();
  }
  /** The share of level code of the set of cell c under cluster k:
   *  p_kj(code) / sum over the set of p_kj (0 when the set has probability
   *  0 there). */
  double levelShare(std::size_t c, int k, double code) const {
    const ORB::Law::IntervalMoments m = cellMoments(c, k);
    if (!(m.lnProb > -std::numeric_limits<double>::infinity())) return 0.0;
    return std::exp(lnLevelProbability(k, cells_[c].col, code) - m.lnProb);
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
    if constexpr (hidden::BridgeTraits<Id>::law == hidden::CellLaw::levels) {
      // The categorical M-step counts each cell as its set's levels, each
      // with its share: (cell, cluster, value) in the order of the values.
      expected_.levelOffset.resize(cells_.size() + 1);
      expected_.levelCode.resize(setValues_.size());
      expected_.levelShare.resize(setValues_.size() * K);
      std::size_t o = 0;
      for (std::size_t c = 0; c < cells_.size(); ++c) {
        expected_.levelOffset[c] = o;
        const hidden::PartlyKnownCell& cell = cells_[c];
        for (std::size_t v = 0; v < cell.count; ++v)
          expected_.levelCode[o + v] = setValues_[cell.first + v];
        for (int k = 1; k <= this->nbCluster_; ++k) {
          const ORB::Law::IntervalMoments m = cellMoments(c, k);  // fills lnDensity_
          for (std::size_t v = 0; v < cell.count; ++v) {
            expected_.levelShare[(o + v) * K + (k - 1)] =
                m.lnProb > -std::numeric_limits<double>::infinity()
                    ? std::exp(lnDensity_[v] - m.lnProb)
                    : 0.0;
          }
        }
        o += cell.count;
      }
      expected_.levelOffset[cells_.size()] = o;
    }
  }

  std::shared_ptr<const Augmented> p_augData_;
  int nbVariable_;
  /** The partly known cells, sorted by row, and the values of their finite
   *  sets; ln P per (cell, cluster) of the last
   *  prepareLnComponentProbabilities(); their expected statistics. */
  std::vector<hidden::PartlyKnownCell> cells_;
  std::vector<double> setValues_;
  std::vector<double> lnProb_;
  bool lnProbFresh_ = false;
  ORB::IntervalCells expected_;
  mutable ORB::Array2D<double> first_, second_;
  mutable std::vector<double> lnDensity_;  // scratch of cellMoments()
  /** The sampling policy, and its own copy of the data with the list of
   *  the missing cells (empty under the marginal policy). */
  bool drawMissing_;
  ORB::hidden::FilledCells<Id> filled_;
};

}  // namespace korv

#endif  // KORV_MIXTUREBRIDGE_H
