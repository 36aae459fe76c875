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
  settings.initMethod = initMethodFromString(
      readString(strategySlot(strategy, "initMethod"), "slot 'initMethod' of the strategy"));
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
  settings.nbThread = 1;
  if (strategy.hasSlot("threads")) {
    const int threads = readInt(strategySlot(strategy, "threads"), "slot 'threads' of the strategy");
    if (threads != NA_INTEGER && threads < 1) Rcpp::stop("slot 'threads' of the strategy must be NA or one integer >= 1");
    settings.nbThread = threads == NA_INTEGER ? 1 : threads;
  }
  return settings;
}

}  // namespace korv
