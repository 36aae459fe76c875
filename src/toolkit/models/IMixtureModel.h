/* IMixtureModel: a mixture of K components of one parametric family over
 * one data set (n rows = samples, d columns = variables).
 *
 * A compile-time base: the concrete model (Gaussian_sjk, Gaussian_s,
 * Gamma_ajk_bjk, Gamma_ajk_bj, Categorical_pjk, Poisson_ljk) derives from
 * IMixtureModel<itself> and names its array, parameter record and component
 * class in hidden::MixtureModelTraits. The model owns its K components (each owning
 * its record); the data and the composer's proportions, tik and labels
 * belong to others and are only pointed at. The model answers the composer's
 * question (the log-density of sample i under cluster k) and estimates the
 * parameters from tik through the family's MixtureModelImpl functions; it
 * computes no posterior probability itself.
 *
 * Calling order: construction, setData, setMixtureParameters,
 * initializeModel, then randomInit or initializeStep, then mStep repeatedly
 * with the log-densities asked between parameter updates. setData must be
 * called again whenever the data's values change (imputation): the model
 * caches facts and constants derived from them. Parameters written directly
 * through parameters(k) are picked up by the next log-density call (a
 * reference kept from parameters(k) must not be written after that).
 */
#ifndef ORB_MODELS_IMIXTUREMODEL_H
#define ORB_MODELS_IMIXTUREMODEL_H

#include <limits>
#include <vector>

#include "MixtureModelImpl.h"
#include "arrays/Arrays.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"

namespace ORB {

namespace hidden {
/** Array, Parameters and Component of a concrete model; specialised by each. */
template <class Model>
struct MixtureModelTraits;
}  // namespace hidden

/** The part every model shares, whatever its family: the composer links
 *  and the sizes. Copies get the sizes and null links. */
class IMixtureModelBase {
 public:
  int nbCluster() const { return nbCluster_; }
  int nbSample() const { return nbSample_; }
  int nbVariable() const { return nbVariable_; }
  const Array2DPoint<double>* p_pk() const { return p_pk_; }
  const Array2D<double>* p_tik() const { return p_tik_; }
  const Array2DVector<int>* p_zi() const { return p_zi_; }

  /** Cells known only to lie in an interval, whose expected statistics the
   *  M-step adds (not owned; null: none). Copies get null. */
  void setIntervalCells(const IntervalCells* p_intervals) { p_intervals_ = p_intervals; }
  const IntervalCells* p_intervals() const { return p_intervals_; }

  /** The prior of the M-step; copies keep it. Its pooled statistics are
   *  taken at the first M-step after it is set or the data set changes. */
  void setPrior(const MixturePrior& prior) {
    prior_ = prior;
    priorReady_ = false;
  }
  const MixturePrior& prior() const { return prior_; }

  /** The composer's proportions, posterior probabilities and labels, and
   *  its word on whether tik is the labels' indicator (null: never said). */
  void setMixtureParameters(Array2DPoint<double>* p_pk, const Array2D<double>* p_tik,
                            Array2DVector<int>* p_zi, const bool* p_tikIsIndicator = nullptr) {
    p_pk_ = p_pk;
    p_tik_ = p_tik;
    p_zi_ = p_zi;
    p_tikIsIndicator_ = p_tikIsIndicator;
  }
  /** True when the composer says tik is the indicator of the labels. */
  bool tikIsIndicator() const { return p_tikIsIndicator_ && *p_tikIsIndicator_; }

 protected:
  explicit IMixtureModelBase(int nbCluster)
      : p_pk_(nullptr),
        p_tik_(nullptr),
        p_zi_(nullptr),
        nbCluster_(nbCluster),
        nbSample_(0),
        nbVariable_(0) {}
  IMixtureModelBase(const IMixtureModelBase& other)
      : p_pk_(nullptr),
        p_tik_(nullptr),
        p_zi_(nullptr),
        nbCluster_(other.nbCluster_),
        nbSample_(other.nbSample_),
        nbVariable_(other.nbVariable_),
        prior_(other.prior_),
        priorStats_(other.priorStats_),
        priorReady_(other.priorReady_) {}
  IMixtureModelBase& operator=(const IMixtureModelBase&) = delete;
  ~IMixtureModelBase() = default;

  Array2DPoint<double>* p_pk_;
  const Array2D<double>* p_tik_;
  Array2DVector<int>* p_zi_;
  const bool* p_tikIsIndicator_ = nullptr;
  const IntervalCells* p_intervals_ = nullptr;
  int nbCluster_;
  int nbSample_;
  int nbVariable_;
  MixturePrior prior_;
  /** The pooled statistics the prior is centred on, taken when first asked
   *  for (by the M-step or lnPrior, which every process calls at the same
   *  step). */
  mutable std::vector<double> priorStats_;
  mutable bool priorReady_ = false;
};

template <class Derived>
class IMixtureModel : public IMixtureModelBase {
 public:
  using Array = typename hidden::MixtureModelTraits<Derived>::Array;
  using Parameters = typename hidden::MixtureModelTraits<Derived>::Parameters;
  using Component = typename hidden::MixtureModelTraits<Derived>::Component;
  using Components = ComponentTable<Component>;
  using Impl = MixtureModelImpl<Array, Parameters>;

  ~IMixtureModel() = default;

