/* Every .Call entry point of the package; registration.cpp registers them. */
// Rcpp first: it must see the R headers before anything else includes them.
#include "Routines.h"

#include <Rcpp.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "AugmentedData.h"
#include "DataHandlerR.h"
#include "DistributedFit.h"
#include "PreparedData.h"
#include "RReduction.h"
#include "RValues.h"
#include "SmallEMInit.h"
#include "ToolkitErrors.h"
#include "korvaneCluster.h"

namespace {

/** The augmented data set `data` as an R list: `nbVariable`, `data` (the
 *  n x d matrix),
 *  `missing` (list of c(row, column)), `finiteValues` (list of
 *  list(cell = c(row, column), values)), `intervals` (list of
 *  list(cell = c(row, column), bounds = c(lower, upper))). */
Rcpp::List augmentedDataToR(const korv::AugmentedData<ORB::Array2D<double> >& data,
                            int nbVariable) {
  const ORB::Array2D<double>& values = data.data_;
  Rcpp::NumericMatrix matrix(values.sizeRows(), values.sizeCols());
  for (int j = 0; j < values.sizeCols(); ++j) {
    for (int i = 0; i < values.sizeRows(); ++i) {
      matrix(i, j) = values.elt(values.firstIdxRows() + i, values.firstIdxCols() + j);
    }
  }
  Rcpp::List missing(data.missing_.size());
  for (std::size_t k = 0; k < data.missing_.size(); ++k) {
    missing[k] = Rcpp::IntegerVector::create(data.missing_[k].first, data.missing_[k].second);
  }
  Rcpp::List finiteValues(data.finiteValues_.size());
  for (std::size_t k = 0; k < data.finiteValues_.size(); ++k) {
    const auto& cell = data.finiteValues_[k].first;
    finiteValues[k] = Rcpp::List::create(
        Rcpp::Named("cell") = Rcpp::IntegerVector::create(cell.first, cell.second),
        Rcpp::Named("values") = Rcpp::wrap(data.finiteValues_[k].second));
  }
  Rcpp::List intervals(data.intervals_.size());
  for (std::size_t k = 0; k < data.intervals_.size(); ++k) {
    const auto& cell = data.intervals_[k].first;
    const auto& bounds = data.intervals_[k].second;
    intervals[k] = Rcpp::List::create(
        Rcpp::Named("cell") = Rcpp::IntegerVector::create(cell.first, cell.second),
        Rcpp::Named("bounds") = Rcpp::NumericVector::create(bounds.first, bounds.second));
  }
  return Rcpp::List::create(Rcpp::Named("nbVariable") = nbVariable, Rcpp::Named("data") = matrix,
                            Rcpp::Named("missing") = missing,
                            Rcpp::Named("finiteValues") = finiteValues,
                            Rcpp::Named("intervals") = intervals);
}

/** Hands the memory the estimation freed back to the system. glibc keeps
 *  freed blocks of a few megabytes (the data's columns, tik) in its heap
 *  once it has raised its mmap threshold to their size, so that without
 *  this every call of a sequence (korvane() over several K) would start
 *  from the previous call's resident memory. */
void releaseFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

/** Below this many cells (rows times columns) the blocks a call frees are
 *  too small to matter, while malloc_trim() walks the whole heap and gives
 *  back its free pages one system call each: on a table of a few hundred
 *  rows, the two trims around each K took a twentieth of the call. */
const double kTrimCells = 1e5;

/** Whether the prepared data `p_prepared` are small enough that the trims
 *  around a call are left out (false for a list: its size is not known yet). */
bool smallCall(korv::PreparedData* p_prepared) {
  if (!p_prepared) return false;
  const korv::DataHandlerR& handler = p_prepared->handler();
  return static_cast<double>(handler.nbSample()) * handler.nbVariable() < kTrimCells;
}

/** The data prepared by RKorvane_prepareData() that `x` points to, or null
 *  when `x` is not such a pointer (the list of variables itself). */
korv::PreparedData* preparedData(SEXP x) {
  if (TYPEOF(x) != EXTPTRSXP) return nullptr;
  if (R_ExternalPtrTag(x) != Rf_install("RKorvane_PreparedData")) {
    Rcpp::stop(
        "the list of variables is an external pointer, but not to data prepared by this package");
  }
  korv::PreparedData* const p_prepared = static_cast<korv::PreparedData*>(R_ExternalPtrAddr(x));
  if (!p_prepared) Rcpp::stop("the prepared data were released");
  return p_prepared;
}

void deletePrepared(SEXP x) {
  delete static_cast<korv::PreparedData*>(R_ExternalPtrAddr(x));
  R_ClearExternalPtr(x);
}

/** The body of both clustering routines. */
SEXP clusterRoutine(SEXP rList, SEXP modelObject, SEXP nbCluster, bool quiet) {
  BEGIN_RCPP
  Rcpp::RNGScope rngScope;
  const int nbClusterValue = korv::readInt(nbCluster, "nbCluster");
  if (nbClusterValue == NA_INTEGER) Rcpp::stop("nbCluster is NA");
  if (nbClusterValue < 1) {
    Rcpp::stop("nbCluster must be at least 1, not %d", nbClusterValue);
  }
  Rcpp::S4 model = korv::readS4(modelObject, "the model object");
  korv::PreparedData* const p_prepared = preparedData(rList);
  Rcpp::List list = p_prepared ? Rcpp::List() : korv::readList(rList, "the list of variables");
  std::string failure;
  // What R's last garbage collection freed goes back first, and then what
  // the estimation freed.
  const bool small = smallCall(p_prepared);
  if (!small) releaseFreedMemory();
  korv::runWithToolkitErrors([&] {
    failure = p_prepared ? korv::korvaneCluster(*p_prepared, model, nbClusterValue, quiet)
                         : korv::korvaneCluster(list, model, nbClusterValue, quiet);
  });
  if (!small) releaseFreedMemory();
  if (!failure.empty()) {
    // Through R's own warning() under unwind protection: where options(warn = 2)
    // turns it into an error, the C++ frames still unwind.
    Rcpp::Function warning("warning", R_BaseNamespace);
    warning("the clustering did not succeed: " + failure +
                ". The results written are those the estimation left.",
            Rcpp::Named("call.") = false);
  }
  return R_NilValue;
  END_RCPP
}

}  // namespace

