/* MixtureBridge<Id>: a mixture model as an ingredient of the toolkit's
 * composer, with its own copy of the data and its own treatment of missing
 * values (NaN cells).
 *
 * Id is a kind of the known models; its descriptor (ModelDescriptors.h)
 * names the model and the law of its cells, which fixes the treatment of
 * the missing cells (hidden::MissingCells).
 *
 * setData() fetches the data set from the composer's data handler, lists its
 * missing cells (column by column, row by row) and fills them with the mean
 * of the column's finite values. Afterwards the imputation step (EM, CEM)
 * replaces each by its posterior-weighted component mean, sum_k t_ik E_kj,
 * and the sampling step (SEM) by sum_k t_ik y_k with one draw y_k from each
 * component's law (after an S-step tik is the partition's indicator, so this
 * is a draw from the sample's cluster). Counts and levels keep their kind:
 * see MissingCells<Model, CellLaw::poisson> and <Model, CellLaw::levels>.
 * After every change of the data the model is re-linked, so its cached
 * constants follow the new values.
 *
 * The bridge owns its model (BridgeBody.h forwards the steps to it) and its
 * data; the composer is not owned and must outlive it.
 */
#ifndef ORB_MODELS_MIXTUREBRIDGE_H
#define ORB_MODELS_MIXTUREBRIDGE_H

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "BridgeBody.h"
#include "ModelDescriptors.h"
#include "Models.h"
#include "clustering/ClusteringVocabulary.h"
#include "clustering/IMixture.h"
#include "clustering/MixtureComposer.h"
#include "sdk/IDataHandler.h"
#include "sdk/Sdk.h"
#include "statistics/LawStreams.h"
#include "statistics/Statistics.h"

