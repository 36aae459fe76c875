/* Writing a finished clustering into the R results object. */
#ifndef KORV_RESULTSWRITER_H
#define KORV_RESULTSWRITER_H

#include <Rcpp.h>

#include <string>

#include "DataHandlerR.h"
#include "MixtureComposer.h"

namespace korv {

/** The five result slots (nbCluster, lnlikelihood, proportions, partition,
 *  proba) in that order; then, on a results object that has them, `status`
 *  ("ok" or the failure text), `seed` (the seed used, NA for none),
 *  `nbFreeParameter` (the composer's count) and
 *  `parameters` (one list per ingredient, in ingredient order: id, model,
 *  the variables' positions in the list counted from 1, and the two
 *  parameter tables, clusters by variables). */
void writeResults(Rcpp::S4 results, const MixtureComposer& composer, const DataHandlerR& handler,
                  int nbCluster, const std::string& failure, int seed);

}  // namespace korv

#endif  // KORV_RESULTSWRITER_H
