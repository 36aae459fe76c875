#include "SquaremEM.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "IMixture.h"
#include "IngredientView.h"
#include "clustering/ClusteringVocabulary.h"
#include "clustering/MixtureComposer.h"
#include "models/FullGaussianAlgebra.h"

namespace korv {

namespace {

/** Halvings of a jump that leaves the admissible values before it is
 *  dropped. */
const int kNbHalving = 4;
/** The bound on alpha grows by this factor each time alpha reaches it, and
 *  falls back by it after a dropped jump (Varadhan and Roland's mstep). */
const double kStepFactor = 4.0;
/** Trials of a pattern move: lengths 1, 2, 4, ..., 128 times the drift. */
const int kPatternTries = 8;

}  // namespace

bool SquaremEM::describe() {
  scales_.clear();
  rows_.clear();
  cols_.clear();
  covariances_.clear();
  levelBlocks_.clear();
  const ORB::MixtureComposer* const p_list = dynamic_cast<const ORB::MixtureComposer*>(p_model_);
  if (!p_list) return false;
  const int K = p_model_->nbCluster();
  scales_.assign(static_cast<std::size_t>(K), unit);
  for (ORB::IMixture* const p_ingredient : p_list->ingredients()) {
    const IMixture* const p_own = dynamic_cast<const IMixture*>(p_ingredient);
    IngredientView view;
    if (!p_own || !viewIngredient(*p_ingredient, view)) return false;
    p_own->exportParameters(first_, second_);
    Scale firstScale = linear, secondScale = logarithm;
    if (view.jointCells) {
      secondScale = linear;  // covariances: signed entries
    } else if (view.values == ORB::CellValues::real && view.positive) {
      firstScale = logarithm;  // Gamma shape and scale
    } else if (view.values == ORB::CellValues::counts) {
      firstScale = logarithm;  // Poisson rate (no second table)
    } else if (view.values == ORB::CellValues::levels) {
      // Level probabilities by their logarithms too (a level of probability
      // 0 keeps it): the jump's tables need not sum to 1, since only the
      // stabilising EM iteration's estimate, which does, is ever kept.
      firstScale = logarithm;
      secondScale = fixed;  // the level counts
      LevelBlock block;
      block.start = scales_.size();
      for (int j = second_.firstIdxCols(); j <= second_.lastIdxCols(); ++j) {
        block.levels.push_back(static_cast<int>(second_.elt(second_.firstIdxRows(), j)));
      }
      levelBlocks_.push_back(block);
    }
    rows_.push_back(first_.rows());
    cols_.push_back(first_.cols());
    scales_.insert(scales_.end(), static_cast<std::size_t>(first_.sizeRows()) * first_.sizeCols(),
                   firstScale);
    if (view.jointCells) {
      covariances_.emplace_back(scales_.size(), static_cast<int>(first_.sizeCols()));
    }
    rows_.push_back(second_.rows());
    cols_.push_back(second_.cols());
    scales_.insert(scales_.end(), static_cast<std::size_t>(second_.sizeRows()) * second_.sizeCols(),
                   secondScale);
  }
  return true;
}

void SquaremEM::save(Point& point) {
  point.values.resize(scales_.size());
  std::size_t p = 0;
  const ORB::Array2DPoint<double>& pk = *p_model_->p_pk();
  for (int k = pk.firstIdxCols(); k <= pk.lastIdxCols(); ++k) point.values[p++] = pk.elt(k);
  const ORB::MixtureComposer& list = dynamic_cast<const ORB::MixtureComposer&>(*p_model_);
  for (ORB::IMixture* const p_ingredient : list.ingredients()) {
    dynamic_cast<const IMixture&>(*p_ingredient).exportParameters(first_, second_);
    for (const ORB::Array2D<double>* p_table : {&first_, &second_}) {
      for (int j = p_table->firstIdxCols(); j <= p_table->lastIdxCols(); ++j) {
        for (int i = p_table->firstIdxRows(); i <= p_table->lastIdxRows(); ++i, ++p) {
          const double value = p_table->elt(i, j);
          point.values[p] = scales_[p] == logarithm ? std::log(value) : value;
        }
      }
    }
  }
}

void SquaremEM::load(const Point& point) {
  std::size_t p = 0;
  ORB::Array2DPoint<double>& pk = *p_model_->p_pk();
  for (int k = pk.firstIdxCols(); k <= pk.lastIdxCols(); ++k) pk.elt(k) = point.values[p++];
  const ORB::MixtureComposer& list = dynamic_cast<const ORB::MixtureComposer&>(*p_model_);
  std::size_t t = 0;
  for (ORB::IMixture* const p_ingredient : list.ingredients()) {
    for (ORB::Array2D<double>* p_table : {&first_, &second_}) {
      p_table->resize(rows_[t], cols_[t]);
      ++t;
      for (int j = p_table->firstIdxCols(); j <= p_table->lastIdxCols(); ++j) {
        for (int i = p_table->firstIdxRows(); i <= p_table->lastIdxRows(); ++i, ++p) {
          const double value = point.values[p];
          p_table->elt(i, j) = scales_[p] == logarithm ? std::exp(value) : value;
        }
      }
    }
    dynamic_cast<IMixture&>(*p_ingredient).restoreParameters(first_, second_);
  }
}

bool SquaremEM::extrapolate(double alpha, Point& out) const {
  const std::size_t size = scales_.size();
  const std::vector<double>& a = theta0_.values;
  const std::vector<double>& b = theta1_.values;
  const std::vector<double>& c = theta2_.values;
  out.values.resize(size);
  const std::size_t K = static_cast<std::size_t>(p_model_->nbCluster());
  double sumPk = 0.0;
  for (std::size_t p = 0; p < size; ++p) {
    const double r = b[p] - a[p], v = c[p] - 2.0 * b[p] + a[p];
    double value = a[p] + 2.0 * alpha * r + alpha * alpha * v;
    // A fixed entry, or one whose difference is not a number (a rate of 0
    // on the log scale), keeps theta2's value.
    if (scales_[p] == fixed || !std::isfinite(r) || !std::isfinite(v)) value = c[p];
    if (!std::isfinite(value)) return false;
    if (scales_[p] == unit && (value < 0.0 || value > 1.0)) return false;
    if (p < K) {
      if (!(value > 0.0)) return false;
      sumPk += value;
    }
    out.values[p] = value;
  }
  for (std::size_t k = 0; k < K; ++k) out.values[k] /= sumPk;
  return covariancesPositiveDefinite(out);
}

bool SquaremEM::covariancesPositiveDefinite(const Point& point) const {
  // Each covariance table: K rows by d^2 columns, column major in the point.
  const std::size_t K = static_cast<std::size_t>(p_model_->nbCluster());
  std::vector<double> A, L;
  for (const std::pair<std::size_t, int>& table : covariances_) {
    const std::size_t d = static_cast<std::size_t>(table.second);
    A.resize(d * d);
    L.resize(d * d);
    for (std::size_t k = 0; k < K; ++k) {
      for (std::size_t o = 0; o < d * d; ++o) A[o] = point.values[table.first + o * K + k];
      if (!ORB::hidden::cholesky(A.data(), table.second, L.data())) return false;
    }
  }
  return true;
}

bool SquaremEM::admissible(Point& point) const {
  const std::size_t K = static_cast<std::size_t>(p_model_->nbCluster());
  std::vector<double>& x = point.values;
  double sumPk = 0.0;
  for (std::size_t k = 0; k < K; ++k) {
    if (!(x[k] > 0.0) || x[k] > 1.0) return false;
    sumPk += x[k];
  }
  for (std::size_t k = 0; k < K; ++k) x[k] /= sumPk;
  for (std::size_t p = K; p < x.size(); ++p) {
    if (std::isnan(x[p]) || x[p] == std::numeric_limits<double>::infinity()) return false;
  }
  // Each variable's level probabilities sum to 1 again (on the log scale; a
  // level of probability 0 keeps it).
  for (const LevelBlock& block : levelBlocks_) {
    std::size_t column = 0;
    for (const int L : block.levels) {
      for (std::size_t k = 0; k < K; ++k) {
        const std::size_t first = block.start + column * K + k;
        double top = -std::numeric_limits<double>::infinity();
        for (int l = 0; l < L; ++l) top = std::max(top, x[first + l * K]);
        if (!std::isfinite(top)) return false;
        double sum = 0.0;
        for (int l = 0; l < L; ++l) sum += std::exp(x[first + l * K] - top);
        const double shift = top + std::log(sum);
        for (int l = 0; l < L; ++l) x[first + l * K] -= shift;
      }
      column += static_cast<std::size_t>(L);
    }
  }
  return covariancesPositiveDefinite(point);
}

bool SquaremEM::patternMove(const Point& anchor, double& current) {
  save(theta1_);
  double best = current;
  bool lastIsBest = true, moved = false;
  double length = 1.0;
  for (int t = 0; t < kPatternTries && iterations_ + 3 <= nbIterMax_; ++t, length *= 2.0) {
    jump_.values = theta1_.values;
    for (std::size_t p = 0; p < scales_.size(); ++p) {
      if (scales_[p] == fixed) continue;
      const double step = theta1_.values[p] - anchor.values[p];
      if (std::isfinite(step)) jump_.values[p] += length * step;
    }
    if (!admissible(jump_)) break;
    load(jump_);
    p_model_->eStep();
    ++iterations_;
    double value = -std::numeric_limits<double>::infinity();
    if (std::isfinite(p_model_->lnPenalizedLikelihood()) && !collapsed()) {
      p_model_->pStep();
      p_model_->imputationStep();
      p_model_->mStep();
      p_model_->eStep();
      ++iterations_;
      if (!collapsed()) value = p_model_->lnPenalizedLikelihood();
    }
    // A trial that collapses or loses ends the move, not the run.
    errorMessage_.clear();
    if (!(value > best)) {
      lastIsBest = false;
      break;
    }
    moved = true;
    best = value;
    save(best_);
  }
  if (!lastIsBest) {
    load(moved ? best_ : theta1_);
    p_model_->eStep();
    ++iterations_;
    if (collapsed()) return false;
  }
  current = p_model_->lnPenalizedLikelihood();
  ++nbPatternMove_;
  if (moved) ++nbPatternKept_;
  return true;
}

bool SquaremEM::emIteration() {
  p_model_->pStep();
  p_model_->imputationStep();
  p_model_->mStep();
  p_model_->eStep();
  ++iterations_;
  return !collapsed();
}

bool SquaremEM::run() {
  nbJump_ = nbDropped_ = iterations_ = 0;
  nbPatternMove_ = nbPatternKept_ = 0;
  try {
    if (nbIterMax_ <= 0) return true;
    const bool accelerated = describe();
    double stepMax = 1.0;
    double previous = p_model_->lnPenalizedLikelihood();
    int cycle = 0;
    if (accelerated && patternCycles_ > 0) save(anchor_);
    for (;;) {
      checkIteration();
      if (accelerated) save(theta0_);
      if (!emIteration()) return false;
      double current = p_model_->lnPenalizedLikelihood();
      // Signed difference: a decrease stops as well; NaN compares false.
      // Within a cycle only a decrease stops: on a flat ridge one EM
      // iteration gains little where the jump gains much.
      if (current - previous < (accelerated ? 0.0 : epsilon_) || iterations_ >= nbIterMax_) {
        return true;
      }
      if (!accelerated) {
        previous = current;
        continue;
      }
      const double start = previous;
      save(theta1_);
      previous = current;
      // theta2 = F(theta1): its M-step from theta1's E-step. Its own E-step
      // is taken only where the cycle ends at theta2 (no jump, or a jump
      // dropped): a kept jump is judged against theta1, which the
      // stabilised point must not fall below either, so the cycles still
      // never lose.
      p_model_->pStep();
      p_model_->imputationStep();
      p_model_->mStep();
      save(theta2_);
      double rr = 0.0, vv = 0.0;
      for (std::size_t p = 0; p < scales_.size(); ++p) {
        if (scales_[p] == fixed) continue;
        const double r = theta1_.values[p] - theta0_.values[p];
        const double v = theta2_.values[p] - 2.0 * theta1_.values[p] + theta0_.values[p];
        if (!std::isfinite(r) || !std::isfinite(v)) continue;
        rr += r * r;
        vv += v * v;
      }
      double alpha = vv > 0.0 ? std::sqrt(rr / vv) : 1.0;
      alpha = std::max(1.0, std::min(stepMax, alpha));
      bool kept = false, jumped = false;
      // A jump costs two E-steps: taken only with room for them and theta2's.
      if (alpha > 1.0 && iterations_ + 3 <= nbIterMax_) {
        bool admissible = extrapolate(alpha, jump_);
        for (int h = 0; !admissible && h < kNbHalving; ++h) {
          alpha = 0.5 * (alpha + 1.0);
          admissible = extrapolate(alpha, jump_);
        }
        if (admissible) {
          jumped = true;
          load(jump_);
          p_model_->eStep();
          ++iterations_;
          // The stabilising EM iteration; a jump that collapses or loses
          // is dropped, not the run.
          if (std::isfinite(p_model_->lnPenalizedLikelihood())) {
            p_model_->pStep();
            p_model_->imputationStep();
            p_model_->mStep();
            p_model_->eStep();
            ++iterations_;
            kept = p_model_->lnPenalizedLikelihood() >= current && !collapsed();
          }
          ++nbJump_;
          if (!kept) {
            ++nbDropped_;
            errorMessage_.clear();
          }
        }
        if (kept && alpha >= stepMax) stepMax *= kStepFactor;
        if (!kept) stepMax = std::max(1.0, stepMax / kStepFactor);
      } else if (alpha >= stepMax) {
        stepMax *= kStepFactor;
      }
      if (!kept) {
        // The cycle ends at theta2, a plain EM iteration from theta1 (its
        // parameters are the M-step's own unless a jump replaced them).
        if (jumped) load(theta2_);
        p_model_->eStep();
        ++iterations_;
        if (collapsed()) return false;
        if (p_model_->lnPenalizedLikelihood() - current < 0.0) return true;
      }
      current = p_model_->lnPenalizedLikelihood();
      if (patternCycles_ > 0 && ++cycle % patternCycles_ == 0) {
        if (iterations_ + 4 <= nbIterMax_) {
          if (!patternMove(anchor_, current)) return false;
          stepMax = 1.0;
        }
        save(anchor_);
      }
      const double gain = current - start;
      previous = current;
      if (gain < epsilon_ || iterations_ >= nbIterMax_) return true;
    }
  } catch (const ORB::Clust::exceptions& error) {
    errorMessage_ = ORB::Clust::exceptionToString(error);
    return false;
  }
}

}  // namespace korv
