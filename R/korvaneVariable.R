#' Create a variable to cluster
#'
#' @param data A vector of values, one per sample.
#' @param id The name of the data set the variable belongs to; variables with
#'   the same `id` are modelled together.
#' @param model The model of the data set: `"Gaussian_sjk"` (real data) or
#'   `"Gamma_ajk_bjk"` (positive data).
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
  needed <- c("data", "listMissing", "listFiniteValues", "listIntervals")
  absent <- setdiff(needed, names(object@augData))
  if (length(absent) > 0L) {
    problems <- c(problems, paste0("slot 'augData' lacks the entries ",
                                   paste0("'", absent, "'", collapse = ", ")))
  }
  if (length(problems) == 0L) TRUE else problems
})

setMethod("show", "KorvaneVariable", function(object) {
  cat("Variable of data set '", object@id, "' (model ", object@model, ", type ",
      object@type, ")\n", sep = "")
  cat("  values: ", length(object@augData$data), ", missing: ",
      length(object@augData$listMissing), "\n", sep = "")
  invisible(object)
})
