/* Every .Call entry point of the package; registration.cpp registers them. */
#include "Routines.h"

#include <Rcpp.h>

#include <chrono>
#include <thread>

#include "ToolkitErrors.h"
#include "korvaneCluster.h"

extern "C" {

/** .Call("RKorvane_korvaneCluster", rList, modelObject, nbCluster): one
 *  clustering; the results go into modelObject@results, the value is NULL. */
SEXP RKorvane_korvaneCluster(SEXP rList, SEXP modelObject, SEXP nbCluster) {
  BEGIN_RCPP
  Rcpp::RNGScope rngScope;
  const int nbClusterValue = Rcpp::as<int>(nbCluster);
  if (nbClusterValue < 1) {
    Rcpp::stop("nbCluster must be at least 1, not %d", nbClusterValue);
  }
  Rcpp::S4 model(modelObject);
  Rcpp::List list(rList);
  korv::runWithToolkitErrors([&] { korv::korvaneCluster(list, model, nbClusterValue); });
  return R_NilValue;
  END_RCPP
}

/** Diagnostic: prints "pause" and waits two seconds. */
SEXP myPause() {
  BEGIN_RCPP
  Rcpp::Rcout << "pause\n";
  std::this_thread::sleep_for(std::chrono::microseconds(2000000));
  return R_NilValue;
  END_RCPP
}

/** Diagnostic: prints "top: 0". */
SEXP top() {
  BEGIN_RCPP
  Rcpp::Rcout << "top: " << 0 << std::endl;
  return R_NilValue;
  END_RCPP
}

}  // extern "C"
