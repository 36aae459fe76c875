#include "SEMAlgo.h"

#include "ClusteringVocabulary.h"

namespace ORB {

bool SEMAlgo::run() {
  try {
    for (int iter = 1; iter <= nbIterMax_; ++iter) {
      checkIteration();
      p_model_->sStep();
      p_model_->pStep();
      p_model_->samplingStep();
      p_model_->mStep();
      p_model_->eStep();
    }
  } catch (const Clust::exceptions& error) {
    errorMessage_ = Clust::exceptionToString(error);
    return false;
  }
  return true;
}

}  // namespace ORB
