/* The settings of one clustering read from the `strategy` slot of the model
 * object, and the mapping of the R user's initialisation text. */
#ifndef KORV_STRATEGYSETTINGS_H
#define KORV_STRATEGYSETTINGS_H

#include <Rcpp.h>

#include <string>

#include "SemStrategy.h"
#include "clustering/ClusteringVocabulary.h"
#include "clustering/MixturePrior.h"

namespace korv {

/** A run length left to the number of rows (NA in the slot). */
const int kAutomatic = -1;

struct StrategySettings {
  ORB::Clust::initType initMethod;
  int nbIter;
  int nbBurnInIter;
  int nbTrialInInit;
  /** Optional slots: a strategy without them gets no seed and no EM run. */
  bool hasSeed;
  int seed;
  int nbEMIter;
  /** "smallEMInit": the small-EM start from seed rows, of nbTrialInInit
   *  short EM runs of nbInitIter iterations each (slot `nbInitIter`). */
  bool smallEMInit;
  int nbInitIter;
  /** Slot `nbTry`: tries of the whole estimation; 1 without the slot. */
  int nbTry;
  /** Whether the strategy has the slot `nbTry`: a strategy of this version,
   *  whose SEM draws are redrawn when they leave a cluster too small. */
  bool hasTries;
  /** The threads of the steps (slot `threads`; 1 without it or for NA). */
  int nbThread;
  /** The prior of the M-steps (slot `prior`: its strengths shrinkage, dof,
   *  scale and rows in that order; empty, or no slot: none). */
  ORB::MixturePrior prior;
  /** Slot `splitMerge`: split-and-merge moves after the EM run; off
   *  without the slot. */
  bool splitMerge = false;
};

/** What a strategy does with missing cells (slot `missing`). */
enum class MissingMode {
  /** Refused (also a strategy without the slot). */
  refuse,
  /** Left out of the likelihood: each row's density is that of its observed
   *  cells, the models' data keep the NaN cells unchanged. */
  marginal,
  /** Filled and drawn by the bridges (their sampling policy) at every iteration. */
  sample
};

/** The strategy's `missing` slot: "error", "marginal" or "sample". */
MissingMode readMissingMode(Rcpp::S4 strategy);

/** `length`, or for kAutomatic `full` iterations shortened as
 *  sqrt(1000 / nbSample) above 1000 rows, and at least `minimum`. */
int chainLength(int length, int full, int minimum, int nbSample);

/** "randomInit", "randomClassInit", "randomFuzzyInit" compared exactly;
 *  any other text gives randomClassInit, the method R users get by default. */
ORB::Clust::initType initMethodFromString(const std::string& text);

/** Reads initMethod, nbIter, nbBurnInIter and nbTrialInInit, in that order,
 *  with Rcpp's conversions (and their errors); then, when the strategy has
 *  them, `seed` (NA: none), `nbEMIter`, `nbInitIter`, `nbTry`, `threads` (NA: one) and `prior`. In
 * a strategy with the slot `nbTry`, nbIter and nbBurnInIter may be NA: they are then kAutomatic
 * (see chainLength). */
StrategySettings readStrategySettings(Rcpp::S4 strategy);

/** The phases `settings` ask for over `nbSample` rows (the automatic
 *  chain lengths follow the rows: chainLength). */
PlanPhases planPhases(const StrategySettings& settings, int nbSample);

}  // namespace korv

#endif  // KORV_STRATEGYSETTINGS_H
