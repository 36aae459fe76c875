#include "korvaneCluster.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "DataChecks.h"
#include "Degeneracy.h"
#include "DataHandlerR.h"
#include "MixtureComposer.h"
#include "RValues.h"
#include "ResultsWriter.h"
#include "SemStrategy.h"
#include "SmallEMInit.h"
#include "StrategySettings.h"
#include "sdk/RowBlocks.h"
#include "statistics/GeneratorRegistry.h"

namespace korv {

namespace {

/** Draws of one S-step before the step fails: a cluster too small for a draw
 *  to keep it this often is too small for the data. */
const int kNbRedraw = 50;
/** The SEM runs left to the number of rows: their lengths up to 1000 rows. */
const int kFullBurnIn = 20;
const int kFullLongRun = 50;

/** Between iterations: a user interrupt unwinds the C++ frames as an
 *  exception, and the routine's wrapper hands it back to R as an interrupt. */
void checkUserInterrupt() { Rcpp::checkUserInterrupt(); }

/** The results object of `modelObject`, which the driver writes into: when R
 *  still refers to it from elsewhere (a variable, another model object), a
 *  copy of it, put in the model object's slot, so that the writes reach the
 *  model object alone. */
Rcpp::S4 unsharedResults(Rcpp::S4& modelObject) {
  SEXP results = readSlot(modelObject, "results", "the model object");
  readS4(results, "slot 'results' of the model object");
  if (!MAYBE_SHARED(results)) return Rcpp::S4(results);
  // A shallow copy copies the attribute cells the slots live in, and a slot
  // assignment replaces a cell's value: the other references keep theirs.
  Rcpp::S4 copy(Rf_shallow_duplicate(results));
  modelObject.slot("results") = copy;
  return copy;
}

}  // namespace

std::string korvaneCluster(Rcpp::List rList, Rcpp::S4 modelObject, int nbCluster, bool quiet) {
  Rcpp::S4 strategy = readS4(readSlot(modelObject, "strategy", "the model object"),
                             "slot 'strategy' of the model object");
  Rcpp::S4 results = unsharedResults(modelObject);

  // The data come first: a list that cannot be read, or that leaves nothing
  // to cluster, ends the call before anything is built or printed.
  DataHandlerR handler;
  readDataSets(handler, rList);
  checkNbCluster(nbCluster, handler);
  // R's console stream, not std::cout: R forbids compiled code the raw
  // standard output, and Rcout follows capture.output() and sink().
  if (!quiet) {
    handler.writeModelNames(Rcpp::Rcout);
    handler.writeDataMap();
  }
  checkModelNames(handler);

  const MissingMode missing = readMissingMode(strategy);
  MixtureComposer composer(nbCluster);
  composer.setDataHandler(&handler);
  composer.createKorvaneIngredients(missing == MissingMode::sample);
  composer.setIngredientData();
  checkDataSets(composer, handler, missing);
  composer.initializeModel();

  const StrategySettings settings = readStrategySettings(strategy);
  const int n = handler.nbSample();
  ORB::IMixtureComposerBase* p_composer = &composer;
  SemStrategy sem(p_composer, settings.initMethod, settings.nbTrialInInit,
                  chainLength(settings.nbBurnInIter, kFullBurnIn, 2, n),
                  chainLength(settings.nbIter, kFullLongRun, 5, n));
  if (settings.smallEMInit) {
    std::unique_ptr<SmallEMInit> init(new SmallEMInit());
    init->setNbTry(settings.nbTrialInInit);
    init->setInitAlgo(ORB::Clust::createAlgo(ORB::Clust::emAlgo, settings.nbInitIter, 0.0));
    sem.setInitialization(std::move(init));
  }
  sem.setNbTry(settings.nbTry);
  if (settings.hasTries) sem.setRedraws(kNbRedraw, kMinClusterRows);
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

  if (!quiet) composer.writeParameters(Rcpp::Rcout);
  writeEstimates(results, composer, handler, nbCluster, sem.failure(),
                 settings.hasSeed ? settings.seed : NA_INTEGER, sem.nbTryUsed());
  // The data copies go before the n x K posterior probabilities are copied
  // into R: the peak memory of a call is then the larger of the estimation's
  // (data and tik) and the writing's (tik and its R matrix), not their sum.
  composer.releaseIngredientData();
  writeMemberships(results, composer);
  return sem.failure();
}

}  // namespace korv
