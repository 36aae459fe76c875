#include "StrategySettings.h"

#include <algorithm>
#include <cmath>

#include "EstimationPlan.h"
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
int readCount(const Rcpp::S4& strategy, const char* name, bool naIsAutomatic = false) {
  const std::string what = std::string("slot '") + name + "' of the strategy";
  const int value = readInt(strategySlot(strategy, name), what);
  if (value == NA_INTEGER && naIsAutomatic) return kAutomatic;
  if (value == NA_INTEGER || value < 0) Rcpp::stop("%s must be one integer >= 0", what);
  return value;
}

}  // namespace

MissingMode readMissingMode(Rcpp::S4 strategy) {
  if (!strategy.hasSlot("missing")) return MissingMode::refuse;
  const std::string mode =
      readString(strategySlot(strategy, "missing"), "slot 'missing' of the strategy");
  if (mode == "error") return MissingMode::refuse;
  if (mode == "marginal") return MissingMode::marginal;
  if (mode == "sample") return MissingMode::sample;
  Rcpp::stop(
      "slot 'missing' of the strategy must be \"marginal\", \"error\" or \"sample\", "
      "not \"%s\"",
      mode);
}

int chainLength(int length, int full, int minimum, int nbSample) {
  if (length != kAutomatic) return length;
  // The draws of an SEM chain scatter around the maximum by O(1/sqrt(n)):
  // on many rows a short chain explores as much as a long one on few.
  const double factor = nbSample > 1000 ? std::sqrt(1000.0 / nbSample) : 1.0;
  return std::max(minimum, static_cast<int>(std::ceil(full * factor)));
}

PlanPhases planPhases(const StrategySettings& settings, int nbSample) {
  PlanPhases phases;
  phases.init = settings.initMethod;
  phases.nbTrialInInit = settings.nbTrialInInit;
  phases.smallEM = settings.smallEMInit;
  phases.nbInitIter = settings.nbInitIter;
  phases.nbBurnInIter =
      chainLength(settings.nbBurnInIter, plan::kFullBurnIn, plan::kMinBurnIn, nbSample);
  phases.nbIter = chainLength(settings.nbIter, plan::kFullLongRun, plan::kMinLongRun, nbSample);
  phases.nbTry = settings.nbTry;
  phases.redraws = settings.hasTries;
  phases.nbEMIter = settings.nbEMIter;
  phases.splitMerge = settings.splitMerge;
  return phases;
}

namespace {
/** The strengths of the slot `prior`: none, or shrinkage, dof, scale, rows
 *  and proportions (a slot of 4 from an older version: proportions 0),
 *  each finite and >= 0 (dof > 0). */
ORB::MixturePrior readPrior(SEXP value) {
  ORB::MixturePrior prior;
  const R_xlen_t size = TYPEOF(value) == REALSXP ? XLENGTH(value) : -1;
  if (size != 0 && size != 4 && size != 5) {
    Rcpp::stop(
        "slot 'prior' of the strategy must be empty or 5 numbers (shrinkage, dof, scale, "
        "rows, proportions)");
  }
  if (size == 0) return prior;
  const double* const p = REAL(value);
  for (int l = 0; l < size; ++l) {
    if (!std::isfinite(p[l]) || p[l] < 0.0 || (l == 1 && p[l] == 0.0)) {
      Rcpp::stop("slot 'prior' of the strategy must hold finite strengths >= 0 (dof > 0)");
    }
  }
  prior.active = true;
  prior.shrinkage = p[0];
  prior.dof = p[1];
  prior.scale = p[2];
  prior.rows = p[3];
  prior.proportions = size == 5 ? p[4] : 0.0;
  return prior;
}
}  // namespace

StrategySettings readStrategySettings(Rcpp::S4 strategy) {
  StrategySettings settings;
  const std::string initMethod =
      readString(strategySlot(strategy, "initMethod"), "slot 'initMethod' of the strategy");
  settings.initMethod = initMethodFromString(initMethod);
  settings.smallEMInit = initMethod == "smallEMInit";
  // A strategy of this version may leave the lengths of the SEM runs to the
  // number of rows (NA).
  const bool hasTries = strategy.hasSlot("nbTry");
  settings.nbIter = readCount(strategy, "nbIter", hasTries);
  settings.nbBurnInIter = readCount(strategy, "nbBurnInIter", hasTries);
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
  settings.hasTries = hasTries;
  if (settings.hasTries) {
    settings.nbTry = readCount(strategy, "nbTry");
    if (settings.nbTry < 1) Rcpp::stop("slot 'nbTry' of the strategy must be one integer >= 1");
  }
  settings.nbThread = 1;
  if (strategy.hasSlot("threads")) {
    const int threads =
        readInt(strategySlot(strategy, "threads"), "slot 'threads' of the strategy");
    if (threads != NA_INTEGER && threads < 1)
      Rcpp::stop("slot 'threads' of the strategy must be NA or one integer >= 1");
    settings.nbThread = threads == NA_INTEGER ? 1 : threads;
  }
  if (strategy.hasSlot("prior")) settings.prior = readPrior(strategySlot(strategy, "prior"));
  if (strategy.hasSlot("splitMerge")) {
    SEXP value = strategySlot(strategy, "splitMerge");
    if (TYPEOF(value) != LGLSXP || XLENGTH(value) != 1 || LOGICAL(value)[0] == NA_LOGICAL) {
      Rcpp::stop("slot 'splitMerge' of the strategy must be TRUE or FALSE");
    }
    settings.splitMerge = LOGICAL(value)[0] != 0;
  }
  return settings;
}

}  // namespace korv
