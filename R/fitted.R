#' Posterior probabilities of the rows clustered
#'
#' The probabilities of membership of every row of the data clustered, as
#' `fitted()` gives them for other mixture fits: one row per row of the data,
#' one column per cluster. For a K whose probabilities the fit did not keep
#' (`keep = "chosen"` in [korvane()]), they are those of the routine's
#' E-step at that K's estimate, on the scale the columns were fitted on:
#' the interval cells count by their probability and, under
#' `missing = "sample"`, the drawn cells by the values they ended with,
#' as in the clustering, so that they equal what `keep = "all"` keeps.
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
