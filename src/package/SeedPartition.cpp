#include "SeedPartition.h"

#include <cmath>
#include <limits>

#include "clustering/ClusteringVocabulary.h"

namespace korv {

void SeedPartition::addSeed(int seed, int m, int* labels) {
  const std::size_t n = nearest_.size();
  double* const d = distance_.data();
  for (std::size_t r = 0; r < n; ++r) d[r] = 0.0;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    const double* const x = columns_[c].values;
    const double scale = columns_[c].inverseSpread;
    const double origin = x[seed];
    if (std::isnan(origin)) continue;
    for (std::size_t r = 0; r < n; ++r) {
      const double z = (x[r] - origin) * scale;
      d[r] += std::isnan(z) ? 0.0 : z * z;
    }
  }
  double* const nearest = nearest_.data();
  for (std::size_t r = 0; r < n; ++r) {
    // The strict comparison leaves a tied row with the earlier seed.
    if (d[r] < nearest[r]) {
      nearest[r] = d[r];
      labels[r] = m;
    }
  }
}

void SeedPartition::draw(ORB::MixtureComposer& composer, ORB::RandomGenerator& generator) {
  ORB::Array2DVector<int>& zi = *composer.p_zi();
  const int n = zi.sizeRows(), K = composer.nbCluster();
  if (n < K || K < 1) throw ORB::Clust::randomInitFail;
  columns_ = scaledColumns(composer);
  nearest_.assign(static_cast<std::size_t>(n), std::numeric_limits<double>::infinity());
  distance_.resize(static_cast<std::size_t>(n));
  int* const labels = &zi.elt(zi.firstIdxRows());
  for (int r = 0; r < n; ++r) labels[r] = 1;

  int seed = static_cast<int>(generator.uniformOpen() * n);
  if (seed >= n) seed = n - 1;
  addSeed(seed, 1, labels);
  for (int m = 2; m <= K; ++m) {
    double total = 0.0;
    for (int r = 0; r < n; ++r) total += nearest_[r];
    // Every row sits on a seed already: there are fewer distinct rows
    // than clusters (or no column to tell them apart).
    if (!(total > 0.0) || !std::isfinite(total)) throw ORB::Clust::randomInitFail;
    const double target = generator.uniformOpen() * total;
    double cumulated = 0.0;
    seed = -1;
    for (int r = 0; r < n; ++r) {
      if (nearest_[r] <= 0.0) continue;
      cumulated += nearest_[r];
      seed = r;
      if (cumulated >= target) break;
    }
    addSeed(seed, m, labels);
  }
}

}  // namespace korv
