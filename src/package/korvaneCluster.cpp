#include "korvaneCluster.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>

#include "DataChecks.h"
#include "DataHandlerR.h"
#include "Degeneracy.h"
#include "EstimationPlan.h"
#include "IngredientView.h"
#include "MixtureComposer.h"
#include "PreparedData.h"
#include "RValues.h"
#include "ResultsWriter.h"
#include "SemStrategy.h"
#include "SmallEMInit.h"
#include "StrategySettings.h"
#include "sdk/RowBlocks.h"
#include "statistics/GeneratorRegistry.h"

namespace korv {

namespace {

/** The iterations since R's checks last ran, and when that was. */
int uncheckedIterations = 0;
std::chrono::steady_clock::time_point lastCheck;
/** R's checks run at most this often: on small data an iteration takes
 *  microseconds, and an evaluation of R code at every one of them was a
 *  twentieth of the routine's time. An interrupt, a time limit or the
 *  progress bar waits at most this long. */
const std::chrono::milliseconds kCheckInterval(10);

/** R's own checks between iterations, under unwind protection: R_CheckUserInterrupt
 *  (a user interrupt, and the limits of setTimeLimit()), then the R function
 *  iterationTick() of the package's namespace, told the iterations made
 *  since its last call, which moves korvane()'s progress display on.
 *  Whatever R signals there (the interrupt, the time-limit error) unwinds
 *  the C++ frames as an exception, and the routine's wrapper resumes it in
 *  R as it was signalled. */
SEXP iterationCheck(void*) {
  R_CheckUserInterrupt();
  // A namespace stays while the package is loaded, and this code with it.
  static SEXP space = R_NilValue;
  static SEXP tick = R_NilValue;
  if (tick == R_NilValue) {
    SEXP name = PROTECT(Rf_mkString("RKorvane"));
    space = R_FindNamespace(name);
    UNPROTECT(1);
    tick = Rf_lang2(Rf_install("iterationTick"), Rf_ScalarInteger(1));
    R_PreserveObject(tick);
  }
  INTEGER(CADR(tick))[0] = uncheckedIterations;
  uncheckedIterations = 0;
  Rf_eval(tick, space);
  return R_NilValue;
}

void checkUserInterrupt() {
  ++uncheckedIterations;
  const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  if (now - lastCheck < kCheckInterval) return;
  lastCheck = now;
  Rcpp::unwindProtect(&iterationCheck, nullptr);
}

/** A routine's first iteration checks at once, and counts its own
 *  iterations only. */
void resetIterationChecks() {
  uncheckedIterations = 0;
  lastCheck = std::chrono::steady_clock::time_point();
}

/** The entry `name` of one data set's parameters, a K x d double matrix, as
 *  an array of the same shape. */
ORB::Array2D<double> parameterTable(const Rcpp::List& set, const std::string& name,
                                    const std::string& what) {
  SEXP value = listEntry(set, name.c_str(), what);
  if (TYPEOF(value) != REALSXP || !Rf_isMatrix(value)) {
    Rcpp::stop("%s: '%s' is not a double matrix", what, name);
  }
  const int nbRow = Rf_nrows(value), nbCol = Rf_ncols(value);
  ORB::Array2D<double> table(ORB::Range(1, nbRow), ORB::Range(1, nbCol));
  const double* p_value = REAL(value);
  for (int j = 1; j <= nbCol; ++j)
    for (int i = 1; i <= nbRow; ++i) table.elt(i, j) = *p_value++;
  return table;
}

/** What both routines read first: the strategy and a results object of the
 *  model object's own, then (unless `prepared` holds them already) the data
 *  sets of `rList`, with the number of clusters checked against them. A
 *  list that cannot be read, or that leaves nothing to cluster, ends the
 *  call before anything is built. */
struct CallInputs {
  Rcpp::S4 strategy, results;
};
CallInputs readCallInputs(SEXP rList, Rcpp::S4& modelObject, int nbCluster,
                          PreparedData& prepared) {
  CallInputs inputs{readS4(readSlot(modelObject, "strategy", "the model object"),
                           "slot 'strategy' of the model object"),
                    unsharedResults(modelObject)};
  if (rList != R_NilValue) prepared.read(Rcpp::List(rList), false);
  checkNbCluster(nbCluster, prepared.handler());
  return inputs;
}

/** The data checks of `missing` on the composer's data sets, once per
 *  prepared data. */
void checkOnce(PreparedData& prepared, const MixtureComposer& composer, MissingMode missing) {
  if (prepared.checked(missing)) return;
  checkDataSets(composer, prepared.handler(), missing);
  prepared.setChecked(missing);
}

std::string clusterOnce(SEXP rList, PreparedData& prepared, Rcpp::S4 modelObject, int nbCluster,
                        bool quiet);
double membershipsOnce(SEXP rList, PreparedData& prepared, Rcpp::S4 modelObject, int nbCluster,
                       Rcpp::List parameters, Rcpp::NumericVector proportions);

}  // namespace

std::string korvaneCluster(Rcpp::List rList, Rcpp::S4 modelObject, int nbCluster, bool quiet) {
  PreparedData prepared;
  return clusterOnce(rList, prepared, modelObject, nbCluster, quiet);
}

std::string korvaneCluster(PreparedData& prepared, Rcpp::S4 modelObject, int nbCluster,
                           bool quiet) {
  return clusterOnce(R_NilValue, prepared, modelObject, nbCluster, quiet);
}

double korvaneMemberships(Rcpp::List rList, Rcpp::S4 modelObject, int nbCluster,
                          Rcpp::List parameters, Rcpp::NumericVector proportions) {
  PreparedData prepared;
  return membershipsOnce(rList, prepared, modelObject, nbCluster, parameters, proportions);
}

double korvaneMemberships(PreparedData& prepared, Rcpp::S4 modelObject, int nbCluster,
                          Rcpp::List parameters, Rcpp::NumericVector proportions) {
  return membershipsOnce(R_NilValue, prepared, modelObject, nbCluster, parameters, proportions);
}

namespace {

std::string clusterOnce(SEXP rList, PreparedData& prepared, Rcpp::S4 modelObject, int nbCluster,
                        bool quiet) {
  // The data come first: nothing is printed for a call refused.
  const CallInputs inputs = readCallInputs(rList, modelObject, nbCluster, prepared);
  DataHandlerR& handler = prepared.handler();
  Rcpp::S4 strategy = inputs.strategy, results = inputs.results;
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
  checkOnce(prepared, composer, missing);
  composer.initializeModel();

  const StrategySettings settings = readStrategySettings(strategy);
  composer.setPrior(settings.prior);
  ORB::IMixtureComposerBase* p_composer = &composer;
  SemStrategy sem(p_composer, planPhases(settings, handler.nbSample()));
  sem.setIterationCheck(&checkUserInterrupt);
  resetIterationChecks();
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
  if (results.hasSlot("nbEStep")) {
    results.slot("nbEStep") = Rcpp::IntegerVector::create(
        Rcpp::Named("subsample") = static_cast<int>(sem.subsampleESteps()),
        Rcpp::Named("all") = static_cast<int>(composer.nbEStep() + sem.moveESteps()));
  }
  // The data copies go before the n x K posterior probabilities are moved
  // into R: the peak memory of a call is then the larger of the estimation's
  // (data and tik) and the writing's (tik, moved into its R matrix a column
  // at a time), not their sum.
  composer.releaseIngredientData();
  moveMemberships(results, composer);
  return sem.failure();
}

double membershipsOnce(SEXP rList, PreparedData& prepared, Rcpp::S4 modelObject, int nbCluster,
                       Rcpp::List parameters, Rcpp::NumericVector proportions) {
  const CallInputs inputs = readCallInputs(rList, modelObject, nbCluster, prepared);
  DataHandlerR& handler = prepared.handler();
  Rcpp::S4 strategy = inputs.strategy, results = inputs.results;
  checkModelNames(handler);
  if (proportions.size() != nbCluster) {
    Rcpp::stop("the proportions have %d values for %d clusters",
               static_cast<int>(proportions.size()), nbCluster);
  }

  // The ingredients the clustering had, over the same data (the data were
  // checked by it).
  const MissingMode missing = readMissingMode(strategy);
  MixtureComposer composer(nbCluster);
  composer.setDataHandler(&handler);
  composer.createKorvaneIngredients(missing == MissingMode::sample);
  composer.setIngredientData();
  composer.initializeModel();
  const std::vector<ORB::IMixture*>& ingredients = composer.ingredients();
  if (static_cast<std::size_t>(parameters.size()) != ingredients.size()) {
    Rcpp::stop("the parameters have %d data sets, the data %d", static_cast<int>(parameters.size()),
               static_cast<int>(ingredients.size()));
  }
  for (std::size_t l = 0; l < ingredients.size(); ++l) {
    const std::string what = "the parameters of data set \"" + ingredients[l]->idName() + "\"";
    IMixture* const p_own = dynamic_cast<IMixture*>(ingredients[l]);
    if (!p_own || p_own->drawnCells())
      Rcpp::stop("%s: its missing cells are drawn, not left out", what);
    IngredientView view;
    viewIngredient(*p_own, view);
    const Rcpp::List set = readList(parameters[l], what);
    if (readString(listEntry(set, "id", what), what) != ingredients[l]->idName()) {
      Rcpp::stop("%s: they are those of another data set", what);
    }
    // (a count model has no second table)
    p_own->restoreParameters(parameterTable(set, view.firstName, what),
                             view.secondName.empty() ? ORB::Array2D<double>()
                                                     : parameterTable(set, view.secondName, what));
  }
  ORB::Array2DPoint<double>& pk = *composer.p_pk();
  for (int k = 0; k < nbCluster; ++k) pk.elt(pk.firstIdxCols() + k) = proportions[k];

  const StrategySettings settings = readStrategySettings(strategy);
  {
    ORB::Parallel::ThreadScope threads(settings.nbThread);
    composer.eStep();
  }
  // As after a clustering: the data copies go before tik is copied into R.
  composer.releaseIngredientData();
  moveMemberships(results, composer);
  return composer.lnLikelihood();
}

}  // namespace

}  // namespace korv
