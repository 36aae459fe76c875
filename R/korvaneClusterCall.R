#' Run the native clustering routine
#'
#' The low-level interface to the compiled library: one call of the routine
#' `RKorvane_korvaneCluster` with the list of variables, a model object and
#' the number of clusters. The routine writes its results into the `results`
#' slot of the model object it is given; this function hands it a fresh
#' results object, so the caller's objects are never modified, and returns
#' the model object with its results.
#'
#' The routine prints the data sets it has read and, after the estimation,
#' the estimated parameters.
#'
#' @param rList A list of [KorvaneVariable-class] objects.
#' @param modelObject A [KorvaneModel-class] object (or any S4 object with
#'   `strategy` and `results` slots of the same form).
#' @param nbCluster The number of clusters, one whole number >= 1.
#' @return `modelObject` with its `results` slot filled.
#' @seealso [korvaneCluster()] for the everyday interface.
#' @examples
#' m <- korvaneModel()
#' res <- try(korvaneClusterCall(list(), m, 0L), silent = TRUE)
#' cat(res)
#' @export
korvaneClusterCall <- function(rList, modelObject, nbCluster) {
  if (!isS4(modelObject) || !methods::.hasSlot(modelObject, "results")) {
    stop("'modelObject' must be an S4 object with a 'results' slot", call. = FALSE)
  }
  # The routine assigns the result slots in place: give it an object that
  # nothing else refers to.
  modelObject@results <- methods::new(class(modelObject@results))
  if (methods::.hasSlot(modelObject, "strategy")) checkKnownCells(rList, modelObject@strategy)
  .Call("RKorvane_korvaneCluster", rList, modelObject, nbCluster,
        PACKAGE = "RKorvane")
  modelObject
}

# The cells a variable lists as partly known: an interval cell is used under
# the marginal likelihood by the Gaussian and Gamma models, for a cell whose
# value is NA; anything else is refused by name rather than ignored.
checkKnownCells <- function(rList, strategy) {
  if (!is.list(rList)) return(invisible(NULL))
  for (e in seq_along(rList)) {
    v <- rList[[e]]
    if (!methods::is(v, "KorvaneVariable")) next
    aug <- v@augData
    where <- sprintf("element %d of the list of variables (id \"%s\")", e, v@id)
    if (length(aug$listFiniteValues) > 0L) {
      stop(where, ": 'listFiniteValues' lists cells known to be one of a few values, which no ",
           "model of this package uses; give such a cell as NA (missing) or as an interval ",
           "('listIntervals')", call. = FALSE)
    }
    # A missing cell is a cell whose value is NA: a listed row with a value
    # would be clustered by its value, whatever the list says.
    single <- vapply(aug$listMissing, function(r) is.numeric(r) && length(r) == 1L && !is.na(r), logical(1))
    listed <- unlist(aug$listMissing[single])
    valued <- listed[listed >= 1 & listed <= length(aug$data) & !is.na(aug$data[listed])]
    if (length(valued) > 0L) {
      stop(where, sprintf(": row %d is listed in 'listMissing' but has the value %s; a missing cell has the value NA",
                          as.integer(valued[1L]), format(aug$data[valued[1L]])), call. = FALSE)
    }
    if (length(aug$listIntervals) == 0L) next
    if (!identical(strategy@missing, "marginal")) {
      stop(where, ": interval cells ('listIntervals') are used only under the marginal ",
           "likelihood: korvaneStrategy(missing = \"marginal\")", call. = FALSE)
    }
    model <- canonicalModel(v@model)
    if (is.na(model) || !model %in% c("Gaussian_sjk", "Gaussian_s", "Gamma_ajk_bjk", "Gamma_ajk_bj")) {
      stop(where, ": the model ", v@model, " takes no interval cells (the Gaussian and Gamma ",
           "models do)", call. = FALSE)
    }
    data <- aug$data
    for (cell in aug$listIntervals) {
      row <- cell$pos
      bounds <- cell$listvals
      if (length(bounds) != 2L || anyNA(bounds) || bounds[1L] > bounds[2L]) {
        stop(where, sprintf(": the interval of row %s must be c(lower, upper) with lower <= upper",
                            format(row)), call. = FALSE)
      }
      if (row >= 1 && row <= length(data) && !is.na(data[row])) {
        stop(where, sprintf(": row %d has the value %s and an interval; a cell known only to lie in an interval has the value NA",
                            as.integer(row), format(data[row])), call. = FALSE)
      }
      if (model %in% c("Gamma_ajk_bjk", "Gamma_ajk_bj") && !(bounds[2L] > 0)) {
        stop(where, sprintf(": the interval of row %d ends at %s; the model %s has values > 0 only",
                            as.integer(row), format(bounds[2L]), model), call. = FALSE)
      }
    }
  }
  invisible(NULL)
}
