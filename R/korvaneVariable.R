#' Create a variable to cluster
#'
#' @param data A vector of values, one per sample.
#' @param id The name of the data set the variable belongs to; variables with
#'   the same `id` are modelled together.
#' @param model The model of the data set: `"Gaussian_sjk"` (real data, a
#'   mean and a standard deviation per variable and cluster), `"Gaussian_s"`
#'   (one standard deviation for all variables and clusters),
#'   `"Categorical_pjk"` (a factor, character or logical `data`, or level
#'   codes with their `levels`: a probability per level and cluster),
#'   `"Poisson_ljk"` (counts, a
#'   rate per variable and cluster),
#'   `"Gamma_ajk_bjk"` (positive data, a shape and a scale per variable and
#'   cluster) or `"Gamma_ajk_bj"` (a shape per variable and cluster, a scale
#'   per variable shared by the clusters).
#' @param type The R type of the values; by default taken from `data`, and
#'   `"categorical"` for the model `"Categorical_pjk"`: the values are then
#'   integer level codes 1, 2, ... (`NA` for a missing level).
#' @param listFiniteValues A list of `list(pos = row, listvals = values)`:
#'   rows whose value is known only to be one of `listvals` (a value rounded
#'   to one of a few, a level known to be one of two). The row's value in
#'   `data` must be `NA`. Values: any finite numbers for a Gaussian model,
#'   numbers > 0 for a Gamma model, counts for `"Poisson_ljk"`, level names
#'   or codes for `"Categorical_pjk"`. Under
#'   `korvaneStrategy(missing = "marginal")` such a cell adds
#'   \eqn{\ln \sum_v f_k(v)}{ln sum_v f_k(v)} to its row's log-likelihood
#'   under cluster k (for a density, the sum of the densities at the values:
#'   the probability of equal small windows about them, per unit of width),
#'   and the M-step counts it as the values weighted by
#'   \eqn{f_k(v) / \sum f_k}{f_k(v) / sum f_k} (EM on the set). Other modes
#'   refuse such cells. For a categorical variable, a level that no row of
#'   `data` takes has probability 0 in every cluster (the tables have the
#'   levels the data take) and counts for nothing in a set.
#' @param listIntervals A list of `list(pos = row, listvals = c(lower, upper))`:
#'   rows whose value is known only to lie in \[lower, upper\] (`-Inf` and
#'   `Inf` allowed; `0` or `-Inf` as lower bound for a Gamma model), a
#'   censored value. The row's value in `data` must be `NA`. Under
#'   `korvaneStrategy(missing = "marginal")` the Gaussian, Gamma and Poisson
#'   models use the cell's probability under each cluster and its truncated
#'   moments (for `"Poisson_ljk"`, the counts in \[lower, upper\]); the
#'   categorical model (whose levels have no order) and the other modes
#'   refuse such cells.
#' @param listMissing The rows whose value is missing; by default the
#'   positions of the `NA`s of `data`. A missing cell is a cell whose value is
#'   `NA`: it is left out of the likelihood (`missing = "marginal"`), drawn
#'   (`"sample"`) or refused (`"error"`).
#' @param levels For a categorical variable (type `"categorical"`), the names
#'   of its levels: `data` holds the codes 1, 2, ... of these levels. By
#'   default the levels of a factor `data`.
#' @return A [KorvaneVariable-class] object.
#' @examples
#' v <- korvaneVariable(iris$Sepal.Length, id = "sepal", model = "Gaussian_sjk")
#' v
#' species <- korvaneVariable(iris$Species, id = "species", model = "Categorical_pjk")
#' species
#' # A value below the detection limit 0.2: NA with its interval.
#' width <- replace(iris$Petal.Width, iris$Petal.Width < 0.2, NA)
#' censored <- korvaneVariable(width, id = "petal", model = "Gamma_ajk_bjk",
#'   listIntervals = lapply(which(is.na(width)), function(i) list(pos = i, listvals = c(0, 0.2))))
#' @export
korvaneVariable <- function(data, id, model = "Gaussian_sjk", type = NULL, listMissing = as.list(which(is.na(data))),
                            listFiniteValues = list(), listIntervals = list(), levels = NULL) {
  if (!is.atomic(data) || is.null(data)) {
    stop("'data' must be an atomic vector, not ", class(data)[1L])
  }
  categorical <- isSingleString(model) && identical(canonicalModel(model), "Categorical_pjk")
  if (is.factor(data) && !categorical) {
    # Its integer codes would be clustered as if they were measurements.
    stop("'data' is a factor: give the values as numbers, e.g. ",
         "as.numeric(as.character(x)), or the codes with as.integer(x), ",
         "or cluster it with model = \"Categorical_pjk\"", call. = FALSE)
  }
  if (categorical && (is.factor(data) || is.character(data) || is.logical(data))) {
    f <- if (is.factor(data)) data else factor(data)
    if (is.null(levels)) levels <- levels(f)
    data <- match(as.character(f), levels)
    if (is.null(type)) type <- "categorical"
  }
  if (is.null(type)) {
    type <- if (categorical) "categorical"
            else if (is.character(data)) "character"
            else if (is.integer(data)) "integer" else "double"
  }
  augData <- list(data = data, listMissing = listMissing, listFiniteValues = listFiniteValues,
                  listIntervals = listIntervals)
  if (identical(type, "categorical")) {
    if (is.null(levels)) {
      codes <- data[!is.na(data)]
      levels <- as.character(seq_len(if (length(codes) > 0L && is.numeric(codes)) max(codes) else 0L))
    }
    augData$levels <- levels
    augData$listFiniteValues <- levelCodes(listFiniteValues, levels)
  }
  new("KorvaneVariable", type = type, model = model, id = id, augData = augData)
}

# The sets of levels of a categorical variable's partly known cells as level
# codes: names (character or factor values) matched to `levels`.
levelCodes <- function(entries, levels) {
  if (!is.list(entries)) return(entries)
  lapply(entries, function(entry) {
    if (!is.list(entry) || !(is.character(entry$listvals) || is.factor(entry$listvals))) return(entry)
    codes <- match(as.character(entry$listvals), levels)
    if (anyNA(codes)) {
      stop(sprintf("'listFiniteValues': the level \"%s\" of row %s is not one of the levels of 'data'",
                   as.character(entry$listvals)[is.na(codes)][1L], format(entry$pos)), call. = FALSE)
    }
    entry$listvals <- codes
    entry
  })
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
      !object@type %in% c("double", "integer", "character", "categorical")) {
    problems <- c(problems, sprintf(
      "slot 'type' must be \"double\", \"integer\", \"character\" or \"categorical\", not \"%s\"",
      object@type))
  }
  if (identical(object@type, "categorical")) {
    codes <- object@augData$data
    levels <- object@augData$levels
    known <- codes[!is.na(codes)]
    if (!is.numeric(codes) || any(known < 1 | known != round(known))) {
      problems <- c(problems, "a categorical 'data' must hold level codes 1, 2, ... (or NA)")
    } else if (!is.character(levels) || length(levels) < max(c(0, known))) {
      problems <- c(problems, sprintf(
        "'levels' must name the %s levels the codes of a categorical 'data' use",
        format(max(c(0, known)))))
    }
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