namespace ORB {

namespace hidden {

/** The missing cells of a model of real values: filled with the column's
 *  mean, imputed with sum_k t_ik E_kj, drawn as sum_k t_ik y_k with y_k one
 *  draw of Draw::draw from each component's two parameters (from the
 *  streams the sampling step hands in). */
template <class Model_, class Draw>
struct RealMissing {
  typedef Model_ Model;
  static double fill(const Array2D<double>& data, int j) { return Stat::meanSafe(data.col(j)); }
  static double impute(const Model& model, const Array2D<double>& tik, int i, int j) {
    double sum = 0.0;
    for (int k = tik.firstIdxCols(); k <= tik.lastIdxCols(); ++k) {
      sum += tik.elt(i, k) * model.componentMean(k, j);
    }
    return sum;
  }
  /** Once per sampling step, before the cells are drawn. */
  static void prepare(const Model& model, Array2D<double>& first, Array2D<double>& second) {
    model.exportParameters(first, second);
  }
  static double sample(const Model&, const Array2D<double>& first, const Array2D<double>& second,
                       const Array2D<double>& tik, int i, int j, const LawStreams& streams) {
    double sum = 0.0;
    for (int k = tik.firstIdxCols(); k <= tik.lastIdxCols(); ++k) {
      sum += tik.elt(i, k) * Draw::draw(streams, first.elt(k, j), second.elt(k, j));
    }
    return sum;
  }
};

/** One draw from a cell law of two parameters. */
struct GammaDraw {
  static double draw(const LawStreams& streams, double shape, double scale) {
    return Law::Gamma::rand(streams.gamma, streams.exponential, shape, scale);
  }
};
struct NormalDraw {
  // A zero standard deviation gives the mean and takes no draw.
  static double draw(const LawStreams& streams, double mean, double sigma) {
    return Law::Normal::rand(streams.normal, mean, sigma);
  }
};

/** The treatment of the missing cells of a model whose cells follow `law`. */
template <class Model, CellLaw law>
struct MissingCells;
template <class Model>
struct MissingCells<Model, CellLaw::gamma> : RealMissing<Model, GammaDraw> {};
template <class Model>
struct MissingCells<Model, CellLaw::normal> : RealMissing<Model, NormalDraw> {};

/** Counts: filled with the column's mean rounded to a count, imputed with
 *  the count nearest to sum_k t_ik lambda_kj, drawn as sum_k t_ik y_k with
 *  y_k ~ Poisson(lambda_kj) (one count after an S-step), rounded. */
template <class Model_>
struct MissingCells<Model_, CellLaw::poisson> : RealMissing<Model_, void> {
  typedef RealMissing<Model_, void> Base;
  using typename Base::Model;
  static double fill(const Array2D<double>& data, int j) {
    return std::floor(Base::fill(data, j) + 0.5);
  }
  static double impute(const Model& model, const Array2D<double>& tik, int i, int j) {
    return std::floor(Base::impute(model, tik, i, j) + 0.5);
  }
  /** The rates' table alone: a count model exports no second table, so
   *  the sum must not read one. */
  static double sample(const Model&, const Array2D<double>& first, const Array2D<double>&,
                       const Array2D<double>& tik, int i, int j, const LawStreams& streams) {
    double sum = 0.0;
    for (int k = tik.firstIdxCols(); k <= tik.lastIdxCols(); ++k) {
      sum += tik.elt(i, k) * poissonRand(streams.uniform, first.elt(k, j));
    }
    return std::floor(sum + 0.5);
  }
};

/** Levels: filled with the column's most frequent level (the first on a
 *  tie), imputed with the level l of largest q(l) = sum_k t_ik p_kj(l), drawn
 *  from q (from the sample's cluster after an S-step) with one uniform. */
template <class Model_>
struct MissingCells<Model_, CellLaw::levels> {
  typedef Model_ Model;
  static double fill(const Array2D<double>& data, int j) {
    int best = 0, bestCount = 0;
    std::vector<int> count;
    for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i) {
      const double x = data.elt(i, j);
      if (!(x >= 1.0 && x <= 2147483647.0) || x != std::floor(x)) continue;
      const int l = static_cast<int>(x);
      if (static_cast<int>(count.size()) <= l) count.resize(l + 1, 0);
      ++count[l];
    }
    for (int l = 1; l < static_cast<int>(count.size()); ++l) {
      if (count[l] > bestCount) {
        best = l;
        bestCount = count[l];
      }
    }
    return best > 0 ? best : std::numeric_limits<double>::quiet_NaN();
  }
  static double impute(const Model& model, const Array2D<double>& tik, int i, int j) {
    const int L = model.nbLevels()[j - model.p_data()->firstIdxCols()];
    int best = 1;
    double bestQ = -1.0;
    for (int l = 1; l <= L; ++l) {
      double q = 0.0;
      for (int k = tik.firstIdxCols(); k <= tik.lastIdxCols(); ++k) {
        q += tik.elt(i, k) * model.probability(k, j, l);
      }
      if (q > bestQ) {
        best = l;
        bestQ = q;
      }
    }
    return best;
  }
  static void prepare(const Model&, Array2D<double>&, Array2D<double>&) {}
  static double sample(const Model& model, const Array2D<double>&, const Array2D<double>&,
                       const Array2D<double>& tik, int i, int j, const LawStreams& streams) {
    const int L = model.nbLevels()[j - model.p_data()->firstIdxCols()];
    double total = 0.0;
    for (int l = 1; l <= L; ++l)
      for (int k = tik.firstIdxCols(); k <= tik.lastIdxCols(); ++k)
        total += tik.elt(i, k) * model.probability(k, j, l);
    const double u = Law::Uniform::rand(streams.uniform, 0.0, 1.0) * total;
    double cumulated = 0.0;
    for (int l = 1; l < L; ++l) {
      for (int k = tik.firstIdxCols(); k <= tik.lastIdxCols(); ++k) {
        cumulated += tik.elt(i, k) * model.probability(k, j, l);
      }
      if (u < cumulated) return l;
    }
    return L;
  }
};

/** The full-covariance models: a missing cell is filled with its column's
 *  mean, imputed with sum_k t_ik E_k[x_ij | the row's other cells] and drawn
 *  as sum_k t_ik y_k, y_k from that conditional law of cluster k (after an
 *  S-step, from the row's cluster: one Gibbs step per cell, the row's other
 *  cells at their current values). */
template <bool Shared>
struct MissingCells<FullGaussianModel<Array2D<double>, Shared>, CellLaw::normal> {
  typedef FullGaussianModel<Array2D<double>, Shared> Model;
  static double fill(const Array2D<double>& data, int j) { return Stat::meanSafe(data.col(j)); }
  static double impute(const Model& model, const Array2D<double>& tik, int i, int j) {
    double sum = 0.0;
    for (int k = tik.firstIdxCols(); k <= tik.lastIdxCols(); ++k) {
      sum += tik.elt(i, k) * model.conditionalOnOthers(i, k, j);
    }
    return sum;
  }
  static void prepare(const Model&, Array2D<double>&, Array2D<double>&) {}
  static double sample(const Model& model, const Array2D<double>&, const Array2D<double>&,
                       const Array2D<double>& tik, int i, int j, const LawStreams& streams) {
    double sum = 0.0;
    for (int k = tik.firstIdxCols(); k <= tik.lastIdxCols(); ++k) {
      const double t = tik.elt(i, k);
      if (t == 0.0) continue;
      double sd = 0.0;
      const double mean = model.conditionalOnOthers(i, k, j, &sd);
      sum += t * Law::Normal::rand(streams.normal, mean, sd);
    }
    return sum;
  }
};

/** The missing-cell treatment of the model of kind Id, by its descriptor. */
template <int Id>
using BridgeModel =
    MissingCells<typename ModelDescriptor<static_cast<Clust::Ingredient>(Id)>::Model,
                 ModelDescriptor<static_cast<Clust::Ingredient>(Id)>::law>;

/** The data of a bridge that fills and draws its missing cells itself: its
 *  own copy of the data set, the list of the missing cells (column by
 *  column, row by row) and the scratch of the sampling step. The toolkit's
 *  bridge below holds one, and so does the package's bridge under its
 *  sampling policy: one treatment of such cells for both. */
template <int Id>
class FilledCells {
 public:
  typedef typename BridgeModel<Id>::Model Model;
  /** (row, column) of a missing cell of data(). */
  typedef std::pair<int, int> Cell;

