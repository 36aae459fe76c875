/* The estimation of one K over rows spread across processes.
 *
 * Every process holds its own rows of the same columns and runs this with
 * the same settings and the same number of clusters, from the same start
 * (the labels of its rows, or the single-process start on a subsample of
 * every process's rows); the sums of every M-step, of the proportions and
 * of the log-likelihood are added across the processes by the reduction
 * (sdk/Reduction.h), so every process reaches the same parameters and
 * log-likelihood, each with the posterior probabilities of its own rows.
 *
 * The plan is that of one process (SemStrategy): the start, the burn-in and
 * long SEM runs, the accelerated EM, the tries and the test of a degenerate
 * estimate. Every decision of the plan (an empty cluster, a failed or
 * degenerate estimate, the best state, convergence, a new try) is taken on
 * added quantities, hence the same on every process.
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

/** Where a process's rows lie among every process's, and how they start. */
struct DistributedStart {
  /** The rows of every process (they set the automatic chain lengths and
   *  the subsample), and this process's rank (its S-step streams). */
  double nbSampleTotal = 0;
  int rank = 0;
  /** The rows of the processes before this one (the random class and fuzzy
   *  starts draw for every row in rank order). */
  double offset = 0;
  /** Either the labels (1..K) of this process's rows, each process's rows
   *  then start from their labels; */
  Rcpp::IntegerVector labels;
  /** or (not NULL) an R function of row numbers (1-based among every
   *  process's rows, increasing) returning the list of variables of those
   *  rows, gathered from every process: the start is then the small-EM
   *  start of korvaneCluster() on a subsample of every process's rows. */
  Rcpp::RObject gather;
};

/** Writes the results into the `results` slot of `modelObject` (as
 *  korvaneCluster()), after the plan of korvaneCluster() (SemStrategy,
 *  with its tries and its tests of a degenerate estimate) from `start`;
 *  `p_reduction` adds across the processes (null: this process holds every
 *  row).
 *  @return empty when every phase succeeded, otherwise what failed. */
std::string korvaneDistributed(Rcpp::List rList, Rcpp::S4 modelObject, int nbCluster,
                               const DistributedStart& start, ORB::IReduction* p_reduction);

}  // namespace korv

#endif  // KORV_DISTRIBUTEDFIT_H
