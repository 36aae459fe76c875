#include "korvaneCluster.h"

#include "DataHandlerR.h"
#include "StrategySettings.h"
#include "sdk/Sdk.h"

namespace korv {

void korvaneCluster(Rcpp::List rList, Rcpp::S4 modelObject, int nbCluster) {
  (void)nbCluster;
  Rcpp::S4 strategy(modelObject.slot("strategy"));
  Rcpp::S4 results(modelObject.slot("results"));
  (void)results;

  // The data come first: a list that cannot be read, or that leaves nothing
  // to cluster, ends the call before anything is built or printed.
  DataHandlerR handler;
  readDataSets(handler, rList);
  // R's console stream, not std::cout: R forbids compiled code the raw
  // standard output, and Rcout follows capture.output() and sink().
  handler.writeModelNames(Rcpp::Rcout);
  handler.writeDataMap();

  const StrategySettings settings = readStrategySettings(strategy);
  (void)settings;

  // The estimation engine is not linked in yet: say so rather than leave the
  // results untouched and let the call look successful.
  throw ORB::runtime_error(ORB::errorMessage("korvaneCluster", "not implemented"));
}

}  // namespace korv