  const Array* p_data() const { return p_data_; }
  const Components& components() const { return components_; }
  const Parameters& parameters(int k) const { return *components_[k]->p_param_; }
  /** Write access to the record of cluster k; the model refreshes its
   *  cached constants before the next log-density. */
  Parameters& parameters(int k) {
    stale_ = true;
    return *components_[k]->p_param_;
  }

  /** Points the model and its components at data; checks which columns the
   *  fast log-densities may use and (Gamma) caches the logarithms. */
  void setData(const Array& data) {
    if (p_data_ != &data) priorReady_ = false;
    p_data_ = &data;
    nbSample_ = data.sizeRows();
    nbVariable_ = data.sizeCols();
    for (int k = components_.firstIdx(); k <= components_.lastIdx(); ++k)
      components_[k]->p_data_ = &data;
    derived().dataChanged();
    stale_ = true;
  }

  /** Sizes every record to the data's columns with the family's neutral
   *  values, unless it already has them (the parameters are then kept). */
  void initializeModel() {
    if (!p_data_) {
      throw runtime_error(errorMessage("IMixtureModel::initializeModel", "p_data is not set"));
    }
    nbSample_ = p_data_->sizeRows();
    nbVariable_ = p_data_->sizeCols();
    const Range J = p_data_->cols();
    for (int k = components_.firstIdx(); k <= components_.lastIdx(); ++k) {
      Parameters& P = *components_[k]->p_param_;
      if (P.range_.firstIdx() != J.firstIdx() || P.range_.size() != J.size()) P.resize(J);
    }
    derived().completeInitialization();
    stale_ = true;
  }

  /** Random starting parameters, drawn from @p streams only. */
  void randomInit(const LawStreams& streams) {
    estimate([this, &streams] { Impl::randomInit(components_, streams); });
  }
  /** The first estimation from tik: the family's robust estimators, or
   *  under a prior the MAP M-step itself, so that a start from a partition
   *  of tied values gets the prior's finite spreads too. */
  void initializeStep() {
    if (prior_.active) {
      mStep();
      return;
    }
    estimate([this] { Impl::initializeStep(components_, p_tik_); });
  }
  void mStep() {
    EstimationAids aids = derived().estimationAids();
    aids.tikIsIndicator = aids.p_zi && tikIsIndicator();
    aids.p_intervals = p_intervals_;
    if (prior_.active) {
      aids.p_prior = &prior_;
      aids.p_priorStats = &priorStatistics();
    }
    estimate([this, &aids] { Impl::mStep(components_, p_tik_, aids); });
  }

  /** The log prior density of the parameters (MixturePrior.h), up to a
   *  constant of the data and K: 0 without a prior, NaN without data. */
  double lnPrior() const {
    if (!prior_.active) return 0.0;
    if (!p_data_) return std::numeric_limits<double>::quiet_NaN();
    return Impl::lnPrior(components_, prior_, priorStatistics());
  }

  /** The pooled statistics of the prior, taken now if they are not yet. */
  const std::vector<double>& priorStatistics() const {
    if (!priorReady_) {
      priorStats_ = Impl::priorStatistics(components_);
      priorReady_ = true;
    }
    return priorStats_;
  }

  /** Rebuilds the cached constants now if the records changed: after it,
   *  the log-densities only read the model, so that several threads may ask
   *  for disjoint blocks at once. */
  void prepareLnComponentProbabilities() const { refreshIfStale(); }

  /** The log-density of row i under component k through the component's
   *  law-based path (a row view and one law call per cell). The reference
   *  the fast log-densities are checked against; not for hot loops. */
  double lawLnComponentProbability(int i, int k) const {
    Array2DPoint<double> row(*p_data_, Range(i, 1), p_data_->cols());
    return components_[k]->computeLnLikelihood(row);
  }

 protected:
  explicit IMixtureModel(int nbCluster)
      : IMixtureModelBase(nbCluster), p_data_(nullptr), components_(Range(1, nbCluster)) {
    for (int k = 1; k <= nbCluster; ++k)
      components_[k].reset(new Component(nullptr, new Parameters()));
  }
  IMixtureModel(const IMixtureModel& other)
      : IMixtureModelBase(other), p_data_(other.p_data_), components_(other.components_.range()) {
    for (int k = components_.firstIdx(); k <= components_.lastIdx(); ++k)
      components_[k].reset(static_cast<Component*>(other.components_[k]->clone()));
  }
  IMixtureModel& operator=(const IMixtureModel&) = delete;

  Derived& derived() { return static_cast<Derived&>(*this); }
  const Derived& derived() const { return static_cast<const Derived&>(*this); }

  /** Rebuilds the cached constants (mutable members of the concrete model)
   *  when the records may have changed since they were built. */
  void refreshIfStale() const {
    if (stale_) {
      derived().refreshCache();
      stale_ = false;
    }
  }

  // Hooks of the concrete model (defaults: nothing to do).
  void dataChanged() {}
  void completeInitialization() {}
  void refreshCache() const {}
  EstimationAids estimationAids() const { return EstimationAids(); }

  const Array* p_data_;
  Components components_;
  /** The cached constants do not describe the records yet. */
  mutable bool stale_ = true;

 private:
  /** Runs an estimation; the caches are rebuilt before the next
   *  log-density, also when it throws (the records may then hold partial
   *  estimates). */
  template <class Step>
  void estimate(Step step) {
    stale_ = true;
    step();
  }
};

}  // namespace ORB

#endif  // ORB_MODELS_IMIXTUREMODEL_H
