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
#' @return A [KorvaneStrategy-class] object.
#' @examples
#' korvaneStrategy(nbIter = 100L)
#' @export
korvaneStrategy <- function(initMethod = "randomClassInit", nbIter = 200L,
                            nbBurnInIter = 100L, nbTrialInInit = 5L) {
  new("KorvaneStrategy", initMethod = initMethod,
      nbIter = asCount(nbIter, "nbIter"),
      nbBurnInIter = asCount(nbBurnInIter, "nbBurnInIter"),
      nbTrialInInit = asCount(nbTrialInInit, "nbTrialInInit"))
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
  for (slot in c("nbIter", "nbBurnInIter", "nbTrialInInit")) {
    value <- methods::slot(object, slot)
    if (length(value) != 1L || is.na(value) || value < 0L) {
      problems <- c(problems, sprintf("slot '%s' must be one integer >= 0", slot))
    }
  }
  if (length(problems) == 0L) TRUE else problems
})

setMethod("show", "KorvaneStrategy", function(object) {
  cat("SEM strategy: initialisation '", object@initMethod, "' (",
      object@nbTrialInInit, " tries), burn-in ", object@nbBurnInIter,
      " iterations, long run ", object@nbIter, " iterations\n", sep = "")
  invisible(object)
})