  FilledCells() = default;
  /** The data and the list; the scratch is not copied. */
  FilledCells(const FilledCells& other) : data_(other.data_), missing_(other.missing_) {}
  FilledCells& operator=(const FilledCells& other) {
    data_ = other.data_;
    missing_ = other.missing_;
    return *this;
  }

  /** Fetches the data set `id` from the handler, lists its missing cells and
   *  fills each with its column's fill value (BridgeModel<Id>::fill). */
  void fetch(const IDataHandler& handler, const std::string& id, int& nbVariable) {
    handler.getData(id, data_, nbVariable);
    // Listed afresh at every call: a cell listed twice would be drawn twice.
    missing_.clear();
    for (int j = data_.firstIdxCols(); j <= data_.lastIdxCols(); ++j) {
      for (int i = data_.firstIdxRows(); i <= data_.lastIdxRows(); ++i) {
        if (std::isnan(data_.elt(i, j))) missing_.push_back(Cell(i, j));
      }
    }
    // The list is grouped by column: each column's fill value (its mean, or
    // its most frequent level) is taken before any of its cells is filled.
    double fill = 0.0;
    for (std::size_t c = 0; c < missing_.size(); ++c) {
      const int j = missing_[c].second;
      if (c == 0 || missing_[c - 1].second != j) fill = BridgeModel<Id>::fill(data_, j);
      data_.elt(missing_[c].first, j) = fill;
    }
  }

