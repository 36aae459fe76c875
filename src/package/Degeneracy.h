/* Degenerate estimates: a mixture whose likelihood is large only because a
 * component has collapsed.
 *
 * The likelihood of a mixture of Gaussian or Gamma components is unbounded:
 * a component centred on one row (or on a few equal values) with a spread
 * tending to 0 makes it as large as one likes. Such an estimate is not a
 * clustering, so it is never kept: a component whose standard deviation in
 * some variable (the Gaussian sigma, or sqrt(shape) * scale for a Gamma law)
 * is at or below kDegenerateSpread times that variable's standard deviation
 * over all rows, or that is not a positive finite number, and a cluster that
 * holds fewer than kMinClusterRows rows in the MAP classification, make the
 * estimate degenerate.
 *
 * Under a Dirichlet prior on the proportions (MixturePrior::proportions > 0)
 * the row count is no verdict on an estimate: a cluster the data do not
 * support may empty, its parameters finite at their prior's mode; the
 * estimate is the MAP one at that K, a fit of fewer clusters whose
 * log-likelihood is theirs with more parameters, so that no criterion
 * chooses it. A start must still hold every cluster (the SEM chain draws no
 * row into an empty one).
 */
#ifndef KORV_DEGENERACY_H
#define KORV_DEGENERACY_H

#include <string>

#include "clustering/MixtureComposer.h"

namespace korv {

/** Relative spread at or below which a component has collapsed. */
const double kDegenerateSpread = 1e-4;
/** Fewest rows a cluster of the MAP classification may hold. */
const int kMinClusterRows = 2;

/** Empty when the composer's estimate is not degenerate; otherwise what is,
 *  for the first cluster found, e.g. "cluster 3 holds 1 row". */
std::string describeDegeneracy(const ORB::MixtureComposer& composer);

/** describeDegeneracy() for an estimate (the end of a try, the candidates
 *  of its EM refinement): without the row count under a Dirichlet prior on
 *  the proportions. */
std::string describeEstimateDegeneracy(const ORB::MixtureComposer& composer);

/** The same tests after an iteration, for an algorithm's collapse watch
 *  (IMixtureAlgo::CollapseWatch): the rows of each cluster as the E-step
 *  counted them (with `byRows`; an SEM iteration's own draws keep every
 *  cluster at kMinClusterRows rows or more, so its arg-max counts are no
 *  verdict), then the components' spreads. O(K d) per call: the columns'
 *  spreads are computed once per composer. Empty for a composer other than
 *  an ingredient list. */
std::string watchCollapse(ORB::IMixtureComposerBase& composer, bool byRows);

/** The watch of the EM refinement of an estimate: watchCollapse() by rows,
 *  except under a Dirichlet prior on the proportions (see above). */
std::string watchEstimateCollapse(ORB::IMixtureComposerBase& composer);

}  // namespace korv

#endif  // KORV_DEGENERACY_H
