#include "IMixtureInit.h"

#include "ClusteringVocabulary.h"

namespace ORB {

IMixtureInit::IMixtureInit() : IRunnerBase(), nbTry_(5), p_model_(nullptr), p_initAlgo_(nullptr) {}

IMixtureInit::IMixtureInit(const IMixtureInit& other)
    : IRunnerBase(other),
      nbTry_(other.nbTry_),
      p_model_(other.p_model_),
      p_initAlgo_(other.p_initAlgo_ ? other.p_initAlgo_->clone() : nullptr) {}

IMixtureInit::~IMixtureInit() {}

void IMixtureInit::setInitAlgo(IMixtureAlgo* p_initAlgo) {
  if (p_initAlgo != p_initAlgo_.get()) p_initAlgo_.reset(p_initAlgo);
}

bool IMixtureInit::runAttempts(void (IMixtureComposerBase::*randomStart)()) {
  for (int attempt = 1; attempt <= nbTry_; ++attempt) {
    try {
      (p_model_->*randomStart)();
      if (!p_initAlgo_) return true;
      p_initAlgo_->setModel(p_model_);
      if (p_initAlgo_->run()) return true;
      // The algorithm's own text is not kept: only the final verdict counts.
    } catch (const Clust::exceptions&) {
      // A failed attempt is not undone; the next random start overwrites it.
    }
  }
  errorMessage_ = "All initialization failed.";
  return false;
}

}  // namespace ORB
