/* The estimation of one K over rows spread across processes.
 *
 * Every process holds its own rows of the same columns and runs this with
 * the same settings and the same number of clusters, from a start given as
 * the labels of its rows; the sums of every M-step, of the proportions and
 * of the log-likelihood are added across the processes by the reduction
 * (sdk/Reduction.h), so every process reaches the same parameters and
 * log-likelihood, each with the posterior probabilities of its own rows.
 *
 * The plan: the start (C-step of the labels, proportions, M-step, E-step),
 * nbBurnInIter SEM iterations, nbIter SEM iterations (ending on the best
 * state visited when EM follows) and at most nbEMIter EM iterations, which
 * stop when the log-likelihood gains less than 1e-8 of its size or Aitken's
 * extrapolation leaves less than that to gain. Every decision of the plan
 * (an empty cluster, a failed estimate, the best state, convergence) is
 * taken on added quantities, hence the same on every process.
 *
 * The first reduction is an agreement: every process adds 1 when it could
 * not read or check its rows, 0 otherwise, so that a failure on one process
 * ends the call on every process instead of leaving them waiting.
 */
#ifndef KORV_DISTRIBUTEDFIT_H
#define KORV_DISTRIBUTEDFIT_H

#include <Rcpp.h>

#include <string>

#include "sdk/Reduction.h"

namespace korv {

/** Writes the results into the `results` slot of `modelObject` (as
 *  korvaneCluster()); `labels` (1..K) start the rows of this process,
 *  `nbSampleTotal` is the number of rows of all processes (it sets the
 *  automatic chain lengths) and `p_reduction` adds across the processes
 *  (null: this process holds every row).
 *  @return empty when every phase succeeded, otherwise what failed. */
std::string korvaneDistributed(Rcpp::List rList, Rcpp::S4 modelObject, int nbCluster,
                               Rcpp::IntegerVector labels, double nbSampleTotal,
                               ORB::IReduction* p_reduction);

}  // namespace korv

#endif  // KORV_DISTRIBUTEDFIT_H
