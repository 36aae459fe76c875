/* Translation of the toolkit's failures into R errors.
 *
 * The toolkit's exceptions do not derive from std::exception, so Rcpp's
 * forwarding would show R users only "c++ exception (unknown reason)". The
 * package runs toolkit code through runWithToolkitErrors(), which rethrows
 * them as Rcpp exceptions carrying the toolkit's own text. Standard-library
 * and Rcpp exceptions pass through untouched.
 */
#ifndef KORV_TOOLKITERRORS_H
#define KORV_TOOLKITERRORS_H

#include <Rcpp.h>

#include "clustering/ClusteringVocabulary.h"
#include "sdk/Exceptions.h"

namespace korv {

template <class Function>
void runWithToolkitErrors(Function&& function) {
  try {
    function();
  } catch (const ORB::Exception& error) {
    throw Rcpp::exception(error.message().c_str(), false);
  } catch (const ORB::Clust::exceptions& code) {
    throw Rcpp::exception(ORB::Clust::exceptionToString(code).c_str(), false);
  }
}

}  // namespace korv

#endif  // KORV_TOOLKITERRORS_H
