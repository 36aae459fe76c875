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
  clusterCall(rList, modelObject, nbCluster, "RKorvane_korvaneCluster")
}

# The routine `routine` (the printing one or its quiet twin) on a fresh
# results object of `modelObject`.
clusterCall <- function(rList, modelObject, nbCluster, routine) {
  if (!isS4(modelObject) || !methods::.hasSlot(modelObject, "results")) {
    stop("'modelObject' must be an S4 object with a 'results' slot", call. = FALSE)
  }
  # The routine assigns the result slots in place: give it an object that
  # nothing else refers to.
  modelObject@results <- methods::new(class(modelObject@results))
  if (methods::.hasSlot(modelObject, "strategy")) checkKnownCells(rList, modelObject@strategy)
  .Call(routine, rList, modelObject, nbCluster, PACKAGE = "RKorvane")
  modelObject
}

# The cells a variable lists as partly known, used under the marginal
# likelihood for a cell whose value is NA: an interval by every model whose
# values are not levels (the Gaussian, Gamma and Poisson models), a finite
# set of values by every model (level codes for a categorical variable), as
# the model's entry of modelTable says. Anything else is refused by name
# rather than ignored.
checkKnownCells <- function(rList, strategy) {
  if (!is.list(rList)) return(invisible(NULL))
  for (e in seq_along(rList)) {
    v <- rList[[e]]
    if (!methods::is(v, "KorvaneVariable")) next
    aug <- v@augData
    where <- sprintf("element %d of the list of variables (id \"%s\")", e, v@id)
    # A missing cell is a cell whose value is NA: a listed row with a value
    # would be clustered by its value, whatever the list says.
    single <- vapply(aug$listMissing, function(r) is.numeric(r) && length(r) == 1L && !is.na(r), logical(1))
    listed <- unlist(aug$listMissing[single])
    valued <- listed[listed >= 1 & listed <= length(aug$data) & !is.na(aug$data[listed])]
    if (length(valued) > 0L) {
      stop(where, sprintf(": row %d is listed in 'listMissing' but has the value %s; a missing cell has the value NA",
                          as.integer(valued[1L]), format(aug$data[valued[1L]])), call. = FALSE)
    }
    kinds <- c(listIntervals = length(aug$listIntervals) > 0L,
               listFiniteValues = length(aug$listFiniteValues) > 0L)
    if (!any(kinds)) next
    if (!identical(strategy@missing, "marginal")) {
      stop(where, sprintf(": partly known cells ('%s') are used only under the marginal ",
                          names(kinds)[kinds][1L]),
           "likelihood: korvaneStrategy(missing = \"marginal\")", call. = FALSE)
    }
    model <- canonicalModel(v@model)
    if (is.na(model)) next  # the routine refuses an unknown model by name
    entry <- modelTable[[model]]
    data <- aug$data
    valued <- function(row, what) {
      if (row >= 1 && row <= length(data) && !is.na(data[row])) {
        stop(where, sprintf(": row %d has the value %s and %s; a partly known cell has the value NA",
                            as.integer(row), format(data[row]), what), call. = FALSE)
      }
    }
    if (isTRUE(entry$jointCells)) {
      stop(where, sprintf(": the model %s takes no partly known cells ('%s'); give them as NA", model,
                          names(kinds)[kinds][1L]), call. = FALSE)
    }
    if (kinds[["listIntervals"]] && identical(entry$values, "levels")) {
      stop(where, sprintf(": the model %s takes no interval cells (its levels have no order); ", model),
           "give the levels a cell may take in 'listFiniteValues'", call. = FALSE)
    }
    for (cell in aug$listIntervals) {
      row <- cell$pos
      bounds <- cell$listvals
      if (length(bounds) != 2L || anyNA(bounds) || bounds[1L] > bounds[2L]) {
        stop(where, sprintf(": the interval of row %s must be c(lower, upper) with lower <= upper",
                            format(row)), call. = FALSE)
      }
      valued(row, "an interval")
      if (bounds[1L] == bounds[2L] && !identical(entry$values, "counts")) {
        stop(where, sprintf(": the interval of row %d is the single value %s, which has probability 0; give the value itself in 'data'",
                            as.integer(row), format(bounds[1L])), call. = FALSE)
      }
      if (entry$positive && !(bounds[2L] > 0)) {
        stop(where, sprintf(": the interval of row %d ends at %s; the model %s has values > 0 only",
                            as.integer(row), format(bounds[2L]), model), call. = FALSE)
      }
      if (identical(entry$values, "counts") && ceiling(max(bounds[1L], 0)) > floor(bounds[2L])) {
        stop(where, sprintf(": the interval of row %d holds no count (a whole number >= 0)",
                            as.integer(row)), call. = FALSE)
      }
    }
    nbLevel <- length(aug$levels)
    for (cell in aug$listFiniteValues) {
      row <- cell$pos
      values <- cell$listvals
      valued(row, "a set of values")
      bad <- !cellValuesOk(entry, values, nbLevel)
      if (any(bad)) {
        stop(where, sprintf(": the values of row %d must be %s, not %s", as.integer(row),
                            cellValuesText(entry, nbLevel), format(values[bad][1L])), call. = FALSE)
      }
      # The table has the levels the column takes; one never seen there has
      # probability 0 in every cluster, and a set of such levels none at all.
      if (identical(entry$values, "levels") && !any(values %in% data)) {
        stop(where, sprintf(": none of the levels of row %d is taken by any row of the data",
                            as.integer(row)), call. = FALSE)
      }
    }
  }
  invisible(NULL)
}
