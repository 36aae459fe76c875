#include "DistributedFit.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>

#include "DataChecks.h"
#include "DataHandlerR.h"
#include "MixtureComposer.h"
#include "RValues.h"
#include "ResultsWriter.h"
#include "StrategySettings.h"
#include "clustering/Clustering.h"
#include "sdk/RowBlocks.h"
#include "statistics/GeneratorRegistry.h"

namespace korv {

namespace {

/** The chain lengths of korvaneCluster() for the automatic setting. */
const int kFullBurnIn = 20;
const int kFullLongRun = 50;
/** EM stops when it gains, or is estimated to have left to gain, less than
 *  this share of the log-likelihood's size (as the single-process strategy). */
const double kRelativeTolerance = 1e-8;

void checkUserInterrupt() { Rcpp::checkUserInterrupt(); }

/** The state estimated from the labels with the steps of the SEM and EM
 *  iterations (C-step, proportions, M-step, E-step): each of them adds
 *  across the processes, where the first estimation of the single-process
 *  starts uses local, robust estimators. */
void startFromLabels(ORB::IMixtureComposerBase& composer, const Rcpp::IntegerVector& labels) {
  ORB::Array2DVector<int>& zi = *composer.p_zi();
  const int first = zi.firstIdxRows();
  for (int r = 0; r < zi.sizeRows(); ++r) zi.elt(first + r) = labels[r];
  composer.cStep();
  composer.pStep();
  composer.mStep();
  composer.eStep();
}

}  // namespace

std::string korvaneDistributed(Rcpp::List rList, Rcpp::S4 modelObject, int nbCluster,
                               Rcpp::IntegerVector labels, double nbSampleTotal,
                               ORB::IReduction* p_reduction) {
  ORB::Reduction::Scope scope(p_reduction);
  // Reading and checking the rows is local: whatever fails here is held
  // until every process has said, in the agreement, whether it failed.
  std::exception_ptr localFailure;
  DataHandlerR handler;
  std::unique_ptr<MixtureComposer> p_composer;
  Rcpp::S4 strategy, results;
  StrategySettings settings{};
  try {
    strategy = readS4(readSlot(modelObject, "strategy", "the model object"),
                      "slot 'strategy' of the model object");
    results = readS4(readSlot(modelObject, "results", "the model object"),
                     "slot 'results' of the model object");
    readDataSets(handler, rList);
    checkModelNames(handler);
    if (labels.size() != handler.nbSample()) {
      Rcpp::stop("the start has %d labels for %d rows", static_cast<int>(labels.size()),
                 handler.nbSample());
    }
    for (R_xlen_t r = 0; r < labels.size(); ++r) {
      if (labels[r] == NA_INTEGER || labels[r] < 1 || labels[r] > nbCluster) {
        Rcpp::stop("label %d of the start is not a cluster from 1 to %d", static_cast<int>(r + 1),
                   nbCluster);
      }
    }
    p_composer.reset(new MixtureComposer(nbCluster));
    p_composer->setDataHandler(&handler);
    p_composer->createKorvaneIngredients(false);
    p_composer->setIngredientData();
    checkDataSets(*p_composer, handler);
    p_composer->initializeModel();
    settings = readStrategySettings(strategy);
    p_composer->setPrior(settings.prior);
  } catch (...) {
    localFailure = std::current_exception();
  }
  double failed = localFailure ? 1.0 : 0.0;
  ORB::Reduction::sum(&failed, 1);
  if (localFailure) std::rethrow_exception(localFailure);
  if (failed > 0.0) {
    Rcpp::stop("the estimation was not started: %d other process(es) could not read or check "
               "their rows",
               static_cast<int>(failed));
  }

  MixtureComposer& composer = *p_composer;
  const int n = static_cast<int>(std::fmin(nbSampleTotal, 2147483647.0));
  std::unique_ptr<ORB::IMixtureAlgo> burnIn(ORB::Clust::createAlgo(
      ORB::Clust::semAlgo, chainLength(settings.nbBurnInIter, kFullBurnIn, 2, n), 0.0));
  std::unique_ptr<ORB::IMixtureAlgo> longRun(ORB::Clust::createAlgo(
      ORB::Clust::semAlgo, chainLength(settings.nbIter, kFullLongRun, 5, n), 0.0));
  std::unique_ptr<ORB::IMixtureAlgo> em;
  if (settings.nbEMIter > 0) {
    em.reset(ORB::Clust::createAlgo(ORB::Clust::emAlgo, settings.nbEMIter, 0.0));
    static_cast<ORB::EMAlgo&>(*em).setAitkenStop(true);
    static_cast<ORB::SEMAlgo&>(*longRun).setKeepBest(true);
  }
  ORB::IMixtureAlgo* const algos[] = {burnIn.get(), longRun.get(), em.get()};
  for (ORB::IMixtureAlgo* p_algo : algos) {
    if (p_algo) p_algo->setIterationCheck(&checkUserInterrupt);
  }
  if (settings.hasSeed) ORB::reseedAllGenerators(static_cast<std::uint32_t>(settings.seed));
  ORB::SeededRun seeded(settings.hasSeed);

  std::string failure;
  {
    ORB::Parallel::ThreadScope threads(settings.nbThread);
    try {
      startFromLabels(composer, labels);
    } catch (const ORB::Clust::exceptions& error) {
      failure = "the start failed: " + ORB::Clust::exceptionToString(error);
    }
    const char* const phases[] = {"the burn-in", "the long run", "the EM refinement"};
    for (int p = 0; p < 3 && failure.empty(); ++p) {
      ORB::IMixtureAlgo* const p_algo = algos[p];
      if (!p_algo) continue;
      if (p == 2) {
        const double lnLikelihood = composer.lnLikelihood();
        const double scale =
            std::isfinite(lnLikelihood) ? std::fmax(1.0, std::fabs(lnLikelihood)) : 1.0;
        p_algo->setEpsilon(kRelativeTolerance * scale);
      }
      p_algo->setModel(&composer);
      if (!p_algo->run()) failure = std::string(phases[p]) + " failed: " + p_algo->errorMessage();
    }
  }
  if (failure.empty() && !std::isfinite(composer.lnLikelihood())) {
    failure = "the estimation failed: it ended with a log-likelihood that is not finite";
  }
  writeEstimates(results, composer, handler, nbCluster, failure,
                 settings.hasSeed ? settings.seed : NA_INTEGER, 1);
  composer.releaseIngredientData();
  writeMemberships(results, composer);
  return failure;
}

}  // namespace korv
