#include "SmallEMInit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "AugmentedDataSource.h"
#include "Degeneracy.h"
#include "IMixture.h"
#include "MixtureComposer.h"
#include "sdk/Reduction.h"
#include "sdk/Sdk.h"

namespace korv {

namespace {

ORB::MixtureComposer& listComposer(ORB::IMixtureComposerBase* p_model) {
  ORB::MixtureComposer* const p_composer = dynamic_cast<ORB::MixtureComposer*>(p_model);
  if (!p_composer) {
    throw ORB::runtime_error(
        ORB::errorMessage("SmallEMInit::run", "the composer is not an ingredient-list composer"));
  }
  return *p_composer;
}

}  // namespace

// The labels must be in place before cStep(), and there may be no more of them than rows, since
// the copy checks no bounds.
void estimateFromPartition(ORB::IMixtureComposerBase& composer, const std::vector<int>& labels) {
  ORB::Array2DVector<int>& zi = *composer.p_zi();
  std::copy(labels.begin(), labels.end(), &zi.elt(zi.firstIdxRows()));
  composer.cStep();
  composer.initializeStep();
  composer.eStep();
}

bool SmallEMInit::attempt(const std::vector<int>& labels) {
  try {
    estimateFromPartition(*p_model_, labels);
    if (p_initAlgo_) {
      p_initAlgo_->setModel(p_model_);
      if (!p_initAlgo_->run()) {
        // A short run stopped where it collapsed says so as one that ended
        // degenerate does.
        const std::string& text = p_initAlgo_->errorMessage();
        const std::string prefix = ORB::IMixtureAlgo::kCollapsePrefix;
        lastFailure_ = text.compare(0, prefix.size(), prefix) == 0
                           ? "every start ended degenerate: " + text.substr(prefix.size())
                           : text;
        return false;
      }
    }
  } catch (const ORB::Clust::exceptions& error) {
    lastFailure_ = ORB::Clust::exceptionToString(error);
    return false;
  }
  if (!std::isfinite(p_model_->lnLikelihood())) {
    lastFailure_ = "a log-likelihood that is not finite";
    return false;
  }
  const std::string degenerate = describeDegeneracy(listComposer(p_model_));
  if (!degenerate.empty()) lastFailure_ = "every start ended degenerate: " + degenerate;
  return degenerate.empty();
}

// Three clusters give max(1000, 600) = 1000 rows, eight give 1600; the two terms meet at five
// clusters.
int SmallEMInit::subsampleSize(int nbCluster) { return std::max(1000, 200 * nbCluster); }

void SmallEMInit::setRowSpread(int nbSampleTotal, Gather gather) {
  nbSampleTotal_ = nbSampleTotal;
  gather_ = std::move(gather);
}

namespace {

/** The short runs stop once this many have reached the best log-likelihood
 *  found (within kAgreement of its size): the mode they agree on is then
 *  the one the remaining runs would find too, far more often than not. */
const int kNbAgreeing = 3;
const double kAgreement = 1e-5;
/** On a subsample the short runs only start the estimation on every row,
 *  which climbs on from the best of them: they agree when within this much
 *  per row of the subsample as well. On overlapping clusters a short EM
 *  run (twenty iterations) leaves the runs of one mode a few units apart on
 *  1000 rows, far more than 1e-5 of the log-likelihood's size, and every run allowed
 *  was made (50 runs of 20 iterations: the largest cost of a call on 1e4
 *  rows). */
const double kSubsampleAgreementPerRow = 1e-3;
/** On a subsample the short runs also stop once this many in a row have not
 *  raised the best log-likelihood by more than the agreement: where the
 *  runs scatter (more clusters than the data hold), the best of the first
 *  runs is then as good a start as the best of all. */
const int kSubsamplePatience = 10;
/** On every row, at least this many short runs are made before their
 *  agreement stops them: where two splits compete (two maxima, the better
 *  one reached from fewer seeds), the first three runs often agree on the
 *  worse one. */
const int kMinRuns = 10;
/** On every row, the best kNbFinalist distinct short runs (those apart by
 *  more than the agreement) climb on by at most kFinalistIter EM iterations
 *  (stopping near convergence), and the highest is the start: short runs
 *  leave the order of maxima a fraction of a unit apart to chance. */
const int kNbFinalist = 8;
const int kFinalistIter = 200;
/** The finalists' climbs stop when an iteration gains, or is estimated by
 *  Aitken's acceleration to have left to gain, less than this: they only
 *  order maxima, and the estimation climbs on from the chosen one. */
const double kFinalistTolerance = 0.01;

}  // namespace

bool SmallEMInit::run() {
  lastFailure_.clear();
  bestLnLikelihood_ = -std::numeric_limits<double>::infinity();
  bestStart_.clear();
  fromSubsample_ = false;
  if (runOnSubsample()) return true;
  if (gather_) {
    // (the short runs on the gathered rows failed: their text is the start's)
    errorMessage_ = lastFailure_.compare(0, 10, "All initia") == 0
                        ? lastFailure_
                        : "All initialization failed. (" + lastFailure_ + ")";
    return false;
  }
  return runOnAllRows();
}

bool SmallEMInit::runOnSubsample() {
  const ORB::MixtureComposer& composer = listComposer(p_model_);
  const bool spread = static_cast<bool>(gather_);
  const int n = spread ? nbSampleTotal_ : composer.p_zi()->sizeRows(), K = composer.nbCluster();
  const int m = subsampleSize(K);
  if (n <= 2 * m && !spread) return false;
  const AugmentedDataSource* const p_source =
      dynamic_cast<const AugmentedDataSource*>(composer.p_handler());
  if (!p_source && !spread) return false;
  const std::vector<ORB::IMixture*>& ingredients = composer.ingredients();
  // A bridge that draws its missing cells has no subsample form.
  for (std::size_t l = 0; l < ingredients.size(); ++l) {
    const IMixture* const p_own = dynamic_cast<const IMixture*>(ingredients[l]);
    if (!p_own || p_own->drawnCells()) {
      if (spread) lastFailure_ = "a data set draws its missing cells";
      return false;
    }
  }
  std::vector<int> rows;
  if (n <= 2 * m) {
    rows.resize(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) rows[static_cast<std::size_t>(r)] = r;
  } else {
    // Selection sampling (Knuth's algorithm S): m of the n rows, each
    // subset equally likely, in increasing order, in one pass and without
    // an array of n.
    rows.reserve(static_cast<std::size_t>(m));
    ORB::RandomGenerator& generator = ORB::IMixtureComposerBase::generator();
    for (int r = 0; r < n && static_cast<int>(rows.size()) < m; ++r) {
      const double left = static_cast<double>(n - r), wanted = static_cast<double>(m - rows.size());
      if (generator.uniformOpen() * left < wanted) rows.push_back(r);
    }
  }
  const std::unique_ptr<ORB::IDataHandler> p_subsample =
      spread ? gather_(rows) : p_source->restrictedTo(std::move(rows));
  // Every process holds the whole subsample: its short runs add nothing
  // across processes.
  ORB::Reduction::Scope local(nullptr);
  MixtureComposer small(K);
  small.setDataHandler(p_subsample.get());
  small.setPrior(composer.prior());
  small.createKorvaneIngredients(false);
  if (small.nbIngredient() != composer.nbIngredient()) return false;
  small.setIngredientData();
  small.initializeModel();

  SmallEMInit inner;
  inner.setNbTry(nbTry_);
  inner.agreementFloor_ = kSubsampleAgreementPerRow * m;
  inner.patience_ = kSubsamplePatience;
  if (p_initAlgo_) inner.setInitAlgo(p_initAlgo_->clone());
  inner.setModel(&small);
  const bool started = inner.run();
  subsampleESteps_ += small.nbEStep();
  if (!started) {
    if (spread) lastFailure_ = inner.errorMessage();
    return false;
  }

  const ORB::Array2DPoint<double>& pk = *small.p_pk();
  proportions_.assign(static_cast<std::size_t>(K), 0.0);
  for (int k = 0; k < K; ++k)
    proportions_[static_cast<std::size_t>(k)] = pk.elt(pk.firstIdxCols() + k);
  firsts_.resize(ingredients.size());
  seconds_.resize(ingredients.size());
  for (std::size_t l = 0; l < ingredients.size(); ++l) {
    dynamic_cast<const IMixture&>(*small.ingredients()[l])
        .exportParameters(firsts_[l], seconds_[l]);
  }
  fromSubsample_ = true;
  // The start on every row adds across the processes again.
  ORB::Reduction::Scope spreadAgain(local.previous());
  if (!startFromSubsample()) {
    if (spread) lastFailure_ = "the subsample's estimate is degenerate or not finite on every row";
    fromSubsample_ = false;
    return false;
  }
  bestLnLikelihood_ = p_model_->lnLikelihood();
  return true;
}

bool SmallEMInit::startFromSubsample() {
  const ORB::MixtureComposer& composer = listComposer(p_model_);
  const std::vector<ORB::IMixture*>& ingredients = composer.ingredients();
  ORB::Array2DPoint<double>& pk = *p_model_->p_pk();
  for (std::size_t k = 0; k < proportions_.size(); ++k) {
    pk.elt(pk.firstIdxCols() + static_cast<int>(k)) = proportions_[k];
  }
  for (std::size_t l = 0; l < ingredients.size(); ++l) {
    dynamic_cast<IMixture&>(*ingredients[l]).importParameters(firsts_[l], seconds_[l]);
  }
  p_model_->eStep();
  return std::isfinite(p_model_->lnLikelihood()) && describeDegeneracy(composer).empty();
}

bool SmallEMInit::runOnAllRows() {
  ORB::MixtureComposer& composer = listComposer(p_model_);
  bool lastIsBest = false;
  int nbAgreeing = 0, nbSinceGain = 0;
  finalists_.clear();
  bestRefined_ = false;
  keepFinalists_ = patience_ == 0 && canKeepEstimate();
  for (int t = 1; t <= nbTry_; ++t) {
    lastIsBest = false;
    try {
      seeds_.draw(composer, ORB::IMixtureComposerBase::generator());
    } catch (const ORB::Clust::exceptions&) {
      lastFailure_ = "fewer distinct rows than clusters";
      continue;
    }
    const ORB::Array2DVector<int>& zi = *p_model_->p_zi();
    start_.assign(&zi.elt(zi.firstIdxRows()), &zi.elt(zi.firstIdxRows()) + zi.sizeRows());
    // Once every finalist's place is taken, a short run that cannot end
    // above the last of them (nor within the agreement of the best) changes
    // nothing that follows: it stops as soon as it cannot (EMAlgo's floor).
    ORB::EMAlgo* const p_em = dynamic_cast<ORB::EMAlgo*>(p_initAlgo_.get());
    if (p_em && patience_ == 0 && static_cast<int>(finalists_.size()) == kNbFinalist) {
      p_em->setStopBelow(std::fmin(finalists_.back().score,
                                   bestLnLikelihood_ - kAgreement * std::fabs(bestLnLikelihood_)));
    }
    const bool succeeded = attempt(start_);
    if (p_em) p_em->setStopBelow(-std::numeric_limits<double>::infinity());
    if (!succeeded) continue;
    const double lnLikelihood = p_model_->lnPenalizedLikelihood();
    const double tolerance = std::fmax(
        kAgreement * std::fabs(std::fmax(lnLikelihood, bestLnLikelihood_)), agreementFloor_);
    if (lnLikelihood > bestLnLikelihood_ + tolerance) {
      nbAgreeing = 1;
      nbSinceGain = 0;
    } else {
      ++nbSinceGain;
      if (lnLikelihood >= bestLnLikelihood_ - tolerance) ++nbAgreeing;
    }
    if (patience_ == 0) keepFinalist(lnLikelihood, tolerance);
    if (lnLikelihood > bestLnLikelihood_) {
      bestLnLikelihood_ = lnLikelihood;
      bestStart_.swap(start_);
      lastIsBest = true;
    }
    const bool enough = patience_ > 0 || t >= kMinRuns;
    if ((nbAgreeing >= kNbAgreeing && enough) || (patience_ > 0 && nbSinceGain >= patience_)) {
      break;
    }
  }
  if (finalists_.size() >= 2 && refineFinalists()) return true;
  if (bestStart_.empty()) {
    // The text every initialisation gives, and what a user can act on.
    errorMessage_ = "All initialization failed.";
    if (!lastFailure_.empty()) errorMessage_ += " (" + lastFailure_ + ")";
    return false;
  }
  return lastIsBest || restore();
}

bool SmallEMInit::restore() {
  if (fromSubsample_) return startFromSubsample();
  if (bestStart_.empty()) return false;
  return attempt(bestStart_) && (!bestRefined_ || extend());
}

void SmallEMInit::keepFinalist(double score, double tolerance) {
  // Runs within the agreement of each other climb to one maximum: the
  // higher of them stands for it.
  for (std::size_t f = 0; f < finalists_.size(); ++f) {
    if (std::fabs(finalists_[f].score - score) <= tolerance) {
      if (score <= finalists_[f].score) return;
      finalists_.erase(finalists_.begin() + static_cast<std::ptrdiff_t>(f));
      break;
    }
  }
  if (static_cast<int>(finalists_.size()) == kNbFinalist && score <= finalists_.back().score)
    return;
  Finalist finalist{score, start_, Estimate()};
  if (keepFinalists_) keepEstimate(finalist.estimate);
  std::size_t at = 0;
  while (at < finalists_.size() && finalists_[at].score >= score) ++at;
  finalists_.insert(finalists_.begin() + static_cast<std::ptrdiff_t>(at), std::move(finalist));
  if (static_cast<int>(finalists_.size()) > kNbFinalist) finalists_.pop_back();
}

bool SmallEMInit::extend() {
  if (!p_initAlgo_) return true;
  std::unique_ptr<ORB::IMixtureAlgo> p_long(p_initAlgo_->clone());
  p_long->setNbIterMax(kFinalistIter);
  p_long->setEpsilon(kFinalistTolerance);
  if (ORB::EMAlgo* const p_em = dynamic_cast<ORB::EMAlgo*>(p_long.get())) p_em->setAitkenStop(true);
  p_long->setModel(p_model_);
  if (!p_long->run()) return false;
  return std::isfinite(p_model_->lnPenalizedLikelihood()) &&
         describeDegeneracy(listComposer(p_model_)).empty();
}

bool SmallEMInit::canKeepEstimate() const {
  const std::vector<ORB::IMixture*>& ingredients = listComposer(p_model_).ingredients();
  for (std::size_t l = 0; l < ingredients.size(); ++l) {
    const IMixture* const p_own = dynamic_cast<const IMixture*>(ingredients[l]);
    if (!p_own || p_own->drawnCells()) return false;
  }
  return true;
}

void SmallEMInit::keepEstimate(Estimate& estimate) const {
  const std::vector<ORB::IMixture*>& ingredients = listComposer(p_model_).ingredients();
  const ORB::Array2DPoint<double>& pk = *p_model_->p_pk();
  estimate.proportions.clear();
  for (int k = pk.firstIdxCols(); k <= pk.lastIdxCols(); ++k)
    estimate.proportions.push_back(pk.elt(k));
  estimate.firsts.resize(ingredients.size());
  estimate.seconds.resize(ingredients.size());
  for (std::size_t l = 0; l < ingredients.size(); ++l) {
    dynamic_cast<const IMixture&>(*ingredients[l])
        .exportParameters(estimate.firsts[l], estimate.seconds[l]);
  }
}

bool SmallEMInit::restoreEstimate(const Estimate& estimate) {
  const ORB::MixtureComposer& composer = listComposer(p_model_);
  const std::vector<ORB::IMixture*>& ingredients = composer.ingredients();
  ORB::Array2DPoint<double>& pk = *p_model_->p_pk();
  for (std::size_t k = 0; k < estimate.proportions.size(); ++k)
    pk.elt(pk.firstIdxCols() + static_cast<int>(k)) = estimate.proportions[k];
  for (std::size_t l = 0; l < ingredients.size(); ++l) {
    dynamic_cast<IMixture&>(*ingredients[l])
        .restoreParameters(estimate.firsts[l], estimate.seconds[l]);
  }
  p_model_->eStep();
  return std::isfinite(p_model_->lnPenalizedLikelihood()) && describeDegeneracy(composer).empty();
}

bool SmallEMInit::refineFinalists() {
  double best = -std::numeric_limits<double>::infinity();
  std::size_t chosen = finalists_.size(), last = finalists_.size();
  // The best climb's estimate is kept, so that the start is set back from it
  // rather than made again by repeating its short run and its climb (up to
  // a tenth of the call's E-steps on small data).
  // Each finalist climbs on from where its short run ended, set back from
  // its kept estimate where it has one (the short run is deterministic
  // given its partition: repeating it gave the same state, for ten
  // iterations each).
  const bool keep = canKeepEstimate();
  for (std::size_t f = 0; f < finalists_.size(); ++f) {
    const bool kept = keepFinalists_ && !finalists_[f].estimate.proportions.empty();
    if (!(kept ? restoreEstimate(finalists_[f].estimate) : attempt(finalists_[f].labels)) ||
        !extend()) {
      continue;
    }
    last = f;
    const double score = p_model_->lnPenalizedLikelihood();
    if (score > best) {
      best = score;
      chosen = f;
      if (keep && f + 1 < finalists_.size()) keepEstimate(best_);
    }
  }
  if (chosen == finalists_.size()) return false;
  bestStart_.swap(finalists_[chosen].labels);
  bestLnLikelihood_ = best;
  bestRefined_ = true;
  finalists_.clear();
  if (last == chosen) return true;
  return keep ? restoreEstimate(best_) : restore();
}

}  // namespace korv
