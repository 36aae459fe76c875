#include "EMAlgo.h"

#include "ClusteringVocabulary.h"

namespace ORB {

bool EMAlgo::run() {
  try {
    double previous = p_model_->lnPenalizedLikelihood();
    double beforePrevious = previous;
    if (nbIterMax_ <= 0) return true;
    for (int iter = 1;; ++iter) {
      checkIteration();
      p_model_->pStep();
      p_model_->imputationStep();
      p_model_->mStep();
      p_model_->eStep();
      const double current = p_model_->lnPenalizedLikelihood();
      // Signed difference: a decrease stops as well; NaN compares false.
      if (current - previous < epsilon_) return true;
      if (iter == nbIterMax_) return true;
      if (aitkenStop_ && iter >= 2) {
        const double rate = (current - previous) / (previous - beforePrevious);
        if (rate > 0.0 && rate < 1.0) {
          const double limit = previous + (current - previous) / (1.0 - rate);
          if (limit - current < epsilon_) return true;
        }
      }
      beforePrevious = previous;
      previous = current;
    }
  } catch (const Clust::exceptions& error) {
    errorMessage_ = Clust::exceptionToString(error);
    return false;
  }
}

}  // namespace ORB
