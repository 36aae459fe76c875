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
  const int* const counts[] = {&settings.nbIter, &settings.nbBurnInIter, &settings.nbTrialInInit};
  const char* const names[] = {"nbIter", "nbBurnInIter", "nbTrialInInit"};
  for (int c = 0; c < 3; ++c) {
    // NA arrives as the most negative int: both would silently run nothing.
    if (*counts[c] == NA_INTEGER || *counts[c] < 0) {
      Rcpp::stop("slot '%s' of the strategy must be one integer >= 0", names[c]);
    }
  }
  settings.hasSeed = false;
  settings.seed = 0;
  if (strategy.hasSlot("seed")) {
    const int seed = Rcpp::as<int>(strategy.slot("seed"));
    settings.hasSeed = seed != NA_INTEGER;
    settings.seed = settings.hasSeed ? seed : 0;
  }
  settings.nbEMIter = 0;
  if (strategy.hasSlot("nbEMIter")) {
    const int nbEMIter = Rcpp::as<int>(strategy.slot("nbEMIter"));
    if (nbEMIter == NA_INTEGER || nbEMIter < 0) {
      Rcpp::stop("slot 'nbEMIter' of the strategy must be one integer >= 0");
    }
    settings.nbEMIter = nbEMIter;
  }
  return settings;
}

}  // namespace korv
