#' Create a mixture model object
#'
#' The object the native routine reads its strategy from and writes its
#' results into.
#'
#' @param strategy A [KorvaneStrategy-class] object.
#' @param results A [KorvaneResults-class] object, empty by default.
#' @return A [KorvaneModel-class] object.
#' @examples
#' korvaneModel()
#' @export
korvaneModel <- function(strategy = korvaneStrategy(),
                         results = korvaneResults()) {
  new("KorvaneModel", strategy = strategy, results = results)
}

#' Create an empty results object
#'
#' @return A [KorvaneResults-class] object with no clustering in it.
#' @examples
#' korvaneResults()
#' @export
korvaneResults <- function() new("KorvaneResults")

setValidity("KorvaneResults", function(object) {
  if (length(object@nbCluster) != 1L || is.na(object@nbCluster) || object@nbCluster < 0L) {
    return("slot 'nbCluster' must be one integer >= 0")
  }
  K <- object@nbCluster
  if (K == 0L) return(TRUE)  # no clustering yet
  problems <- character(0)
  if (length(object@proportions) != K) {
    problems <- c(problems, "slot 'proportions' must have nbCluster values")
  }
  if (ncol(object@proba) != K || nrow(object@proba) != length(object@partition)) {
    problems <- c(problems,
                  "slot 'proba' must have one row per sample and nbCluster columns")
  }
  if (length(problems) == 0L) TRUE else problems
})

setMethod("show", "KorvaneResults", function(object) {
  if (!isTRUE(object@nbCluster > 0L)) {
    cat("No clustering yet\n")
    return(invisible(object))
  }
  cat("Clustering in ", object@nbCluster, " clusters of ",
      length(object@partition), " samples\n", sep = "")
  cat("  log-likelihood: ", format(object@lnlikelihood), "\n", sep = "")
  # At most the first 20 clusters: a results object edited by hand may claim
  # any number of them.
  shown <- seq_len(min(object@nbCluster, 20L))
  more <- if (object@nbCluster > 20L) " ..." else ""
  cat("  proportions:   ", format(object@proportions[shown], digits = 4), more, "\n")
  # Only labels that are shown are converted: a label edited by hand may be
  # beyond R's integers, and as.integer() would warn.
  sizes <- tabulate(as.integer(object@partition[object@partition %in% shown]),
                    nbins = length(shown))
  cat("  cluster sizes: ", sizes, more, "\n")
  if (length(object@status) == 1L && !identical(object@status, "ok")) {
    cat("  status:         ", object@status, "\n", sep = "")
  }
  invisible(object)
})

setValidity("KorvaneModel", function(object) {
  problems <- character(0)
  for (slot in c("strategy", "results")) {
    check <- tryCatch(methods::validObject(methods::slot(object, slot)),
                      error = conditionMessage)
    if (is.character(check)) {
      problems <- c(problems, sprintf("slot '%s': %s", slot, check))
    }
  }
  if (length(problems) == 0L) TRUE else problems
})

setMethod("show", "KorvaneModel", function(object) {
  show(object@strategy)
  show(object@results)
  invisible(object)
})
