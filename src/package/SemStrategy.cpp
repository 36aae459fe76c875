#include "SemStrategy.h"

#include <cmath>
#include <limits>

namespace korv {

SemStrategy::SemStrategy(ORB::IMixtureComposerBase*& composerPointer, ORB::Clust::initType init,
                         int nbTrialInInit, int nbBurnInIter, int nbIter)
    : composerHandle_(composerPointer), tryCount_(1), iterationCheck_(nullptr) {
  initialization_.reset(
      ORB::Clust::createInit(init, nbTrialInInit, ORB::Clust::semAlgo, 0, 0.0));
  burnInAlgo_.reset(ORB::Clust::createAlgo(ORB::Clust::semAlgo, nbBurnInIter, 0.0));
  longRunAlgo_.reset(ORB::Clust::createAlgo(ORB::Clust::semAlgo, nbIter, 0.0));
}

SemStrategy::~SemStrategy() {
  initialization_.reset();
  burnInAlgo_.reset();
  longRunAlgo_.reset();
}

void SemStrategy::setNbEMIter(int nbEMIter) {
  if (nbEMIter <= 0) {
    refineAlgo_.reset();
    return;
  }
  refineAlgo_.reset(ORB::Clust::createAlgo(ORB::Clust::emAlgo, nbEMIter, 0.0));
  refineAlgo_->setIterationCheck(iterationCheck_);
}

void SemStrategy::setIterationCheck(ORB::IMixtureAlgo::IterationCheck check) {
  burnInAlgo_->setIterationCheck(check);
  longRunAlgo_->setIterationCheck(check);
  if (refineAlgo_) refineAlgo_->setIterationCheck(check);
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
  composerHandle_->initializeModel();
  for (int pass = 0; pass < tryCount_; ++pass) {
    initialization_->setModel(composerHandle_);
    composerHandle_->setState(ORB::Clust::stateInitialized);
    if (initialization_->run()) {
      // A random-parameter start leaves the posterior probabilities, the
      // partition and the log-likelihood as they were (uniform, -infinity);
      // the SEM runs begin with an S-step drawing from them, and a run of no
      // iterations writes them. The other starts end with this E-step already.
      composerHandle_->eStep();
      burnInAlgo_->setModel(composerHandle_);
      if (!burnInAlgo_->run()) addFailure("the burn-in", burnInAlgo_->errorMessage());
      composerHandle_->setState(ORB::Clust::stateBurnedIn);
    } else {
      addFailure("the initialization", initialization_->errorMessage());
    }
    longRunAlgo_->setModel(composerHandle_);
    if (longRunAlgo_->run()) {
      composerHandle_->setState(ORB::Clust::stateEstimated);
    } else {
      addFailure("the long run", longRunAlgo_->errorMessage());
    }
  }
  if (refineAlgo_) {
    // EM stops on an absolute change: make it relative to the likelihood's size.
    const double lnLikelihood = composerHandle_->lnLikelihood();
    const double scale = std::isfinite(lnLikelihood) ? std::fmax(1.0, std::fabs(lnLikelihood)) : 1.0;
    refineAlgo_->setEpsilon(1e-10 * scale);
    refineAlgo_->setModel(composerHandle_);
    if (!refineAlgo_->run()) addFailure("the EM refinement", refineAlgo_->errorMessage());
  }
  composerHandle_->finalizeStep();
  checkEstimate();
  return true;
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
  if (std::isfinite(lnLikelihood) && finite) return;
  std::string text = "it ended with a log-likelihood of ";
  text += std::isnan(lnLikelihood) ? "NaN" : !std::isfinite(lnLikelihood)
                                                 ? (lnLikelihood > 0 ? "Inf" : "-Inf")
                                                 : "a finite value";
  if (!finite) text += " and posterior probabilities that are not numbers";
  if (lnLikelihood == -std::numeric_limits<double>::infinity()) {
    text += " (a sample has a density of 0 in every cluster)";
  }
  addFailure("the estimation", text);
}

}  // namespace korv
