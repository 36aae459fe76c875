/* What the package's internal test routines report about the package
 * composer and its bridges, which are otherwise visible only to the C++
 * code: a composer's state next to the states of the composers its create()
 * and clone() make, and the texts of the errors the composer and the
 * bridges raise when used before they are set up. Called by no function of
 * the package (Routines.cpp, RKorvane_*Internal).
 */
#ifndef KORV_COMPOSERPROBE_H
#define KORV_COMPOSERPROBE_H

#include <Rcpp.h>

#include <vector>

namespace korv {

/** Builds the routine's composer of K clusters on `rList`, estimates it from
 *  the partition `first`, makes its clone() and create(), then re-estimates
 *  it from `second`, frees its data (releaseIngredientData()) and estimates
 *  the clone and the created composer from `second` in turn; last, the
 *  created composer's create() and the clone's clone(). Returns the state of
 *  each composer at each of these points (see ComposerProbe.cpp). */
Rcpp::List describeComposerCopies(Rcpp::List rList, int nbCluster, const std::vector<int>& first,
                                  const std::vector<int>& second);

/** The toolkit message ("Error in <where>(...)\nWhat: <what>") of each
 *  set-up error of the composer and the bridges, named after the call that
 *  raised it; NA where the call did not fail. */
Rcpp::CharacterVector setUpErrorTexts();

}  // namespace korv

#endif  // KORV_COMPOSERPROBE_H
