#' Create a variable to cluster
#'
#' @param data A vector of values, one per sample.
#' @param id The name of the data set the variable belongs to; variables with
#'   the same `id` are modelled together.
#' @param model The model of the data set: `"Gaussian_sjk"` (real data, a
#'   mean and a standard deviation per variable and cluster), `"Gaussian_s"`
#'   (one standard deviation for all variables and clusters),
#'   `"Gamma_ajk_bjk"` (positive data, a shape and a scale per variable and
#'   cluster) or `"Gamma_ajk_bj"` (a shape per variable and cluster, a scale
#'   per variable shared by the clusters).
#' @param type The R type of the values; by default taken from `data`.
#' @param listMissing The rows whose value is missing; by default the
#'   positions of the `NA`s of `data`.
#' @param listFiniteValues A list of `list(pos = row, listvals = values)`:
#'   rows whose value is known to be one of `listvals`.
#' @param listIntervals A list of `list(pos = row, listvals = c(lower, upper))`:
#'   rows whose value is known to lie in an interval.
#' @return A [KorvaneVariable-class] object.
#' @examples
#' v <- korvaneVariable(iris$Sepal.Length, id = "sepal", model = "Gaussian_sjk")
#' v
#' @export
korvaneVariable <- function(data, id, model = "Gaussian_sjk", type = NULL,
                            listMissing = as.list(which(is.na(data))),
                            listFiniteValues = list(), listIntervals = list()) {
  if (!is.atomic(data) || is.null(data)) {
    stop("'data' must be an atomic vector, not ", class(data)[1L])
  }
  if (is.factor(data)) {
    # Its integer codes would be clustered as if they were measurements.
    stop("'data' is a factor: give the values as numbers, e.g. ",
         "as.numeric(as.character(x)), or the codes with as.integer(x)", call. = FALSE)
  }
  if (is.null(type)) {
    type <- if (is.character(data)) "character"
            else if (is.integer(data)) "integer" else "double"
  }
  new("KorvaneVariable", type = type, model = model, id = id,
      augData = list(data = data, listMissing = listMissing,
                     listFiniteValues = listFiniteValues,
                     listIntervals = listIntervals))
}

isSingleString <- function(x) is.character(x) && length(x) == 1L && !is.na(x)

setValidity("KorvaneVariable", function(object) {
  problems <- character(0)
  for (slot in c("type", "model", "id")) {
    if (!isSingleString(methods::slot(object, slot))) {
      problems <- c(problems, sprintf("slot '%s' must be one string", slot))
    }
  }
  if (isSingleString(object@type) &&
      !object@type %in% c("double", "integer", "character")) {
    problems <- c(problems, sprintf(
      "slot 'type' must be \"double\", \"integer\" or \"character\", not \"%s\"",
      object@type))
  }
  if (isSingleString(object@model) && !toupper(object@model) %in% toupper(modelNames)) {
    problems <- c(problems, sprintf("slot 'model' must be %s, not \"%s\"",
                                    paste0("\"", modelNames, "\"", collapse = " or "),
                                    object@model))
  }
  needed <- c("data", "listMissing", "listFiniteValues", "listIntervals")
  absent <- setdiff(needed, names(object@augData))
  if (length(absent) > 0L) {
    problems <- c(problems, paste0("slot 'augData' lacks the entries ",
                                   paste0("'", absent, "'", collapse = ", ")))
    return(problems)
  }
  aug <- object@augData
  if (!is.atomic(aug$data)) problems <- c(problems, "'data' must be an atomic vector")
  if (!is.list(aug$listMissing) || !all(vapply(aug$listMissing, isRow, logical(1)))) {
    problems <- c(problems, "'listMissing' must be a list of single row numbers")
  }
  problems <- c(problems, checkKnownValues(aug$listFiniteValues, "listFiniteValues", 1L),
                checkKnownValues(aug$listIntervals, "listIntervals", 2L))
  if (length(problems) == 0L) TRUE else problems
})

isRow <- function(x) {
  is.numeric(x) && length(x) == 1L && is.finite(x) && x == round(x)
}

# A list of list(pos = row, listvals = values) with at least `minValues` values.
checkKnownValues <- function(entries, name, minValues) {
  if (!is.list(entries)) return(sprintf("'%s' must be a list", name))
  for (k in seq_along(entries)) {
    entry <- entries[[k]]
    if (!is.list(entry) || !isRow(entry$pos) || !is.numeric(entry$listvals) ||
        length(entry$listvals) < minValues) {
      return(sprintf(
        "element %d of '%s' must be list(pos = <row>, listvals = <at least %d number%s>)",
        k, name, minValues, if (minValues > 1L) "s" else ""))
    }
  }
  character(0)
}

setMethod("show", "KorvaneVariable", function(object) {
  cat("Variable of data set '", object@id, "' (model ", object@model, ", type ",
      object@type, ")\n", sep = "")
  cat("  values: ", length(object@augData$data), ", missing: ",
      length(object@augData$listMissing), "\n", sep = "")
  invisible(object)
})
