#' Cluster new rows with a fitted mixture
#'
#' The posterior probabilities of the clusters for new rows, computed from
#' the estimated proportions and parameters, and their MAP classification.
#'
#' @param object A [KorvaneFit-class] object.
#' @param newdata A data frame or numeric matrix with the columns of the
#'   data clustered (matched by name when it has them all, otherwise by
#'   position); by default the data clustered, whose probabilities are then
#'   those of [fitted()] (the interval cells and the cells drawn under
#'   `missing = "sample"` counted as in the clustering). A categorical
#'   column may only hold the levels of the data clustered. Missing cells
#'   (`NA`) of `newdata` are left out of the likelihood, whatever the fit's
#'   `missing` mode: a row's posterior probabilities are those of its
#'   observed cells (the proportions for a row without any). The rows are
#'   evaluated on the scale the clusters were fitted on (the columns
#'   standardised as in [korvane()]), so that the data clustered, given
#'   as `newdata`, get the probabilities of [fitted()] to rounding, also
#'   when they are shifted by 1e15 or scaled by 1e-300.
#' @param nbCluster The number of clusters of the mixture to use, by default
#'   the one chosen.
#' @param type What to return: `"list"` (the default) both, as a list;
#'   `"class"` the classification alone; `"proba"` the probabilities alone.
#'   Unique prefixes are accepted, case ignored; another value is an error.
#' @param ... Not used.
#' @return With `type = "list"`, a list: `classification` (for each row, the
#'   cluster of largest posterior probability) and `proba` (one row per row
#'   of `newdata`, one column per cluster, the columns named `"cluster 1"`,
#'   `"cluster 2"`, ...). The row names of `newdata` (unless they are the
#'   automatic 1, 2, ...) name the rows of `proba` and the elements of
#'   `classification`. The probabilities are computed in log space: a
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
                               type = c("list", "class", "proba"), ...) {
  type <- matchChoice(type, c("list", "class", "proba"), "type")
  results <- fitFor(object, nbCluster)
  rowNames <- userRowNames(newdata)
  # The data clustered: the routine's own memberships, as fitted() gives.
  proba <- if (missing(newdata)) {
    membershipsOf(object, results)
  } else {
    newProbabilities(object, newdata, results)
  }
  dimnames(proba) <- list(rowNames, clusterNames(ncol(proba)))
  classification <- stats::setNames(mapClassification(proba), rowNames)
  switch(type,
         list = list(classification = classification, proba = proba),
         class = classification,
         proba = proba)
}

# The posterior probabilities of the rows of `newdata` under the estimate
# `results` of `object`, evaluated on the scale the clusters were fitted on.
newProbabilities <- function(object, newdata, results) {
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
  estimate <- frameEstimate(object, results)
  if (!is.null(estimate)) {
    # The rows where the routine evaluated the data, with its parameters.
    x <- standardisedColumns(x, fitFrame(object)$standard)
    results <- onRoutineScale(results, estimate)
  }
  posteriorProbabilities(weightedLogDensities(x, results), x, results)
}
