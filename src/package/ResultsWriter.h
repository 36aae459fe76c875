/* Writing a finished clustering into the R results object. */
#ifndef KORV_RESULTSWRITER_H
#define KORV_RESULTSWRITER_H

#include <Rcpp.h>

#include <string>

#include "DataHandlerR.h"
#include "MixtureComposer.h"

namespace korv {

/** The result slots but the two of one value per sample: nbCluster,
 *  lnlikelihood and proportions; then, on a results object that has them,
 *  `status` ("ok" or the failure text), `seed` (the seed used, NA for none),
 *  `nbFreeParameter` (the composer's count), `parameters` (one list per
 *  ingredient, in ingredient order: id, model, the variables' positions in
 *  the list counted from 1, and the two parameter tables, clusters by
 *  variables), `imputed` and `nbTry` (the tries the strategy made). */
void writeEstimates(Rcpp::S4 results, const MixtureComposer& composer, const DataHandlerR& handler,
                    int nbCluster, const std::string& failure, int seed, int nbTry);

/** The slots `partition` and `proba`: the labels and the posterior
 *  probabilities, which need neither the data nor the models. The
 *  probabilities are moved: the composer is left without them (its last
 *  use, at the end of a call). */
void moveMemberships(Rcpp::S4 results, MixtureComposer& composer);

}  // namespace korv

#endif  // KORV_RESULTSWRITER_H
