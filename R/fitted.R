#' Posterior probabilities of the rows clustered
#'
#' The probabilities of membership of every row of the data clustered, as
#' `fitted()` gives them for other mixture fits: one row per row of the data,
#' one column per cluster.
#'
#' @param object A [KorvaneFit-class] object.
#' @param nbCluster The number of clusters of the mixture, by default the one
#'   chosen.
#' @param ... Not used.
#' @return An n x K matrix whose rows sum to 1, with columns named
#'   `"cluster 1"`, `"cluster 2"`, ... and the row names of the data.
#' @seealso [predict.KorvaneFit()] for new rows.
#' @examples
#' set.seed(1)
#' fit <- korvane(faithful, nbCluster = 2)
#' head(fitted(fit))
#' @export
fitted.KorvaneFit <- function(object, nbCluster = object@nbCluster, ...) {
  proba <- membershipsOf(object, fitFor(object, nbCluster))
  dimnames(proba) <- list(rownames(object@data), clusterNames(ncol(proba)))
  proba
}
