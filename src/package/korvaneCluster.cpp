#include "korvaneCluster.h"

#include "StrategySettings.h"
#include "sdk/Sdk.h"

namespace korv {

void korvaneCluster(Rcpp::List rList, Rcpp::S4 modelObject, int nbCluster) {
  (void)rList;
  (void)nbCluster;
  Rcpp::S4 strategy(modelObject.slot("strategy"));
  Rcpp::S4 results(modelObject.slot("results"));
  (void)results;

  const StrategySettings settings = readStrategySettings(strategy);
  (void)settings;

  // The estimation engine is not linked in yet: say so rather than leave the
  // results untouched and let the call look successful.
  throw ORB::runtime_error(ORB::errorMessage("korvaneCluster", "not implemented"));
}

}  // namespace korv
