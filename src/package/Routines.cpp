/* Every .Call entry point of the package and their registration with R. */
#include <R_ext/Rdynload.h>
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

static const R_CallMethodDef callMethods[] = {
    {"RKorvane_korvaneCluster", (DL_FUNC)&RKorvane_korvaneCluster, 3},
    {"myPause", (DL_FUNC)&myPause, 0},
    {"top", (DL_FUNC)&top, 0},
    {NULL, NULL, 0}};

void R_init_RKorvane(DllInfo* dll) {
  R_registerRoutines(dll, NULL, callMethods, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
}

}  // extern "C"
