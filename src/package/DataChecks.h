/* Checks of the data sets against what their models can take, made once the
 * ingredients have fetched their data and before anything is estimated.
 *
 * Every model: a non-finite value would reach the likelihood (a domain error
 * in the middle of a Gaussian run, a silent NaN log-likelihood for Gamma),
 * and a variable with one distinct value separates no cluster. The Gamma
 * models (Gamma_ajk_bjk, Gamma_ajk_bj): a value <= 0 has log-density
 * -infinity in every cluster, so the posterior probabilities become NaN
 * while the run looks successful, and a constant variable has an infinite
 * moment shape; the Gaussian models (Gaussian_sjk, Gaussian_s): a constant
 * variable has a zero standard deviation in every cluster. Poisson_ljk takes
 * whole numbers >= 0, not all 0 (every rate would be 0); Categorical_pjk
 * takes level codes, whole numbers >= 1. Each is an R error that names the
 * data set, the variable's element of the list and the row.
 */
#ifndef KORV_DATACHECKS_H
#define KORV_DATACHECKS_H

#include "DataHandlerR.h"
#include "MixtureComposer.h"
#include "StrategySettings.h"

namespace korv {

/** Refuses (Rcpp::stop) a data set its model cannot take. A NaN cell is a
 *  missing value: refused under MissingMode::refuse (naming the row), left
 *  out of the other checks under MissingMode::marginal, where a variable
 *  without any observed value and a row without any observed cell in any
 *  data set are refused (a row's marginal likelihood would then be 1 and
 *  its cluster undetermined). */
void checkDataSets(const MixtureComposer& composer, const DataHandlerR& handler,
                   MissingMode mode = MissingMode::refuse);

/** Refuses more clusters than samples. Made as soon as the data are read:
 *  the composer builds its K components first thing, and a huge K would
 *  take gigabytes, or more memory than there is, before being refused. */
void checkNbCluster(int nbCluster, const DataHandlerR& handler);

/** Refuses a list of which no data set has a model this package knows:
 *  such data sets get no ingredient, and nothing would be clustered. */
void checkModelNames(const DataHandlerR& handler);

}  // namespace korv

#endif  // KORV_DATACHECKS_H
