#include "DistributedFit.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "DataChecks.h"
#include "DataHandlerR.h"
#include "MixtureComposer.h"
#include "RValues.h"
#include "ResultsWriter.h"
#include "SemStrategy.h"
#include "SmallEMInit.h"
#include "StrategySettings.h"
#include "clustering/Clustering.h"
#include "sdk/RowBlocks.h"
#include "statistics/GeneratorRegistry.h"

namespace korv {

namespace {

void checkUserInterrupt() { Rcpp::checkUserInterrupt(); }

/** The start from the labels of this process's rows, with the steps of the
 *  SEM and EM iterations (C-step, proportions, M-step, E-step): each of them
 *  adds across the processes, where the first estimation of the
 *  single-process starts uses local, robust estimators. */
class LabelsInit : public ORB::IMixtureInit {
 public:
  explicit LabelsInit(Rcpp::IntegerVector labels) : labels_(labels) {}
  LabelsInit* clone() const override { return new LabelsInit(*this); }
  bool run() override {
    ORB::IMixtureComposerBase& composer = *p_model_;
    ORB::Array2DVector<int>& zi = *composer.p_zi();
    const int first = zi.firstIdxRows();
    for (int r = 0; r < zi.sizeRows(); ++r) zi.elt(first + r) = labels_[r];
    try {
      composer.cStep();
      composer.pStep();
      composer.mStep();
      composer.eStep();
    } catch (const ORB::Clust::exceptions& error) {
      errorMessage_ = ORB::Clust::exceptionToString(error);
      return false;
    }
    return true;
  }

 private:
  LabelsInit(const LabelsInit&) = default;
  Rcpp::IntegerVector labels_;
};

/** The rows `rows` (0-based among every process's) gathered by the R
 *  function `gather` (which takes them 1-based and returns their list of
 *  variables, the same on every process), read as a data handler. */
std::unique_ptr<ORB::IDataHandler> gatherRows(Rcpp::Function gather, const std::vector<int>& rows) {
  Rcpp::IntegerVector positions(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) positions[r] = rows[r] + 1;
  Rcpp::List rList = readList(gather(positions), "the gathered subsample");
  std::unique_ptr<DataHandlerR> p_handler(new DataHandlerR());
  readDataSets(*p_handler, rList);
  if (p_handler->nbSample() != static_cast<int>(rows.size())) {
    Rcpp::stop("the gathered subsample has %d rows, %d were asked for", p_handler->nbSample(),
               static_cast<int>(rows.size()));
  }
  return std::unique_ptr<ORB::IDataHandler>(p_handler.release());
}

}  // namespace

std::string korvaneDistributed(Rcpp::List rList, Rcpp::S4 modelObject, int nbCluster,
                               const DistributedStart& start, ORB::IReduction* p_reduction) {
  ORB::Reduction::Scope scope(p_reduction);
  const bool fromLabels = start.gather.isNULL();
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
    // Written into below: the model object's own, not one R shares.
    results = unsharedResults(modelObject);
    readDataSets(handler, rList);
    checkModelNames(handler);
    if (fromLabels) {
      const Rcpp::IntegerVector& labels = start.labels;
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
    }
    const MissingMode missing = readMissingMode(strategy);
    if (missing == MissingMode::sample) {
      Rcpp::stop("missing cells are not drawn across processes: use missing = \"marginal\"");
    }
    p_composer.reset(new MixtureComposer(nbCluster));
    p_composer->setDataHandler(&handler);
    p_composer->createKorvaneIngredients(false);
    p_composer->setIngredientData();
    checkDataSets(*p_composer, handler, missing);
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
    Rcpp::stop(
        "the estimation was not started: %d other process(es) could not read or check "
        "their rows",
        static_cast<int>(failed));
  }

  MixtureComposer& composer = *p_composer;
  const int n = static_cast<int>(std::fmin(start.nbSampleTotal, 2147483647.0));
  // The plan of a single process over the rows of every process.
  ORB::IMixtureComposerBase* p_base = &composer;
  // (held by a pointer, so that its per-row labels go before the results
  // are written)
  std::unique_ptr<SemStrategy> p_sem(new SemStrategy(p_base, planPhases(settings, n)));
  SemStrategy& sem = *p_sem;
  if (fromLabels) {
    sem.setInitialization(std::unique_ptr<ORB::IMixtureInit>(new LabelsInit(start.labels)));
  } else if (!settings.smallEMInit) {
    // The plan's random start, drawing for every process's rows in rank
    // order (IMixtureComposerBase::setRowSpread): labels, probabilities, or
    // rows read from the process holding them (random parameters).
    composer.setRowSpread(static_cast<std::int64_t>(start.offset),
                          static_cast<std::int64_t>(start.nbSampleTotal));
  } else {
    std::unique_ptr<SmallEMInit> init(new SmallEMInit());
    init->setNbTry(settings.nbTrialInInit);
    init->setInitAlgo(ORB::Clust::createAlgo(ORB::Clust::emAlgo, settings.nbInitIter, 0.0));
    Rcpp::Function gather(start.gather);
    init->setRowSpread(n,
                       [gather](const std::vector<int>& rows) { return gatherRows(gather, rows); });
    sem.setInitialization(std::move(init));
  }
  sem.setIterationCheck(&checkUserInterrupt);
  // Every process seeds its module generators alike, so that each draws
  // the same subsample and the same key of every S-step; the S-steps' draws
  // of its own rows come from streams of its own.
  if (settings.hasSeed) ORB::reseedAllGenerators(static_cast<std::uint32_t>(settings.seed));
  ORB::SeededRun seeded(settings.hasSeed);
  composer.setStreamBase(static_cast<std::uint64_t>(start.rank) << 32);
  {
    ORB::Parallel::ThreadScope threads(settings.nbThread);
    sem.run();
  }
  const std::string failure = sem.failure();
  const int nbTryUsed = sem.nbTryUsed();
  // The plan's copies of the partition (the SEM chain's drawn and best
  // draws, the start's labels) are freed before the posterior
  // probabilities and the partition are written beside the composer's.
  p_sem.reset();
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
  writeEstimates(results, composer, handler, nbCluster, failure,
                 settings.hasSeed ? settings.seed : NA_INTEGER, nbTryUsed);
  composer.releaseIngredientData();
  moveMemberships(results, composer);
  return failure;
}

}  // namespace korv
