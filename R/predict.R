#' Cluster new rows with a fitted mixture
#'
#' The posterior probabilities of the clusters for new rows, computed from
#' the estimated proportions and parameters, and their MAP classification.
#'
#' @param object A [KorvaneFit-class] object.
#' @param newdata A data frame or numeric matrix with the columns of the
#'   data clustered (matched by name when it has them all, otherwise by
#'   position); by default the data clustered. A categorical column may only
#'   hold the levels of the data clustered. Missing cells (`NA`) are left out
#'   of the likelihood, whatever the fit's `missing` mode: a row's posterior
#'   probabilities are those of its observed cells (the proportions for a
#'   row without any).
#' @param nbCluster The number of clusters of the mixture to use, by default
#'   the one chosen.
#' @param ... Not used.
#' @return A list: `classification` (for each row, the cluster of largest
#'   posterior probability) and `proba` (one row per row of `newdata`, one
#'   column per cluster). The probabilities are computed in log space: a
#'   row too far from every cluster for any density to be a double gets the
#'   limit of its probabilities (1 for the cluster whose density decreases
#'   the slowest), a row on the point mass of one cluster (a zero standard
#'   deviation) gets 1 for it; where the parameters do not decide (two
#'   point masses at the row, two clusters tied far out) the row is `NA`,
#'   with a warning naming the rows. With categorical columns, a row with a
#'   combination of levels no cluster has (a level absent from a cluster has
#'   probability 0 there) has probability 0 in every cluster: it is `NA` too.
#' @examples
#' set.seed(1)
#' fit <- korvane(iris[, 1:4], nbCluster = 3,
#'                strategy = korvaneStrategy(nbIter = 50L, nbBurnInIter = 20L, nbEMIter = 100L))
#' new <- predict(fit, iris[c(1, 51, 101), 1:4])
#' new$classification
#' round(new$proba, 3)
#' @export
predict.KorvaneFit <- function(object, newdata = object@data, nbCluster = object@nbCluster,
                               ...) {
  results <- fitFor(object, nbCluster)
  columns <- colnames(object@data)
  # A data frame with every column clustered by name may have others (the
  # identifiers korvane() left out, say): only the columns clustered are read.
  if (is.data.frame(newdata) && all(columns %in% names(newdata))) {
    newdata <- newdata[, columns, drop = FALSE]
  }
  newdata <- codeNewLevels(newdata, object@levels, columns)
  x <- asDataMatrix(newdata, "newdata", allowMissing = TRUE, allowEmptyColumns = TRUE)
  if (all(columns %in% colnames(x))) {
    x <- x[, columns, drop = FALSE]
  } else if (ncol(x) == length(columns)) {
    colnames(x) <- columns
  } else {
    stop(sprintf("'newdata' lacks the column '%s' and does not have %d columns to match by position",
                 setdiff(columns, colnames(x))[1L], length(columns)), call. = FALSE)
  }
  checkModelData(x, object@models, "newdata", fitting = FALSE)
  checkCountData(x, object@models, "newdata", fitting = FALSE)
  checkLevelCodes(x, object@levels, "newdata")
  proba <- posteriorProbabilities(weightedLogDensities(x, results), x, results)
  list(classification = mapClassification(proba), proba = proba)
}
