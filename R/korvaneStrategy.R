#' Create an estimation strategy
#'
#' The stochastic EM (SEM) strategy runs an initialisation (up to
#' `nbTrialInInit` random starts), a burn-in of `nbBurnInIter` SEM iterations
#' and a long run of `nbIter` SEM iterations.
#'
#' @param initMethod `"randomClassInit"` (a random partition, the default),
#'   `"randomInit"` (random parameters) or `"randomFuzzyInit"` (random
#'   posterior probabilities).
#' @param nbIter Number of iterations of the long run.
#' @param nbBurnInIter Number of iterations of the burn-in.
#' @param nbTrialInInit Number of tries of the initialisation.
#' @param seed `NULL` (the default) or one whole number: the seed of the
#'   run's random generators. With `NULL`, [korvaneCluster()] draws one from
#'   R's random stream, so [set.seed()] makes a clustering reproducible; the
#'   seed used is kept in the results.
#' @param nbEMIter Maximal number of EM iterations run after the long SEM run,
#'   from its last parameters (stopping when the log-likelihood changes by
#'   less than 1e-10 of its size). The SEM run ends on a random draw near the
#'   maximum of the likelihood; EM climbs to it. 0 runs none.
#' @param missing What to do with missing values (`NA`) in the data:
#'   `"error"` (the default) refuses them with an error naming the variable
#'   and the row; `"sample"` clusters the data sets that hold them with
#'   models that fill each missing cell with its column's mean at the start,
#'   then draw it from the current mixture at every SEM iteration (and
#'   replace it by its posterior expected value during the EM iterations).
#'   Their final values are returned in the results' `imputed` slot.
#' @param threads `NULL` (the default) or the number of threads every
#'   clustering runs its steps on. The result does not depend on it: the
#'   same seed gives identical results on one thread or on eight. With
#'   `NULL`, the option `RKorvane.threads` when set, otherwise half the
#'   machine's logical processors (at most 2 under `R CMD check`). More
#'   threads than processors are lowered to their number, with a message.
#' @return A [KorvaneStrategy-class] object.
#' @examples
#' korvaneStrategy(nbIter = 100L)
#' korvaneStrategy(seed = 42, nbEMIter = 100)
#' korvaneStrategy(threads = 2)
#' @export
korvaneStrategy <- function(initMethod = "randomClassInit", nbIter = 200L,
                            nbBurnInIter = 100L, nbTrialInInit = 5L,
                            seed = NULL, nbEMIter = 0L, missing = c("error", "sample"),
                            threads = NULL) {
  missing <- match.arg(missing)
  if (!is.null(seed)) {
    if (!is.numeric(seed) || length(seed) != 1L || !is.finite(seed) || seed != round(seed) ||
        abs(seed) > .Machine$integer.max) {
      stop("'seed' must be NULL or one whole number", call. = FALSE)
    }
  }
  new("KorvaneStrategy", initMethod = initMethod,
      nbIter = asCount(nbIter, "nbIter"),
      nbBurnInIter = asCount(nbBurnInIter, "nbBurnInIter"),
      nbTrialInInit = asCount(nbTrialInInit, "nbTrialInInit"),
      seed = if (is.null(seed)) NA_integer_ else as.integer(seed),
      nbEMIter = asCount(nbEMIter, "nbEMIter"), missing = missing,
      threads = if (is.null(threads)) NA_integer_ else asCount(threads, "threads", min = 1L))
}

# A whole number >= `min` given as integer or double, returned as integer.
asCount <- function(x, name, min = 0L) {
  if (!is.numeric(x) || length(x) != 1L || !is.finite(x) || x != round(x) || x < min ||
      x > .Machine$integer.max) {
    stop(sprintf("'%s' must be one whole number >= %d", name, min), call. = FALSE)
  }
  as.integer(x)
}

initMethods <- c("randomInit", "randomClassInit", "randomFuzzyInit")

setValidity("KorvaneStrategy", function(object) {
  problems <- character(0)
  if (!isSingleString(object@initMethod) || !object@initMethod %in% initMethods) {
    problems <- c(problems, paste0("slot 'initMethod' must be one of ",
                                   paste0("\"", initMethods, "\"", collapse = ", ")))
  }
  for (slot in c("nbIter", "nbBurnInIter", "nbTrialInInit", "nbEMIter")) {
    value <- methods::slot(object, slot)
    if (length(value) != 1L || is.na(value) || value < 0L) {
      problems <- c(problems, sprintf("slot '%s' must be one integer >= 0", slot))
    }
  }
  if (length(object@seed) != 1L) problems <- c(problems, "slot 'seed' must be one integer or NA")
  if (length(object@threads) != 1L || isTRUE(object@threads < 1L)) {
    problems <- c(problems, "slot 'threads' must be one integer >= 1 or NA")
  }
  if (!isSingleString(object@missing) || !object@missing %in% c("error", "sample")) {
    problems <- c(problems, "slot 'missing' must be \"error\" or \"sample\"")
  }
  if (length(problems) == 0L) TRUE else problems
})

setMethod("show", "KorvaneStrategy", function(object) {
  cat("SEM strategy: initialisation '", object@initMethod, "' (",
      object@nbTrialInInit, " tries), burn-in ", object@nbBurnInIter,
      " iterations, long run ", object@nbIter, " iterations", sep = "")
  if (isTRUE(object@nbEMIter > 0L)) cat(", then at most", object@nbEMIter, "EM iterations")
  if (!is.na(object@seed)) cat(", seed", object@seed)
  if (identical(object@missing, "sample")) cat(", missing values drawn")
  cat("\n")
  invisible(object)
})
