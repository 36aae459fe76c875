/* A random partition from rows drawn as cluster seeds, by the k-means++
 * seeding of Arthur and Vassilvitskii (2007).
 *
 * The first seed is a row drawn uniformly; each next seed is a row drawn
 * with probability proportional to its squared distance to the nearest seed
 * drawn so far; every row is then labelled with its nearest seed. Distances
 * are Euclidean on the values of every data set's columns, each column
 * divided by its standard deviation, so that no variable weighs by its
 * unit. Seeds spread over the data whatever n: a random partition of
 * many rows starts every cluster at the overall mean, and the estimation then
 * breaks that symmetry only as 1/sqrt(n).
 *
 * Work space (two arrays of n doubles) is kept from one draw to the next.
 */
#ifndef KORV_SEEDPARTITION_H
#define KORV_SEEDPARTITION_H

#include <vector>

#include "ScaledColumns.h"
#include "arrays/Arrays.h"
#include "clustering/MixtureComposer.h"
#include "statistics/RandomGenerator.h"

namespace korv {

class SeedPartition {
 public:
  /** Writes into the composer's partition the labels of K seeds drawn from
   *  its ingredients' current data (missing cells count as 0 distance).
   *  Throws ORB::Clust::randomInitFail when fewer than K rows differ. */
  void draw(ORB::MixtureComposer& composer, ORB::RandomGenerator& generator);

 private:
  /** nearest_[r] := min(nearest_[r], d(r, seed)), labels := m where smaller. */
  void addSeed(int seed, int m, int* labels);

  std::vector<ScaledColumn> columns_;
  std::vector<double> nearest_, distance_;
};

}  // namespace korv

#endif  // KORV_SEEDPARTITION_H
