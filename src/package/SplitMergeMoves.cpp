#include "SplitMergeMoves.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Degeneracy.h"
#include "EstimationPlan.h"
#include "IMixture.h"
#include "SquaremEM.h"
#include "clustering/ClusteringVocabulary.h"
#include "sdk/Exceptions.h"
#include "sdk/Reduction.h"

namespace korv {

namespace {

const double kMinusInfinity = -std::numeric_limits<double>::infinity();

/** Rows of a block of log-densities in the partial E-step. */
const int kBlockRows = 256;

/** Power iterations towards the largest-spread direction, and 2-means
 *  (Lloyd) iterations after it. */
const int kPowerIter = 20;
const int kLloydIter = 10;

/** A clump is this share of its class's rows, at least kClumpRows rows;
 *  the class must hold twice as many. */
const double kClumpShare = 0.03;
const int kClumpRows = 4;
/** Squared standardised distances below this count as this (tied rows). */
const double kClumpFloor = 1e-6;

}  // namespace

double estimateScore(const ORB::MixtureComposer& composer) {
  if (!describeEstimateDegeneracy(composer).empty()) return kMinusInfinity;
  const double value = composer.lnPenalizedLikelihood();
  return std::isfinite(value) ? value : kMinusInfinity;
}

SplitMergeMoves::SplitMergeMoves() = default;
SplitMergeMoves::~SplitMergeMoves() = default;

bool SplitMergeMoves::applies(const ORB::MixtureComposer& composer) const {
  if (composer.nbCluster() < 3 || ORB::Reduction::current()) return false;
  const std::vector<ORB::IMixture*>& ingredients = composer.ingredients();
  for (std::size_t l = 0; l < ingredients.size(); ++l) {
    const IMixture* const p_own = dynamic_cast<const IMixture*>(ingredients[l]);
    if (!p_own || p_own->drawnCells()) return false;
  }
  return !ingredients.empty();
}

double SplitMergeMoves::splitCluster(const ORB::Array2D<double>& tik, int k) {
  const int n = tik.sizeRows();
  const std::size_t d = columns_.size();
  const double* const w = &tik.elt(tik.firstIdxRows(), tik.firstIdxCols() + k);
  double weight = 0.0;
  for (int r = 0; r < n; ++r) weight += w[r];
  if (!(weight >= 2.0 * kMinClusterRows) || d == 0) return -1.0;
  // The weighted mean of the standardised columns (a missing cell sits at
  // the mean: it pulls no row apart).
  std::vector<double>& mean = mean_;
  mean.assign(d, 0.0);
  for (std::size_t c = 0; c < d; ++c) {
    const double* const x = columns_[c].values;
    double sum = 0.0, total = 0.0;
    for (int r = 0; r < n; ++r) {
      if (std::isnan(x[r])) continue;
      sum += w[r] * x[r];
      total += w[r];
    }
    mean[c] = total > 0.0 ? sum / total : 0.0;
  }
  // Row r's standardised value in column c, about the mean.
  auto z = [&](std::size_t c, int r) {
    const double value = columns_[c].values[r];
    return std::isnan(value) ? 0.0 : (value - mean[c]) * columns_[c].inverseSpread;
  };
  // The largest-spread direction of the cluster's rows by power iterations,
  // from the row farthest from their mean.
  double farthest = -1.0;
  int far = 0;
  for (int r = 0; r < n; ++r) {
    if (w[r] <= 1e-3) continue;
    double squares = 0.0;
    for (std::size_t c = 0; c < d; ++c) squares += z(c, r) * z(c, r);
    if (squares > farthest) {
      farthest = squares;
      far = r;
    }
  }
  direction_.resize(d);
  for (std::size_t c = 0; c < d; ++c) direction_[c] = z(c, far);
  product_.resize(d);
  for (int iter = 0; iter < kPowerIter; ++iter) {
    std::fill(projection_.begin(), projection_.end(), 0.0);
    for (std::size_t c = 0; c < d; ++c) {
      for (int r = 0; r < n; ++r) projection_[r] += z(c, r) * direction_[c];
    }
    double norm = 0.0;
    for (std::size_t c = 0; c < d; ++c) {
      double sum = 0.0;
      for (int r = 0; r < n; ++r) sum += w[r] * projection_[r] * z(c, r);
      product_[c] = sum;
      norm += sum * sum;
    }
    norm = std::sqrt(norm);
    if (!(norm > 0.0) || !std::isfinite(norm)) return -1.0;
    for (std::size_t c = 0; c < d; ++c) direction_[c] = product_[c] / norm;
  }
  std::fill(projection_.begin(), projection_.end(), 0.0);
  for (std::size_t c = 0; c < d; ++c) {
    for (int r = 0; r < n; ++r) projection_[r] += z(c, r) * direction_[c];
  }
  for (int r = 0; r < n; ++r) side_[r] = projection_[r] > 0.0 ? 1 : 0;
  // Lloyd's iterations of the weighted 2-means from that cut.
  double before = 0.0, after = 0.0;
  for (int iter = 0; iter <= kLloydIter; ++iter) {
    std::vector<double>& centre0 = centre0_;
    centre0.assign(d, 0.0);
    centre1_.assign(d, 0.0);
    double weight0 = 0.0, weight1 = 0.0;
    for (int r = 0; r < n; ++r) (side_[r] ? weight1 : weight0) += w[r];
    if (!(weight0 >= kMinClusterRows) || !(weight1 >= kMinClusterRows)) return -1.0;
    for (std::size_t c = 0; c < d; ++c) {
      double sum0 = 0.0, sum1 = 0.0;
      for (int r = 0; r < n; ++r) (side_[r] ? sum1 : sum0) += w[r] * z(c, r);
      centre0[c] = sum0 / weight0;
      centre1_[c] = sum1 / weight1;
    }
    // Each row to the nearer centre; the sums of squares about the mean and
    // about the halves' centres.
    before = 0.0;
    after = 0.0;
    bool changed = false;
    for (int r = 0; r < n; ++r) {
      double d0 = 0.0, d1 = 0.0, squares = 0.0;
      for (std::size_t c = 0; c < d; ++c) {
        const double value = z(c, r);
        squares += value * value;
        d0 += (value - centre0[c]) * (value - centre0[c]);
        d1 += (value - centre1_[c]) * (value - centre1_[c]);
      }
      before += w[r] * squares;
      const unsigned char nearer = d1 < d0 ? 1 : 0;
      after += w[r] * (side_[r] ? d1 : d0);
      if (nearer != side_[r] && iter < kLloydIter) {
        side_[r] = nearer;
        changed = true;
      }
    }
    if (!changed) break;
  }
  return before - after;
}

double SplitMergeMoves::clumpOfCluster(const ORB::Array2D<double>& tik, int k) {
  const int n = tik.sizeRows();
  const std::size_t d = columns_.size();
  classRows_.clear();
  for (int r = 0; r < n; ++r) {
    if (mapClass_[r] == k) classRows_.push_back(r);
  }
  const int nk = static_cast<int>(classRows_.size());
  const int m = std::max(kClumpRows, static_cast<int>(std::lround(kClumpShare * nk)));
  if (nk < 2 * m || d == 0) return kMinusInfinity;
  auto distance = [&](int r, int s) {
    double sum = 0.0;
    for (std::size_t c = 0; c < d; ++c) {
      const double z = (columns_[c].values[r] - columns_[c].values[s]) * columns_[c].inverseSpread;
      sum += std::isnan(z) ? 0.0 : z * z;
    }
    return sum;
  };
  distance_.resize(static_cast<std::size_t>(nk));
  double best = kMinusInfinity;
  int centre = -1;
  for (int a = 0; a < nk; ++a) {
    const int r = classRows_[a];
    for (int b = 0; b < nk; ++b) distance_[b] = distance(r, classRows_[b]);
    // The row itself and its m - 1 nearest: the m-th smallest distance.
    std::nth_element(distance_.begin(), distance_.begin() + (m - 1), distance_.end());
    const double radius2 = std::fmax(distance_[m - 1], kClumpFloor);
    // log(rows / volume) - log f_k: the volume of a ball of that radius
    // in d standardised dimensions, up to a constant.
    const double excess = -0.5 * static_cast<double>(d) * std::log(radius2) -
                          lnDensity_[static_cast<std::size_t>(k) * n + r];
    if (excess > best) {
      best = excess;
      centre = r;
    }
  }
  if (centre < 0 || !std::isfinite(best)) return kMinusInfinity;
  // The clump: the centre's m nearest rows of the class.
  std::fill(side_.begin(), side_.end(), 0);
  for (int b = 0; b < nk; ++b) distance_[b] = distance(centre, classRows_[b]);
  nearest_.assign(distance_.begin(), distance_.end());
  std::nth_element(nearest_.begin(), nearest_.begin() + (m - 1), nearest_.end());
  const double radius2 = nearest_[m - 1];
  int taken = 0;
  for (int b = 0; b < nk && taken < m; ++b) {
    if (distance_[b] <= radius2) {
      side_[classRows_[b]] = 1;
      ++taken;
    }
  }
  return best;
}

double SplitMergeMoves::prepareSplit(const ORB::Array2D<double>& tik, const Triple& move) {
  if (move.kind == clump) return clumpOfCluster(tik, move.split);
  const double fall = splitCluster(tik, move.split);
  return fall > 0.0 ? fall : kMinusInfinity;
}

std::vector<SplitMergeMoves::Triple> SplitMergeMoves::rankCandidates(
    const ORB::MixtureComposer& composer) {
  const ORB::Array2D<double>& tik = *composer.p_tik();
  const int n = tik.sizeRows(), K = composer.nbCluster();
  const int firstRow = tik.firstIdxRows(), firstCol = tik.firstIdxCols();
  // Merge: the correlation (cosine) of two clusters' posterior columns.
  std::vector<double> gram(static_cast<std::size_t>(K) * K, 0.0);
  for (int a = 0; a < K; ++a) {
    const double* const ta = &tik.elt(firstRow, firstCol + a);
    for (int b = a; b < K; ++b) {
      const double* const tb = &tik.elt(firstRow, firstCol + b);
      double sum = 0.0;
      for (int r = 0; r < n; ++r) sum += ta[r] * tb[r];
      gram[a * K + b] = sum;
    }
  }
  struct Scored {
    double value;
    int a, b;
  };
  std::vector<Scored> merges;
  for (int a = 0; a < K; ++a) {
    for (int b = a + 1; b < K; ++b) {
      const double norms = std::sqrt(gram[a * K + a] * gram[b * K + b]);
      merges.push_back(Scored{norms > 0.0 ? gram[a * K + b] / norms : 1.0, a, b});
    }
  }
  // The log-densities of every row under every cluster, and its MAP class.
  lnDensity_.resize(static_cast<std::size_t>(n) * K);
  block_.resize(static_cast<std::size_t>(K) * kBlockRows);
  ORB::MixtureComposer& model = const_cast<ORB::MixtureComposer&>(composer);
  model.prepareLnComponentProbabilities(1, kBlockRows);
  for (int first = firstRow; first <= tik.lastIdxRows(); first += kBlockRows) {
    const int last = std::min(tik.lastIdxRows(), first + kBlockRows - 1);
    model.lnComponentProbabilities(first, last, block_.data(), kBlockRows);
    for (int k = 0; k < K; ++k) {
      for (int i = first; i <= last; ++i) {
        lnDensity_[static_cast<std::size_t>(k) * n + (i - firstRow)] =
            block_[static_cast<std::size_t>(k) * kBlockRows + (i - first)];
      }
    }
  }
  ++nbEStep_;
  mapClass_.resize(static_cast<std::size_t>(n));
  for (int r = 0; r < n; ++r) {
    int top = 0;
    for (int k = 1; k < K; ++k) {
      if (tik.elt(firstRow + r, firstCol + k) > tik.elt(firstRow + r, firstCol + top)) top = k;
    }
    mapClass_[r] = top;
  }
  std::vector<Scored> splits, clumps;
  for (int k = 0; k < K; ++k) {
    splits.push_back(Scored{splitCluster(tik, k), k, k});
    clumps.push_back(Scored{clumpOfCluster(tik, k), k, k});
  }
  auto higher = [](const Scored& x, const Scored& y) {
    return x.value > y.value || (x.value == y.value && (x.a < y.a || (x.a == y.a && x.b < y.b)));
  };
  std::stable_sort(merges.begin(), merges.end(), higher);
  std::stable_sort(splits.begin(), splits.end(), higher);
  std::stable_sort(clumps.begin(), clumps.end(), higher);
  struct Ranked {
    int rank;
    Triple move;
  };
  // The triples of one kind of split in the order of the sum of the ranks.
  auto ranked = [&](const std::vector<Scored>& cuts, SplitKind kind, bool positive) {
    std::vector<Ranked> triples;
    for (std::size_t m = 0; m < merges.size(); ++m) {
      for (std::size_t s = 0; s < cuts.size(); ++s) {
        const int k = cuts[s].a;
        const bool usable = positive ? cuts[s].value > 0.0 : std::isfinite(cuts[s].value);
        if (!usable || k == merges[m].a || k == merges[m].b) continue;
        triples.push_back(
            Ranked{static_cast<int>(m + s), Triple{merges[m].a, merges[m].b, k, kind}});
      }
    }
    std::stable_sort(triples.begin(), triples.end(),
                     [](const Ranked& x, const Ranked& y) { return x.rank < y.rank; });
    return triples;
  };
  const std::vector<Ranked> byHalves = ranked(splits, halves, true);
  const std::vector<Ranked> byClumps = ranked(clumps, clump, false);
  std::vector<Triple> best;
  for (std::size_t t = 0; best.size() < kMaxCandidates; ++t) {
    if (t >= byHalves.size() && t >= byClumps.size()) break;
    if (t < byHalves.size()) best.push_back(byHalves[t].move);
    if (t < byClumps.size() && best.size() < kMaxCandidates) best.push_back(byClumps[t].move);
  }
  return best;
}

void SplitMergeMoves::partialEStep(const Triple& move) {
  ORB::MixtureComposer& work = *work_;
  ORB::Array2D<double>& tik = *work.p_tik();
  const ORB::Array2DPoint<double>& pk = *work.p_pk();
  const int firstRow = tik.firstIdxRows(), lastRow = tik.lastIdxRows();
  const int firstCol = tik.firstIdxCols(), K = work.nbCluster();
  const int three[3] = {move.merge1, move.merge2, move.split};
  double lnPk[3];
  for (int m = 0; m < 3; ++m) lnPk[m] = std::log(pk.elt(firstCol + three[m]));
  block_.resize(static_cast<std::size_t>(K) * kBlockRows);
  work.prepareLnComponentProbabilities(1, kBlockRows);
  ++nbEStep_;
  for (int first = firstRow; first <= lastRow; first += kBlockRows) {
    const int last = std::min(lastRow, first + kBlockRows - 1);
    work.lnComponentProbabilities(first, last, block_.data(), kBlockRows);
    for (int i = first; i <= last; ++i) {
      double mass = 0.0, ln[3], top = kMinusInfinity;
      for (int m = 0; m < 3; ++m) {
        mass += tik.elt(i, firstCol + three[m]);
        ln[m] = block_[static_cast<std::size_t>(three[m]) * kBlockRows + (i - first)] + lnPk[m];
        if (ln[m] > top) top = ln[m];
      }
      if (!(mass > 0.0) || !std::isfinite(top)) continue;
      double e[3], sum = 0.0;
      for (int m = 0; m < 3; ++m) sum += e[m] = std::exp(ln[m] - top);
      for (int m = 0; m < 3; ++m) tik.elt(i, firstCol + three[m]) = mass * e[m] / sum;
    }
  }
}

bool SplitMergeMoves::climb(ORB::MixtureComposer& composer, int nbIterMax) {
  const double lnLikelihood = composer.lnLikelihood();
  const double scale = std::isfinite(lnLikelihood) ? std::fabs(lnLikelihood) : 0.0;
  climb_->setNbIterMax(nbIterMax);
  climb_->setEpsilon(
      std::fmax(plan::kSquaremAbsoluteTolerance, plan::kSquaremRelativeTolerance * scale));
  climb_->setModel(&composer);
  return climb_->run();
}

double SplitMergeMoves::tryMove(const ORB::MixtureComposer& composer, const Triple& move,
                                double current) {
  ++nbCandidate_;
  ORB::MixtureComposer& work = *work_;
  const ORB::Array2D<double>& from = *composer.p_tik();
  ORB::Array2D<double>& tik = *work.p_tik();
  const int n = from.sizeRows(), firstRow = from.firstIdxRows(), firstCol = from.firstIdxCols();
  // The split leaves the rows' sides in side_.
  if (!(prepareSplit(from, move) > kMinusInfinity)) return kMinusInfinity;
  for (int c = from.firstIdxCols(); c <= from.lastIdxCols(); ++c) {
    for (int i = firstRow; i <= from.lastIdxRows(); ++i) tik.elt(i, c) = from.elt(i, c);
  }
  const int i1 = firstCol + move.merge1, i2 = firstCol + move.merge2, ik = firstCol + move.split;
  for (int r = 0; r < n; ++r) {
    const int i = firstRow + r;
    const double split = from.elt(i, ik);
    tik.elt(i, i1) = from.elt(i, i1) + from.elt(i, i2);
    tik.elt(i, i2) = side_[r] ? split : 0.0;
    tik.elt(i, ik) = side_[r] ? 0.0 : split;
  }
  try {
    work.initializeStep();
    for (int iter = 0; iter < kPartialIter; ++iter) {
      if (iterationCheck_) iterationCheck_();
      partialEStep(move);
      work.pStep();
      work.imputationStep();
      work.mStep();
    }
    work.eStep();
    if (!std::isfinite(work.lnLikelihood()) || !watchEstimateCollapse(work).empty()) {
      return kMinusInfinity;
    }
    if (!climb(work, kShortClimb)) return kMinusInfinity;
    double score = estimateScore(work);
    // A candidate ahead climbs on to its maximum; one a little behind may
    // still pass the estimate on its way there.
    if (score > current - kPromising) {
      if (!climb(work, kLongClimb)) return kMinusInfinity;
      score = estimateScore(work);
    }
    return score;
  } catch (const ORB::Clust::exceptions&) {
    return kMinusInfinity;
  } catch (const ORB::Exception&) {
    return kMinusInfinity;
  }
}

void SplitMergeMoves::adopt(ORB::MixtureComposer& composer) {
  // The copy's proportions and parameters exactly, then the E-step: the
  // composer's estimate is the copy's, to the bit.
  const ORB::Array2DPoint<double>& from = *work_->p_pk();
  ORB::Array2DPoint<double>& pk = *composer.p_pk();
  for (int k = from.firstIdxCols(); k <= from.lastIdxCols(); ++k) pk.elt(k) = from.elt(k);
  const std::vector<ORB::IMixture*>& source = work_->ingredients();
  const std::vector<ORB::IMixture*>& target = composer.ingredients();
  for (std::size_t l = 0; l < target.size(); ++l) {
    dynamic_cast<const IMixture&>(*source[l]).exportParameters(first_, second_);
    dynamic_cast<IMixture&>(*target[l]).restoreParameters(first_, second_);
  }
  composer.eStep();
}

int SplitMergeMoves::run(ORB::MixtureComposer& composer) {
  nbCandidate_ = 0;
  nbKept_ = 0;
  if (!applies(composer)) return 0;
  double current = estimateScore(composer);
  if (!std::isfinite(current)) return 0;
  columns_ = scaledColumns(composer);
  if (columns_.empty()) return 0;
  const std::size_t n = static_cast<std::size_t>(composer.p_tik()->sizeRows());
  projection_.assign(n, 0.0);
  side_.assign(n, 0);
  if (!climb_) {
    climb_.reset(new SquaremEM());
    climb_->setCollapseWatch(&watchEstimateCollapse);
  }
  climb_->setIterationCheck(iterationCheck_);
  for (int round = 0; round < kMaxRounds; ++round) {
    const std::vector<Triple> candidates = rankCandidates(composer);
    bool moved = false;
    for (std::size_t t = 0; t < candidates.size() && !moved; ++t) {
      if (!work_) {
        work_.reset(dynamic_cast<ORB::MixtureComposer*>(composer.clone()));
        if (!work_) return nbKept_;
      }
      const long before = work_->nbEStep();
      const double score = tryMove(composer, candidates[t], current);
      nbEStep_ += work_->nbEStep() - before;
      if (!(score > current + kMinGain)) continue;
      adopt(composer);
      current = estimateScore(composer);
      ++nbKept_;
      moved = true;
    }
    if (!moved) break;
  }
  work_.reset();
  return nbKept_;
}

}  // namespace korv
