#include "SEMAlgo.h"

#include <algorithm>
#include <limits>

#include "ClusteringVocabulary.h"
#include "sdk/Reduction.h"

namespace ORB {

void StoredLabels::store(const Array2DVector<int>& zi, int nbCluster) {
  const std::size_t n = static_cast<std::size_t>(zi.sizeRows());
  const int* const first = n > 0 ? &zi.elt(zi.firstIdxRows()) : nullptr;
  if (nbCluster <= 255) {
    large_.clear();
    large_.shrink_to_fit();
    small_.resize(n);
    for (std::size_t i = 0; i < n; ++i) small_[i] = static_cast<std::uint8_t>(first[i]);
  } else {
    small_.clear();
    small_.shrink_to_fit();
    large_.assign(first, first + n);
  }
}

void StoredLabels::restore(Array2DVector<int>& zi) const {
  if (zi.sizeRows() == 0) return;
  int* const first = &zi.elt(zi.firstIdxRows());
  if (!large_.empty()) {
    std::copy(large_.begin(), large_.end(), first);
  } else {
    for (std::size_t i = 0; i < small_.size(); ++i) first[i] = small_[i];
  }
}

void StoredLabels::clear() {
  small_.clear();
  large_.clear();
}

bool SEMAlgo::run() {
  best_.clear();
  bestLnLikelihood_ = -std::numeric_limits<double>::infinity();
  bool lastIsBest = true;
  try {
    const bool redraws = nbRedraw_ > 1;
    previous_.clear();
    for (int iter = 1; iter <= nbIterMax_; ++iter) {
      checkIteration();
      for (int draw = 1;; ++draw) {
        drawPartition();
        if (keepBest_ || redraws) drawn_.store(*p_model_->p_zi(), p_model_->nbCluster());
        p_model_->pStep();
        p_model_->samplingStep();
        try {
          p_model_->mStep();
          break;
        } catch (const Clust::exceptions&) {
          // A drawn cluster the model cannot estimate (a Gamma cluster whose
          // values are all equal): back to the previous state, which the
          // same steps rebuild, and a new draw from it.
          if (!redraws || draw >= nbRedraw_ || previous_.empty()) throw;
          rebuild(previous_);
        }
      }
      p_model_->eStep();
      if (collapsed()) return false;
      if (redraws) previous_ = drawn_;
      if (keepBest_) {
        const double lnLikelihood = p_model_->lnLikelihood();
        lastIsBest = lnLikelihood > bestLnLikelihood_;  // NaN never is
        if (lastIsBest) {
          bestLnLikelihood_ = lnLikelihood;
          best_.swap(drawn_);
        }
      }
    }
    if (keepBest_ && !lastIsBest && !best_.empty()) restoreBest();
  } catch (const Clust::exceptions& error) {
    errorMessage_ = Clust::exceptionToString(error);
    return false;
  }
  return true;
}

void SEMAlgo::drawPartition() {
  for (int draw = 1;; ++draw) {
    bool accepted = false;
    try {
      p_model_->sStep();
      accepted = nbRedraw_ <= 1 || largeEnough();
    } catch (const Clust::exceptions& error) {
      // With nbRedraw_ = 3, C-step failures at draws 1 and 2 lead to a redraw and the third is
      // rethrown.
      if (error != Clust::cStepFail || draw >= nbRedraw_) throw;
    }
    if (accepted) return;
    if (draw >= nbRedraw_) throw Clust::cStepFail;
    p_model_->eStep();
  }
}

bool SEMAlgo::largeEnough() {
  const Array2DVector<int>& zi = *p_model_->p_zi();
  const int K = p_model_->nbCluster();
  counts_.assign(static_cast<std::size_t>(K) + 1, 0);
  for (int i = zi.firstIdxRows(); i <= zi.lastIdxRows(); ++i) ++counts_[zi.elt(i)];
  // With the rows spread over processes, the verdict is on the rows of all
  // of them (the counts, exact as doubles, added across).
  totals_.assign(counts_.begin() + 1, counts_.end());
  Reduction::sum(totals_.data(), K);
  for (int k = 0; k < K; ++k) {
    if (totals_[k] < minRows_) return false;
  }
  return true;
}

void SEMAlgo::restoreBest() { rebuild(best_); }

void SEMAlgo::rebuild(const StoredLabels& labels) {
  labels.restore(*p_model_->p_zi());
  p_model_->cStep();
  p_model_->pStep();
  p_model_->mStep();
  p_model_->eStep();
}

}  // namespace ORB
