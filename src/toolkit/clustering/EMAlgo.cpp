#include "EMAlgo.h"

#include "ClusteringVocabulary.h"

namespace ORB {

namespace {

/** The floor's margin: the gains left are taken as this many times the last
 *  gain per iteration. Over 20 seeds of the default call on 19 data sets,
 *  two let a short run stop that would have become a finalist in 20 of the
 *  1560 fits, five in 4 (none lower), twenty in none. */
const double kFloorMargin = 5.0;

}  // namespace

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
      if (collapsed()) return false;
      const double current = p_model_->lnPenalizedLikelihood();
      // Signed difference: a decrease stops as well; NaN compares false.
      if (current - previous < epsilon_) return true;
      if (iter == nbIterMax_) return true;
      if (iter >= 2 && current - previous <= previous - beforePrevious &&
          current + kFloorMargin * (current - previous) * (nbIterMax_ - iter) < floor_) {
        return true;
      }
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
