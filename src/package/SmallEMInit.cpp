#include "SmallEMInit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Degeneracy.h"
#include "sdk/Sdk.h"

namespace korv {

namespace {

const ORB::MixtureComposer& listComposer(ORB::IMixtureComposerBase* p_model) {
  const ORB::MixtureComposer* const p_composer = dynamic_cast<const ORB::MixtureComposer*>(p_model);
  if (!p_composer) {
    throw ORB::runtime_error(ORB::errorMessage(
        "SmallEMInit::run", "the composer is not an ingredient-list composer"));
  }
  return *p_composer;
}

}  // namespace

bool SmallEMInit::attempt(const std::vector<int>& labels) {
  try {
    ORB::Array2DVector<int>& zi = *p_model_->p_zi();
    std::copy(labels.begin(), labels.end(), &zi.elt(zi.firstIdxRows()));
    p_model_->cStep();
    p_model_->initializeStep();
    p_model_->eStep();
    if (p_initAlgo_) {
      p_initAlgo_->setModel(p_model_);
      if (!p_initAlgo_->run()) return false;
    }
  } catch (const ORB::Clust::exceptions&) {
    return false;
  }
  return std::isfinite(p_model_->lnLikelihood()) &&
         describeDegeneracy(listComposer(p_model_)).empty();
}

bool SmallEMInit::run() {
  const ORB::MixtureComposer& composer = listComposer(p_model_);
  bestLnLikelihood_ = -std::numeric_limits<double>::infinity();
  bestStart_.clear();
  bool lastIsBest = false;
  for (int t = 1; t <= nbTry_; ++t) {
    lastIsBest = false;
    try {
      seeds_.draw(composer, ORB::IMixtureComposerBase::generator());
    } catch (const ORB::Clust::exceptions&) {
      continue;
    }
    const ORB::Array2DVector<int>& zi = *p_model_->p_zi();
    start_.assign(&zi.elt(zi.firstIdxRows()), &zi.elt(zi.firstIdxRows()) + zi.sizeRows());
    if (!attempt(start_)) continue;
    const double lnLikelihood = p_model_->lnLikelihood();
    if (lnLikelihood > bestLnLikelihood_) {
      bestLnLikelihood_ = lnLikelihood;
      bestStart_.swap(start_);
      lastIsBest = true;
    }
  }
  if (bestStart_.empty()) {
    errorMessage_ = "All initialization failed.";
    return false;
  }
  return lastIsBest || restore();
}

bool SmallEMInit::restore() {
  if (bestStart_.empty()) return false;
  return attempt(bestStart_);
}

}  // namespace korv
