#include "CEMAlgo.h"

#include <cmath>

#include "ClusteringVocabulary.h"

namespace ORB {

bool CEMAlgo::run() {
  try {
    double previous = p_model_->lnPenalizedLikelihood();
    if (nbIterMax_ <= 0) return true;
    for (int iter = 1;; ++iter) {
      checkIteration();
      p_model_->cStep();
      p_model_->pStep();
      p_model_->imputationStep();
      p_model_->mStep();
      p_model_->eStep();
      const double current = p_model_->lnPenalizedLikelihood();
      // A classification likelihood may move either way; NaN compares false.
      if (std::abs(current - previous) < epsilon_) return true;
      if (iter == nbIterMax_) return true;
      previous = current;
    }
  } catch (const Clust::exceptions& error) {
    errorMessage_ = Clust::exceptionToString(error);
    return false;
  }
}

}  // namespace ORB