extern "C" {

/** .Call("RKorvane_korvaneCluster", rList, modelObject, nbCluster): one
 *  clustering; the results go into modelObject@results, the value is NULL. */
SEXP RKorvane_korvaneCluster(SEXP rList, SEXP modelObject, SEXP nbCluster) {
  return clusterRoutine(rList, modelObject, nbCluster, false);
}

/** The same clustering without the print-outs, for callers that would
 *  discard them (korvane() over many K and runs). */
SEXP RKorvane_korvaneClusterQuiet(SEXP rList, SEXP modelObject, SEXP nbCluster) {
  return clusterRoutine(rList, modelObject, nbCluster, true);
}

/** .Call("RKorvane_prepareData", rList, holdData): the list of variables
 *  read and checked once, as an external pointer that the two routines
 *  above and RKorvane_korvaneMemberships take in place of the list, for
 *  several calls on the same data (korvane() over its K and runs); with
 *  `holdData` TRUE the data sets, once read, stay with it (PreparedData.h).
 *  Freed by RKorvane_releaseData() or when R collects the pointer. */
SEXP RKorvane_prepareData(SEXP rList, SEXP holdData) {
  BEGIN_RCPP
  Rcpp::List list = korv::readList(rList, "the list of variables");
  if (TYPEOF(holdData) != LGLSXP || Rf_xlength(holdData) != 1 ||
      LOGICAL(holdData)[0] == NA_LOGICAL) {
    Rcpp::stop("holdData must be TRUE or FALSE");
  }
  std::unique_ptr<korv::PreparedData> p_prepared(new korv::PreparedData());
  korv::runWithToolkitErrors([&] { p_prepared->read(list, LOGICAL(holdData)[0] == TRUE); });
  SEXP pointer =
      PROTECT(R_MakeExternalPtr(p_prepared.get(), Rf_install("RKorvane_PreparedData"), R_NilValue));
  p_prepared.release();
  R_RegisterCFinalizerEx(pointer, &deletePrepared, TRUE);
  UNPROTECT(1);
  return pointer;
  END_RCPP
}

/** .Call("RKorvane_releaseData", prepared): frees the data prepared by
 *  RKorvane_prepareData() now, rather than when R collects the pointer. */
SEXP RKorvane_releaseData(SEXP prepared) {
  BEGIN_RCPP
  if (preparedData(prepared)) deletePrepared(prepared);
  releaseFreedMemory();
  return R_NilValue;
  END_RCPP
}

/** .Call("RKorvane_korvaneMemberships", rList, modelObject, nbCluster,
 *  parameters, proportions): the partition and posterior probabilities of a
 *  clustering korvane() made earlier, from its estimate (korvaneMemberships
 *  in korvaneCluster.h), written into modelObject@results; the value is the
 *  log-likelihood of that E-step. */
SEXP RKorvane_korvaneMemberships(SEXP rList, SEXP modelObject, SEXP nbCluster, SEXP parameters,
                                 SEXP proportions) {
  BEGIN_RCPP
  const int nbClusterValue = korv::readInt(nbCluster, "nbCluster");
  if (nbClusterValue == NA_INTEGER || nbClusterValue < 1)
    Rcpp::stop("nbCluster must be at least 1");
  if (TYPEOF(proportions) != REALSXP) Rcpp::stop("proportions must be a double vector");
  Rcpp::S4 model = korv::readS4(modelObject, "the model object");
  korv::PreparedData* const p_prepared = preparedData(rList);
  Rcpp::List list = p_prepared ? Rcpp::List() : korv::readList(rList, "the list of variables");
  Rcpp::List sets = korv::readList(parameters, "the parameters");
  double lnLikelihood = NA_REAL;
  const bool small = smallCall(p_prepared);
  if (!small) releaseFreedMemory();
  korv::runWithToolkitErrors([&] {
    lnLikelihood = p_prepared ? korv::korvaneMemberships(*p_prepared, model, nbClusterValue, sets,
                                                         Rcpp::NumericVector(proportions))
                              : korv::korvaneMemberships(list, model, nbClusterValue, sets,
                                                         Rcpp::NumericVector(proportions));
  });
  if (!small) releaseFreedMemory();
  return Rcpp::wrap(lnLikelihood);
  END_RCPP
}

/** .Call("RKorvane_korvaneDistributed", rList, modelObject, nbCluster,
 *  start, layout, reduce): the estimation of one K over the rows of this
 *  process, which `reduce` (an R function adding a numeric vector across
 *  the processes, or NULL for a single process) joins to the other
 *  processes' rows; korvaneMPI() makes the call. `start`: the labels of
 *  this process's rows, or a function gathering rows (DistributedStart);
 *  `layout`: the rows of every process, then optionally this process's
 *  rank and the rows of the processes before it. Quiet; the value is the failure text ("" when
 * every phase succeeded). */
SEXP RKorvane_korvaneDistributed(SEXP rList, SEXP modelObject, SEXP nbCluster, SEXP labels,
                                 SEXP nbSampleTotal, SEXP reduce) {
  BEGIN_RCPP
  Rcpp::RNGScope rngScope;
  const int nbClusterValue = korv::readInt(nbCluster, "nbCluster");
  if (nbClusterValue == NA_INTEGER || nbClusterValue < 1)
    Rcpp::stop("nbCluster must be at least 1");
  if (!Rf_isNull(reduce) && !Rf_isFunction(reduce)) Rcpp::stop("reduce must be a function or NULL");
  korv::DistributedStart start;
  if (Rf_isFunction(labels)) {
    start.gather = labels;
  } else if (TYPEOF(labels) == INTSXP) {
    start.labels = Rcpp::IntegerVector(labels);
  } else {
    Rcpp::stop("labels must be an integer vector or a function gathering rows");
  }
  if (TYPEOF(nbSampleTotal) != REALSXP || Rf_xlength(nbSampleTotal) < 1 ||
      Rf_xlength(nbSampleTotal) > 3) {
    Rcpp::stop(
        "nbSampleTotal must be one number, or the rows, this process's rank and the rows "
        "before it");
  }
  start.nbSampleTotal = REAL(nbSampleTotal)[0];
  if (Rf_xlength(nbSampleTotal) >= 2) start.rank = static_cast<int>(REAL(nbSampleTotal)[1]);
  if (Rf_xlength(nbSampleTotal) == 3) start.offset = REAL(nbSampleTotal)[2];
  Rcpp::S4 model = korv::readS4(modelObject, "the model object");
  Rcpp::List list = korv::readList(rList, "the list of variables");
  std::unique_ptr<korv::RReduction> p_reduction;
  if (!Rf_isNull(reduce)) p_reduction.reset(new korv::RReduction(Rcpp::Function(reduce)));
  std::string failure;
  korv::runWithToolkitErrors([&] {
    failure = korv::korvaneDistributed(list, model, nbClusterValue, start, p_reduction.get());
  });
  return Rcpp::wrap(failure);
  END_RCPP
}

/** .Call("RKorvane_standardiseColumns", x, columns, factor, center, scale):
 *  the columns `columns` (from 1) of the double matrix `x` standardised
 *  where they are, x -> (x / factor - center) / scale, the operations of R
 *  and of the routine's reader in their order (NA stays NA). It writes into
 *  `x` whatever R's count of its references says: korvaneMPI() calls it on
 *  a data matrix it made itself and that nothing else holds, whose count
 *  R's closures leave raised, so that R's own assignment would copy it. */
SEXP RKorvane_standardiseColumns(SEXP x, SEXP columns, SEXP factor, SEXP center, SEXP scale) {
  BEGIN_RCPP
  if (TYPEOF(x) != REALSXP || !Rf_isMatrix(x)) Rcpp::stop("x must be a double matrix");
  const R_xlen_t nbRow = Rf_nrows(x);
  const int nbCol = Rf_ncols(x);
  Rcpp::IntegerVector which(columns);
  Rcpp::NumericVector f(factor), c(center), s(scale);
  if (f.size() != which.size() || c.size() != which.size() || s.size() != which.size()) {
    Rcpp::stop("factor, center and scale must have one value per column");
  }
  for (R_xlen_t l = 0; l < which.size(); ++l) {
    if (which[l] == NA_INTEGER || which[l] < 1 || which[l] > nbCol) {
      Rcpp::stop("column %d is not a column of x", static_cast<int>(which[l]));
    }
    double* const values = REAL(x) + (which[l] - 1) * nbRow;
    const double fl = f[l], cl = c[l], sl = s[l];
    for (R_xlen_t i = 0; i < nbRow; ++i) values[i] = (values[i] / fl - cl) / sl;
  }
  return R_NilValue;
  END_RCPP
}

/** .Call("RKorvane_unfilledMatrix", nbRow, columns): a double matrix with
 *  the columns named `columns`, whose
 *  values are left unwritten, for a caller that writes every column: the
 *  system gives its pages only as they are written, so that columns moved
 *  into it from elsewhere (korvaneMPI()'s rows read from files) are held
 *  once, where a filled matrix would hold them all a second time. */
SEXP RKorvane_unfilledMatrix(SEXP nbRow, SEXP columns) {
  BEGIN_RCPP
  const double n = Rf_asReal(nbRow);
  if (!(n >= 0 && n <= INT_MAX)) Rcpp::stop("nbRow must be a count");
  if (TYPEOF(columns) != STRSXP) Rcpp::stop("columns must be the columns' names");
  Rcpp::NumericMatrix x(Rcpp::no_init(static_cast<int>(n), static_cast<int>(Rf_xlength(columns))));
  // (named here: R's dimnames<- would copy, and so fill, the matrix)
  x.attr("dimnames") = Rcpp::List::create(R_NilValue, columns);
  return x;
  END_RCPP
}

/** .Call("RKorvane_writeColumn", x, column, values): `values` (doubles, or
 *  integers with NA) written into column `column` (from 1) of the double
 *  matrix `x`, where it is. As RKorvane_standardiseColumns(), for a matrix
 *  korvaneMPI() made and nothing else holds: R's assignment would copy it
 *  whenever its count of references is raised, as R's closures and Rcpp's
 *  protection leave it. */
SEXP RKorvane_writeColumn(SEXP x, SEXP column, SEXP values) {
  BEGIN_RCPP
  if (TYPEOF(x) != REALSXP || !Rf_isMatrix(x)) Rcpp::stop("x must be a double matrix");
  const R_xlen_t nbRow = Rf_nrows(x);
  const int j = Rf_asInteger(column);
  if (j == NA_INTEGER || j < 1 || j > Rf_ncols(x)) Rcpp::stop("column is not a column of x");
  if (Rf_xlength(values) != nbRow) Rcpp::stop("values must have one value per row of x");
  double* const target = REAL(x) + (j - 1) * nbRow;
  if (TYPEOF(values) == REALSXP) {
    std::copy(REAL(values), REAL(values) + nbRow, target);
  } else if (TYPEOF(values) == INTSXP) {
    const int* const source = INTEGER(values);
    for (R_xlen_t i = 0; i < nbRow; ++i) {
      target[i] = source[i] == NA_INTEGER ? NA_REAL : static_cast<double>(source[i]);
    }
  } else {
    Rcpp::stop("values must be doubles or integers");
  }
  return R_NilValue;
  END_RCPP
}

/** .Call("RKorvane_sumLogRowMaximum", proba): the sum over the rows of the
 *  double matrix `proba` of the logarithm of the row's largest value (a
 *  row's MAP posterior: the classification likelihood's term of ICL), in
 *  the order and precision of R's sum(log(...)), without the row-sized
 *  temporaries R's indexing makes: at the end of korvaneMPI()'s fits those
 *  were the largest allocation beside the rows and the posteriors. */
SEXP RKorvane_sumLogRowMaximum(SEXP proba) {
  BEGIN_RCPP
  if (TYPEOF(proba) != REALSXP || !Rf_isMatrix(proba)) Rcpp::stop("proba must be a double matrix");
  const R_xlen_t nbRow = Rf_nrows(proba);
  const int nbCol = Rf_ncols(proba);
  const double* const p = REAL(proba);
  long double sum = 0.0L;
  for (R_xlen_t i = 0; i < nbRow; ++i) {
    // A row holding NaN (or no column) makes the sum NaN, as in R.
    double top = nbCol > 0 ? p[i] : NA_REAL;
    for (int k = 1; k < nbCol && !ISNAN(top); ++k) {
      const double value = p[i + k * nbRow];
      if (value > top || ISNAN(value)) top = value;
    }
    sum += std::log(top);
  }
  return Rf_ScalarReal(static_cast<double>(sum));
  END_RCPP
}

/** .Call("RKorvane_releaseFreedMemory"): the blocks R has freed given back
 *  to the system (releaseFreedMemory()), after a collection of R's garbage;
 *  korvaneMPI() calls it between the steps that free data-sized blocks. */
SEXP RKorvane_releaseFreedMemory() {
  releaseFreedMemory();
  return R_NilValue;
}

/** .Call("RKorvane_subsampleSize", nbCluster): SmallEMInit::subsampleSize. */
SEXP RKorvane_subsampleSize(SEXP nbCluster) {
  BEGIN_RCPP
  const int K = korv::readInt(nbCluster, "nbCluster");
  if (K == NA_INTEGER || K < 1) Rcpp::stop("nbCluster must be at least 1");
  return Rcpp::wrap(korv::SmallEMInit::subsampleSize(K));
  END_RCPP
}

/** INTERNAL, for the package's tests only: not part of the package's
 *  interface and not called by any R function.
 *  .Call("RKorvane_readDataInternal", rList, ids) runs the data reader of the
 *  clustering routine alone (with its checks, without printing) and returns
 *  what it read, which is otherwise visible only to the C++ code:
 *  list(nbSample, nbVariable, modelNames (named by id), positions (0-based,
 *  named by id), dataSets (named by id, see augmentedDataToR)). `dataSets`
 *  holds the data sets named in the character vector `ids`, fetched the way
 *  an ingredient fetches its data, or all of them when `ids` is NULL (a text
 *  data set cannot be fetched as real values, so a caller may leave it out). */
SEXP RKorvane_readDataInternal(SEXP rList, SEXP ids) {
  BEGIN_RCPP
  Rcpp::List list = korv::readList(rList, "the list of variables");
  korv::DataHandlerR handler;
  korv::readDataSets(handler, list);

  const ORB::IDataHandler::ModelNames& names = handler.modelNames();
  Rcpp::CharacterVector modelNames(names.size());
  Rcpp::CharacterVector readIds(names.size());
  Rcpp::List positions(names.size());
  int k = 0;
  for (auto it = names.begin(); it != names.end(); ++it, ++k) {
    readIds[k] = it->first;
    modelNames[k] = it->second;
    positions[k] = Rcpp::wrap(handler.dataMap().at(it->first));
  }
  modelNames.names() = readIds;
  positions.names() = readIds;

  Rcpp::CharacterVector fetchIds = Rf_isNull(ids) ? readIds : Rcpp::CharacterVector(ids);
  const std::vector<std::string> fetched = Rcpp::as<std::vector<std::string> >(fetchIds);
  Rcpp::List dataSets(fetched.size());
  for (std::size_t j = 0; j < fetched.size(); ++j) {
    korv::AugmentedData<ORB::Array2D<double> > data;
    int nbVariable = 0;
    korv::runWithToolkitErrors([&] { handler.getData(fetched[j], data, nbVariable); });
    dataSets[j] = augmentedDataToR(data, nbVariable);
  }
  dataSets.names() = fetchIds;
  return Rcpp::List::create(
      Rcpp::Named("nbSample") = handler.nbSample(),
      Rcpp::Named("nbVariable") = handler.nbVariable(), Rcpp::Named("modelNames") = modelNames,
      Rcpp::Named("positions") = positions, Rcpp::Named("dataSets") = dataSets);
  END_RCPP
}

/** Diagnostic: prints "pause" and waits two seconds. */
SEXP myPause() {
  BEGIN_RCPP
  Rcpp::Rcout << "pause\n";
  std::this_thread::sleep_for(std::chrono::microseconds(2000000));
  return R_NilValue;
  END_RCPP
}

/** Diagnostic: prints "top: 0". */
SEXP top() {
  BEGIN_RCPP
  Rcpp::Rcout << "top: " << 0 << std::endl;
  return R_NilValue;
  END_RCPP
}

}  // extern "C"
