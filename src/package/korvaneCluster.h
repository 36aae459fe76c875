/* The driver of one clustering called from R: decodes the model object,
 * reads the data, runs the estimation and writes the results back. */
#ifndef KORV_KORVANECLUSTER_H
#define KORV_KORVANECLUSTER_H

#include <Rcpp.h>

#include <string>

namespace korv {

/** One complete clustering of the variables of `rList` in `nbCluster`
 *  clusters with the strategy of `modelObject`; the results are written into
 *  the `results` slot of `modelObject` (into a copy put in that slot when R
 *  shares the results object with another binding). `quiet` leaves out the
 *  print-outs of the data map and of the parameters.
 *  @return empty when every phase of the estimation succeeded, otherwise
 *  what failed (the results are written all the same). */
std::string korvaneCluster(Rcpp::List rList, Rcpp::S4 modelObject, int nbCluster,
                           bool quiet = false);

}  // namespace korv

#endif  // KORV_KORVANECLUSTER_H
