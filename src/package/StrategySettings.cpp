#include "StrategySettings.h"

namespace korv {

ORB::Clust::initType initMethodFromString(const std::string& text) {
  if (text == "randomInit") return ORB::Clust::randomInit;
  if (text == "randomFuzzyInit") return ORB::Clust::randomFuzzyInit;
  return ORB::Clust::randomClassInit;
}

StrategySettings readStrategySettings(Rcpp::S4 strategy) {
  StrategySettings settings;
  settings.initMethod =
      initMethodFromString(Rcpp::as<std::string>(strategy.slot("initMethod")));
  settings.nbIter = Rcpp::as<int>(strategy.slot("nbIter"));
  settings.nbBurnInIter = Rcpp::as<int>(strategy.slot("nbBurnInIter"));
  settings.nbTrialInInit = Rcpp::as<int>(strategy.slot("nbTrialInInit"));
  return settings;
}

}  // namespace korv
