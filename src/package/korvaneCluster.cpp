#include "korvaneCluster.h"

#include <cstdint>

#include "DataChecks.h"
#include "DataHandlerR.h"
#include "MixtureComposer.h"
#include "RValues.h"
#include "ResultsWriter.h"
#include "SemStrategy.h"
#include "StrategySettings.h"
#include "sdk/RowBlocks.h"
#include "statistics/GeneratorRegistry.h"

namespace korv {

namespace {

/** Between iterations: a user interrupt unwinds the C++ frames as an
 *  exception, and the routine's wrapper hands it back to R as an interrupt. */
void checkUserInterrupt() { Rcpp::checkUserInterrupt(); }

}  // namespace

std::string korvaneCluster(Rcpp::List rList, Rcpp::S4 modelObject, int nbCluster) {
  Rcpp::S4 strategy = readS4(readSlot(modelObject, "strategy", "the model object"),
                             "slot 'strategy' of the model object");
  Rcpp::S4 results = readS4(readSlot(modelObject, "results", "the model object"),
                            "slot 'results' of the model object");

  // The data come first: a list that cannot be read, or that leaves nothing
  // to cluster, ends the call before anything is built or printed.
  DataHandlerR handler;
  readDataSets(handler, rList);
  checkNbCluster(nbCluster, handler);
  // R's console stream, not std::cout: R forbids compiled code the raw
  // standard output, and Rcout follows capture.output() and sink().
  handler.writeModelNames(Rcpp::Rcout);
  handler.writeDataMap();
  checkModelNames(handler);

  const bool sampleMissing = readSampleMissing(strategy);
  MixtureComposer composer(nbCluster);
  composer.setDataHandler(&handler);
  composer.createKorvaneIngredients(sampleMissing);
  composer.setIngredientData();
  checkDataSets(composer, handler);
  composer.initializeModel();

  const StrategySettings settings = readStrategySettings(strategy);
  ORB::IMixtureComposerBase* p_composer = &composer;
  SemStrategy sem(p_composer, settings.initMethod, settings.nbTrialInInit,
                  settings.nbBurnInIter, settings.nbIter);
  sem.setNbEMIter(settings.nbEMIter);
  sem.setIterationCheck(&checkUserInterrupt);
  if (settings.hasSeed) {
    ORB::reseedAllGenerators(static_cast<std::uint32_t>(settings.seed));
  }
  ORB::SeededRun seeded(settings.hasSeed);
  {
    ORB::Parallel::ThreadScope threads(settings.nbThread);
    sem.run();
  }

  composer.writeParameters(Rcpp::Rcout);
  writeEstimates(results, composer, handler, nbCluster, sem.failure(),
                 settings.hasSeed ? settings.seed : NA_INTEGER);
  // The data copies go before the n x K posterior probabilities are copied
  // into R: the peak memory of a call is then the larger of the estimation's
  // (data and tik) and the writing's (tik and its R matrix), not their sum.
  composer.releaseIngredientData();
  writeMemberships(results, composer);
  return sem.failure();
}

}  // namespace korv
