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

/** The same tests after an iteration, for an algorithm's collapse watch
 *  (IMixtureAlgo::CollapseWatch): the rows of each cluster as the E-step
 *  counted them (with `byRows`; an SEM iteration's own draws keep every
 *  cluster at kMinClusterRows rows or more, so its arg-max counts are no
 *  verdict), then the components' spreads. O(K d) per call: the columns'
 *  spreads are computed once per composer. Empty for a composer other than
 *  an ingredient list. */
std::string watchCollapse(ORB::IMixtureComposerBase& composer, bool byRows);

}  // namespace korv

#endif  // KORV_DEGENERACY_H
