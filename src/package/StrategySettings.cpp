#include "StrategySettings.h"

#include "RValues.h"

namespace korv {

ORB::Clust::initType initMethodFromString(const std::string& text) {
  if (text == "randomInit") return ORB::Clust::randomInit;
  if (text == "randomFuzzyInit") return ORB::Clust::randomFuzzyInit;
  return ORB::Clust::randomClassInit;
}

namespace {

SEXP strategySlot(const Rcpp::S4& strategy, const char* name) {
  return readSlot(strategy, name, "the strategy");
}

/** A count of the strategy: NA arrives as the most negative int, and both
 *  would silently run nothing. */
int readCount(const Rcpp::S4& strategy, const char* name) {
  const std::string what = std::string("slot '") + name + "' of the strategy";
  const int value = readInt(strategySlot(strategy, name), what);
  if (value == NA_INTEGER || value < 0) Rcpp::stop("%s must be one integer >= 0", what);
  return value;
}

}  // namespace

bool readSampleMissing(Rcpp::S4 strategy) {
  if (!strategy.hasSlot("missing")) return false;
  const std::string mode =
      readString(strategySlot(strategy, "missing"), "slot 'missing' of the strategy");
  if (mode != "error" && mode != "sample") {
    Rcpp::stop("slot 'missing' of the strategy must be \"error\" or \"sample\", not \"%s\"", mode);
  }
  return mode == "sample";
}

StrategySettings readStrategySettings(Rcpp::S4 strategy) {
  StrategySettings settings;
  const std::string initMethod =
      readString(strategySlot(strategy, "initMethod"), "slot 'initMethod' of the strategy");
  settings.initMethod = initMethodFromString(initMethod);
  settings.smallEMInit = initMethod == "smallEMInit";
  settings.nbIter = readCount(strategy, "nbIter");
  settings.nbBurnInIter = readCount(strategy, "nbBurnInIter");
  settings.nbTrialInInit = readCount(strategy, "nbTrialInInit");
  settings.hasSeed = false;
  settings.seed = 0;
  if (strategy.hasSlot("seed")) {
    const int seed = readInt(strategySlot(strategy, "seed"), "slot 'seed' of the strategy");
    settings.hasSeed = seed != NA_INTEGER;
    settings.seed = settings.hasSeed ? seed : 0;
  }
  settings.nbEMIter = strategy.hasSlot("nbEMIter") ? readCount(strategy, "nbEMIter") : 0;
  settings.nbInitIter = strategy.hasSlot("nbInitIter") ? readCount(strategy, "nbInitIter") : 0;
  settings.nbTry = 1;
  settings.hasTries = strategy.hasSlot("nbTry");
  if (settings.hasTries) {
    settings.nbTry = readCount(strategy, "nbTry");
    if (settings.nbTry < 1) Rcpp::stop("slot 'nbTry' of the strategy must be one integer >= 1");
  }
  return settings;
}

}  // namespace korv
