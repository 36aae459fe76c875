/* The settings of one clustering read from the `strategy` slot of the model
 * object, and the mapping of the R user's initialisation text. */
#ifndef KORV_STRATEGYSETTINGS_H
#define KORV_STRATEGYSETTINGS_H

#include <Rcpp.h>

#include <string>

#include "clustering/ClusteringVocabulary.h"

namespace korv {

struct StrategySettings {
  ORB::Clust::initType initMethod;
  int nbIter;
  int nbBurnInIter;
  int nbTrialInInit;
  /** Optional slots: a strategy without them gets no seed and no EM run. */
  bool hasSeed;
  int seed;
  int nbEMIter;
  /** The threads of the steps (slot `threads`; 1 without it or for NA). */
  int nbThread;
};

/** The strategy's `missing` slot: true for "sample" (data sets with missing
 *  values are clustered by the toolkit's bridges, which draw them), false for
 *  "error" or a strategy without the slot. */
bool readSampleMissing(Rcpp::S4 strategy);

/** "randomInit", "randomClassInit", "randomFuzzyInit" compared exactly;
 *  any other text gives randomClassInit, the method R users get by default. */
ORB::Clust::initType initMethodFromString(const std::string& text);

/** Reads initMethod, nbIter, nbBurnInIter and nbTrialInInit, in that order,
 *  with Rcpp's conversions (and their errors); then, when the strategy has
 *  them, `seed` (NA: none), `nbEMIter` and `threads` (NA: one). */
StrategySettings readStrategySettings(Rcpp::S4 strategy);

}  // namespace korv

#endif  // KORV_STRATEGYSETTINGS_H
