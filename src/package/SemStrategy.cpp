#include "SemStrategy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Degeneracy.h"
#include "EstimationPlan.h"
#include "SmallEMInit.h"
#include "SplitMergeMoves.h"
#include "SquaremEM.h"
#include "sdk/Exceptions.h"
#include "sdk/Reduction.h"

namespace korv {

namespace {

/** EM iterations each candidate of a try climbs before they are compared. */
const int kCompareIter = 20;

/** The collapse watches of the phases (Degeneracy.h): an EM iteration is
 *  judged by the rows of its arg-max classification too, an SEM iteration
 *  by its spreads only (its draws keep every cluster populated). */
std::string watchEM(ORB::IMixtureComposerBase& composer) { return watchCollapse(composer, true); }
std::string watchSEM(ORB::IMixtureComposerBase& composer) { return watchCollapse(composer, false); }

}  // namespace

SemStrategy::SemStrategy(ORB::IMixtureComposerBase*& composerPointer, ORB::Clust::initType init,
                         int nbTrialInInit, int nbBurnInIter, int nbIter)
    : composerHandle_(composerPointer), tryCount_(1), iterationCheck_(nullptr) {
  initialization_.reset(ORB::Clust::createInit(init, nbTrialInInit, ORB::Clust::semAlgo, 0, 0.0));
  burnInAlgo_.reset(ORB::Clust::createAlgo(ORB::Clust::semAlgo, nbBurnInIter, 0.0));
  longRunAlgo_.reset(ORB::Clust::createAlgo(ORB::Clust::semAlgo, nbIter, 0.0));
  burnInAlgo_->setCollapseWatch(&watchSEM);
  longRunAlgo_->setCollapseWatch(&watchSEM);
  watchInitAlgo();
}

SemStrategy::SemStrategy(ORB::IMixtureComposerBase*& composerPointer, const PlanPhases& phases)
    : SemStrategy(composerPointer, phases.init, phases.nbTrialInInit, phases.nbBurnInIter,
                  phases.nbIter) {
  if (phases.smallEM) {
    std::unique_ptr<SmallEMInit> init(new SmallEMInit());
    init->setNbTry(phases.nbTrialInInit);
    init->setInitAlgo(ORB::Clust::createAlgo(ORB::Clust::emAlgo, phases.nbInitIter, 0.0));
    setInitialization(std::move(init));
  }
  setNbTry(phases.nbTry);
  if (phases.redraws) setRedraws(plan::kNbRedraw, kMinClusterRows);
  setNbEMIter(phases.nbEMIter);
  setSplitMerge(phases.splitMerge);
}

void SemStrategy::watchInitAlgo() {
  ORB::IMixtureAlgo* const p_initAlgo = initialization_->p_initAlgo();
  if (!p_initAlgo) return;
  if (dynamic_cast<ORB::EMAlgo*>(p_initAlgo)) {
    p_initAlgo->setCollapseWatch(&watchEM);
  } else if (dynamic_cast<ORB::SEMAlgo*>(p_initAlgo)) {
    p_initAlgo->setCollapseWatch(&watchSEM);
  }
}

SemStrategy::~SemStrategy() {
  moves_.reset();
  initialization_.reset();
  burnInAlgo_.reset();
  longRunAlgo_.reset();
}

void SemStrategy::setNbEMIter(int nbEMIter) {
  ORB::SEMAlgo* const p_longRun = dynamic_cast<ORB::SEMAlgo*>(longRunAlgo_.get());
  if (nbEMIter <= 0) {
    refineAlgo_.reset();
    if (p_longRun) p_longRun->setKeepBest(false);
    return;
  }
  refineAlgo_.reset(new SquaremEM());
  refineAlgo_->setNbIterMax(nbEMIter);
  refineAlgo_->setIterationCheck(iterationCheck_);
  refineAlgo_->setCollapseWatch(&watchEstimateCollapse);
  // EM climbs from wherever the chain stops; the best state it visited is
  // the nearest to the highest maximum it came across.
  if (p_longRun) p_longRun->setKeepBest(true);
}

void SemStrategy::setSplitMerge(bool on) {
  if (!on) {
    moves_.reset();
    return;
  }
  moves_.reset(new SplitMergeMoves());
  moves_->setIterationCheck(iterationCheck_);
}

void SemStrategy::setRedraws(int nbRedraw, int minRows) {
  ORB::IMixtureAlgo* const algos[] = {burnInAlgo_.get(), longRunAlgo_.get()};
  for (ORB::IMixtureAlgo* p_algo : algos) {
    if (ORB::SEMAlgo* const p_sem = dynamic_cast<ORB::SEMAlgo*>(p_algo)) {
      p_sem->setRedraws(nbRedraw, minRows);
    }
  }
}

void SemStrategy::setInitialization(std::unique_ptr<ORB::IMixtureInit> initialization) {
  initialization_ = std::move(initialization);
  if (ORB::IMixtureAlgo* const p_initAlgo = initialization_->p_initAlgo()) {
    p_initAlgo->setIterationCheck(iterationCheck_);
  }
  watchInitAlgo();
}

void SemStrategy::setIterationCheck(ORB::IMixtureAlgo::IterationCheck check) {
  if (ORB::IMixtureAlgo* const p_initAlgo = initialization_->p_initAlgo()) {
    p_initAlgo->setIterationCheck(check);
  }
  burnInAlgo_->setIterationCheck(check);
  longRunAlgo_->setIterationCheck(check);
  if (refineAlgo_) refineAlgo_->setIterationCheck(check);
  if (moves_) moves_->setIterationCheck(check);
  iterationCheck_ = check;
}

void SemStrategy::addFailure(const char* phase, const std::string& text) {
  if (!failure_.empty()) failure_ += "; ";
  failure_ += phase;
  failure_ += " failed: ";
  failure_ += text;
}

bool SemStrategy::run() {
  failure_.clear();
  nbTryUsed_ = 0;
  nbMoveKept_ = 0;
  composerHandle_->initializeModel();
  for (int pass = 0; pass < tryCount_; ++pass) {
    failure_.clear();
    ++nbTryUsed_;
    // A law refusing its parameters (a normal density reached by a cluster
    // whose mean is NaN after it lost every row, or whose spread is 0) ends
    // this try as a degenerate one, like a cluster found empty: the next try
    // starts afresh, and the last one's text is the run's status.
    guarded("the estimation", [&] { runTry(pass + 1 == tryCount_); });
    if (failure_.empty()) checkEstimate();
    if (failure_.empty()) break;
  }
  guarded("the final step", [&] { composerHandle_->finalizeStep(); });
  return true;
}

namespace {

/** The toolkit's "Error in <where>\nWhat: <what>" on one line. */
std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

template <class Step>
void SemStrategy::guarded(const char* phase, Step&& step) {
  const char* const degenerate =
      "it is degenerate: a cluster's parameters left the domain of its law (a cluster lost its "
      "rows or its spread fell to 0)";
  try {
    step();
  } catch (const ORB::Exception& error) {
    addFailure(phase, std::string(degenerate) + " [" + oneLine(error.message()) + "]");
  } catch (const ORB::Clust::exceptions& code) {
    addFailure(phase, std::string(degenerate) + " [" + ORB::Clust::exceptionToString(code) + "]");
  }
}

void SemStrategy::runTry(bool last) {
  initialization_->setModel(composerHandle_);
  composerHandle_->setState(ORB::Clust::stateInitialized);
  const bool initialized = initialization_->run();
  if (initialized) {
    // A random-parameter start leaves the posterior probabilities, the
    // partition and the log-likelihood as they were (uniform, -infinity);
    // the SEM runs begin with an S-step drawing from them, and a run of no
    // iterations writes them. The small-EM start ends with the E-step of
    // the estimate it keeps (its short run's, or its restore's): a second
    // one would give the same values, at the cost of a pass over the data.
    if (!dynamic_cast<SmallEMInit*>(initialization_.get())) composerHandle_->eStep();
    burnInAlgo_->setModel(composerHandle_);
    if (!burnInAlgo_->run()) {
      addFailure("the burn-in", burnInAlgo_->errorMessage());
      if (!last) return;
    }
    composerHandle_->setState(ORB::Clust::stateBurnedIn);
  } else {
    addFailure("the initialization", initialization_->errorMessage());
    if (!last) return;
  }
  longRunAlgo_->setModel(composerHandle_);
  if (longRunAlgo_->run()) {
    composerHandle_->setState(ORB::Clust::stateEstimated);
  } else {
    addFailure("the long run", longRunAlgo_->errorMessage());
    if (!last) return;
  }
  if (!refineAlgo_) return;
  // Two candidates for the maximum: where EM leads from the chain's best
  // state, and where it leads from the small-EM start the chain left. Each
  // climbs kCompareIter EM iterations; the higher goes on to convergence.
  // The first is kept meanwhile as its MAP partition (n labels, not n x K
  // posterior probabilities) and climbed back to from there.
  // After a start on a subsample (many rows) the chain is short and stays
  // within O(1/sqrt(n)) of the start's maximum: there is one candidate.
  SmallEMInit* const p_small = dynamic_cast<SmallEMInit*>(initialization_.get());
  if (!initialized || !failure_.empty() || !p_small || p_small->fromSubsample()) {
    if (refine(refineAlgo_->nbIterMax()) && initialized)
      moveOn(p_small && p_small->fromSubsample());
    return;
  }
  // A candidate that collapses (or fails) on its climb leaves the other.
  const bool chainClimbed = refine(kCompareIter);
  const double fromChain =
      chainClimbed ? candidateScore() : -std::numeric_limits<double>::infinity();
  if (chainClimbed) {
    composerHandle_->mapStep();
    const ORB::Array2DVector<int>& zi = *composerHandle_->p_zi();
    chainLabels_.assign(&zi.elt(zi.firstIdxRows()), &zi.elt(zi.firstIdxRows()) + zi.sizeRows());
  }
  const std::string chainFailure = failure_;
  failure_.clear();
  const bool climbed = p_small->restore() && refine(kCompareIter);
  if (!chainClimbed && !climbed) {
    if (failure_.empty()) failure_ = chainFailure;
    return;
  }
  if (!climbed || candidateScore() < fromChain) {
    // The second climb failed or reached less: the first one goes on.
    failure_.clear();
    try {
      estimateFromPartition(*composerHandle_, chainLabels_);
    } catch (const ORB::Clust::exceptions& error) {
      addFailure("the EM refinement", ORB::Clust::exceptionToString(error));
      return;
    }
  }
  if (refine(refineAlgo_->nbIterMax())) moveOn(false);
}

void SemStrategy::moveOn(bool fromSubsample) {
  if (!moves_ || !failure_.empty() || fromSubsample) return;
  ORB::MixtureComposer* const p_list = dynamic_cast<ORB::MixtureComposer*>(composerHandle_);
  if (!p_list) return;
  const int n = p_list->p_tik()->sizeRows();
  if (n > 2 * SmallEMInit::subsampleSize(p_list->nbCluster())) return;
  nbMoveKept_ += moves_->run(*p_list);
}

long SemStrategy::moveESteps() const { return moves_ ? moves_->nbEStep() : 0; }

long SemStrategy::subsampleESteps() const {
  const SmallEMInit* const p_small = dynamic_cast<const SmallEMInit*>(initialization_.get());
  return p_small ? p_small->subsampleESteps() : 0;
}

double SemStrategy::candidateScore() const {
  const ORB::MixtureComposer* const p_list =
      dynamic_cast<const ORB::MixtureComposer*>(composerHandle_);
  if (p_list && !describeEstimateDegeneracy(*p_list).empty()) {
    return -std::numeric_limits<double>::infinity();
  }
  return composerHandle_->lnPenalizedLikelihood();
}

bool SemStrategy::refine(int nbIterMax) {
  const double lnLikelihood = composerHandle_->lnLikelihood();
  const double scale = std::isfinite(lnLikelihood) ? std::fabs(lnLikelihood) : 0.0;
  // The EM run is shared by the comparison of the candidates and the final
  // climb; its own length is the strategy's and is put back.
  const int length = refineAlgo_->nbIterMax();
  refineAlgo_->setNbIterMax(std::min(nbIterMax, length));
  refineAlgo_->setEpsilon(
      std::fmax(plan::kSquaremAbsoluteTolerance, plan::kSquaremRelativeTolerance * scale));
  refineAlgo_->setModel(composerHandle_);
  const bool ok = refineAlgo_->run();
  refineAlgo_->setNbIterMax(length);
  if (ok) return true;
  addFailure("the EM refinement", refineAlgo_->errorMessage());
  return false;
}

void SemStrategy::checkEstimate() {
  if (!failure_.empty()) return;
  // Phases may all "succeed" and still leave no usable estimate: a standard
  // deviation of 0 or one that underflows (constant columns, values near
  // 1e-300) gives every cluster a density of 0 at some sample, whose
  // posterior probabilities are then 0/0. Such a run must not be "ok".
  const double lnLikelihood = composerHandle_->lnLikelihood();
  const ORB::Array2D<double>& tik = *composerHandle_->p_tik();
  bool finite = true;
  for (int k = tik.firstIdxCols(); k <= tik.lastIdxCols() && finite; ++k) {
    for (int i = tik.firstIdxRows(); i <= tik.lastIdxRows() && finite; ++i) {
      finite = std::isfinite(tik.elt(i, k));
    }
  }
  // A verdict every process must share when the rows are spread over
  // several (the log-likelihood is a sum over all of them already).
  double notFinite = finite ? 0.0 : 1.0;
  ORB::Reduction::sum(&notFinite, 1);
  finite = notFinite == 0.0;
  if (std::isfinite(lnLikelihood) && finite) {
    const ORB::MixtureComposer* const p_list =
        dynamic_cast<const ORB::MixtureComposer*>(composerHandle_);
    const std::string degenerate = p_list ? describeEstimateDegeneracy(*p_list) : std::string();
    if (!degenerate.empty()) addFailure("the estimation", "it is degenerate: " + degenerate);
    return;
  }
  std::string text = "it ended with a log-likelihood of ";
  text += std::isnan(lnLikelihood)       ? "NaN"
          : !std::isfinite(lnLikelihood) ? (lnLikelihood > 0 ? "Inf" : "-Inf")
                                         : "a finite value";
  if (!finite) text += " and posterior probabilities that are not numbers";
  if (lnLikelihood == -std::numeric_limits<double>::infinity()) {
    text += " (a sample has a density of 0 in every cluster)";
  }
  addFailure("the estimation", text);
}

}  // namespace korv
