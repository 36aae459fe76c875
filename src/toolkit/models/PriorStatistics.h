/* The pooled statistics of a data set's columns that the models' priors are
 * centred on (clustering/MixturePrior.h), and the prior's terms that more
 * than one family shares.
 *
 * pooledColumns gives, per column j (entries 4 (j - first column) + 0..3):
 * the number of its finite cells (positive ones only, for the Gamma
 * family), their mean, their biased variance about that mean (two passes,
 * so that a column far from 0 loses no digits) and the mean of their
 * logarithms (0 unless withLog). A NaN cell is unobserved and left out. The
 * sums are over the rows of every process (Reduction::sum), so every
 * process gets the same prior.
 */
#ifndef ORB_MODELS_PRIORSTATISTICS_H
#define ORB_MODELS_PRIORSTATISTICS_H

#include <cmath>
#include <cstddef>
#include <vector>

#include "arrays/Arrays.h"
#include "clustering/MixturePrior.h"

namespace ORB {
namespace hidden {

/** The four pooled statistics of every column (see above). */
std::vector<double> pooledColumns(const Array2D<double>& data, bool positive, bool withLog);

inline std::size_t pooledIndex(int jj) { return static_cast<std::size_t>(4) * jj; }

/** The prior weight of a cluster in the Gamma, Poisson and categorical
 *  priors: `rows` pooled rows shared by the K clusters. */
inline double pseudoRows(const MixturePrior& prior, int nbCluster) {
  return nbCluster > 0 ? prior.rows / nbCluster : prior.rows;
}

/** zeta^2 of a Gaussian variance prior for a column of pooled variance v
 *  in a data set of d variables: scale v / K^(2 / d), as Fraley and Raftery
 *  scale their prior to the volume a cluster takes of the data's. */
inline double varianceScale(const MixturePrior& prior, double v, int nbCluster, int d) {
  return prior.scale * v / std::pow(static_cast<double>(nbCluster), 2.0 / (d > 0 ? d : 1));
}

/** nu of a variable's variance prior, whatever d: each variance of a
 *  diagonal model has a prior of its own, and Fraley and Raftery's d + 2
 *  is the weakest proper inverse-Wishart for a d x d matrix, not for each
 *  of d variances (d + 2 degrees of freedom on each of 37 variances pull
 *  every cluster's variance to a fortieth of its column's). */
inline double varianceDof(const MixturePrior& prior, int /*d*/) { return prior.dof; }

}  // namespace hidden
}  // namespace ORB

#endif  // ORB_MODELS_PRIORSTATISTICS_H
