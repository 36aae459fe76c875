/* The driver of one clustering called from R: decodes the model object,
 * reads the data, runs the estimation and writes the results back. */
#ifndef KORV_KORVANECLUSTER_H
#define KORV_KORVANECLUSTER_H

#include <Rcpp.h>

#include <string>

namespace korv {

class PreparedData;

/** One complete clustering of the variables of `rList` in `nbCluster`
 *  clusters with the strategy of `modelObject`; the results are written into
 *  the `results` slot of `modelObject` (into a copy put in that slot when R
 *  shares the results object with another binding). `quiet` leaves out the
 *  print-outs of the data map and of the parameters.
 *  @return empty when every phase of the estimation succeeded, otherwise
 *  what failed (the results are written all the same). */
std::string korvaneCluster(Rcpp::List rList, Rcpp::S4 modelObject, int nbCluster,
                           bool quiet = false);

/** The partition and posterior probabilities of a clustering of `rList` in
 *  `nbCluster` clusters already estimated, from its estimate: `parameters`
 *  as the routine wrote them (one list per data set, in the same order) and
 *  `proportions`. One E-step with the estimation's own kernels, on the same
 *  data: a clustering ends with the E-step of the parameters it returns, so
 *  the values are those the clustering wrote, to the bit: the parameters
 *  are set exactly as exported (restoreParameters(), where a start import
 *  would move categorical and count parameters off their estimate). Only
 *  data sets whose bridges leave missing cells out are accepted (under the
 *  sampling policy a bridge changes its data as it draws the missing
 *  cells). Writes `partition` and `proba` into the `results` slot of
 *  `modelObject`.
 *  @return the log-likelihood of the E-step, for the caller to compare with
 *  the clustering's. */
double korvaneMemberships(Rcpp::List rList, Rcpp::S4 modelObject, int nbCluster,
                          Rcpp::List parameters, Rcpp::NumericVector proportions);

/** The same two on data prepared once for several calls (PreparedData.h):
 *  the list is not read again, its data checks are made once per missing
 *  mode, and the data sets are read once when `prepared` holds them. */
std::string korvaneCluster(PreparedData& prepared, Rcpp::S4 modelObject, int nbCluster, bool quiet);
double korvaneMemberships(PreparedData& prepared, Rcpp::S4 modelObject, int nbCluster,
                          Rcpp::List parameters, Rcpp::NumericVector proportions);

}  // namespace korv

#endif  // KORV_KORVANECLUSTER_H