  /** The imputation step: each missing cell its expected value under tik;
   *  false (and nothing done) when there is no missing cell. */
  bool impute(const Model& model, const Array2D<double>& tik) {
    if (missing_.empty()) return false;
    for (std::size_t c = 0; c < missing_.size(); ++c) {
      const int i = missing_[c].first, j = missing_[c].second;
      data_.elt(i, j) = BridgeModel<Id>::impute(model, tik, i, j);
    }
    return true;
  }

  /** The sampling step: each missing cell a draw given tik, from
   *  @p streams; false (and nothing done) when there is no missing cell. */
  bool sample(const Model& model, const Array2D<double>& tik, const LawStreams& streams) {
    if (missing_.empty()) return false;
    // Both tables keep their size from one step to the next: no allocation
    // after the first step.
    BridgeModel<Id>::prepare(model, first_, second_);
    for (std::size_t c = 0; c < missing_.size(); ++c) {
      const int i = missing_[c].first, j = missing_[c].second;
      data_.elt(i, j) = BridgeModel<Id>::sample(model, first_, second_, tik, i, j, streams);
    }
    return true;
  }

  const Array2D<double>& data() const { return data_; }
  const std::vector<Cell>& missing() const { return missing_; }

 private:
  Array2D<double> data_;
  std::vector<Cell> missing_;
  /** Scratch of the sampling step: the component laws' two parameters. */
  Array2D<double> first_, second_;
};

}  // namespace hidden

template <int Id>
class MixtureBridge : public BridgeBody<typename hidden::BridgeModel<Id>::Model, IMixture> {
  typedef BridgeBody<typename hidden::BridgeModel<Id>::Model, IMixture> Body;
  using Body::mixture_;

 public:
  typedef typename Body::Model Model;
  /** (row, column) of a missing cell of data(). */
  typedef typename hidden::FilledCells<Id>::Cell Cell;

  MixtureBridge(const std::string& idName, int nbCluster)
      : Body(idName, nbCluster), cells_(), nbVariable_(0) {
    mixture_.setData(cells_.data());
  }
  virtual ~MixtureBridge() {}

  virtual MixtureBridge* clone() const override { return new MixtureBridge(*this); }
  virtual MixtureBridge* create() const override {
    std::unique_ptr<MixtureBridge> p_new(new MixtureBridge(this->idName_, this->nbCluster_));
    p_new->cells_ = cells_;
    p_new->nbVariable_ = nbVariable_;
    p_new->mixture_.setData(p_new->cells_.data());
    return p_new.release();
  }

  virtual void imputationStep() override {
    if (cells_.impute(mixture_, *this->p_tik())) mixture_.setData(cells_.data());
  }

  virtual void samplingStep(const LawStreams& streams) override {
    if (cells_.sample(mixture_, *this->p_tik(), streams)) mixture_.setData(cells_.data());
  }

  virtual void setData() override {
    const MixtureComposer* const p_composer =
        dynamic_cast<const MixtureComposer*>(this->p_composer_);
    const IDataHandler* const p_handler = p_composer ? p_composer->p_handler() : nullptr;
    if (!p_handler) {
      throw runtime_error(errorMessage("MixtureBridge::setData", "data handler is not set"));
    }
    cells_.fetch(*p_handler, this->idName_, nbVariable_);
    mixture_.setData(cells_.data());
  }

  const Array2D<double>& data() const { return cells_.data(); }
  const std::vector<Cell>& missing() const { return cells_.missing(); }
  int nbVariable() const { return nbVariable_; }

 protected:
  MixtureBridge(const MixtureBridge& other)
      : Body(other), cells_(other.cells_), nbVariable_(other.nbVariable_) {
    mixture_.setData(cells_.data());
  }

  hidden::FilledCells<Id> cells_;
  int nbVariable_;
};

}  // namespace ORB

#endif  // ORB_MODELS_MIXTUREBRIDGE_H
