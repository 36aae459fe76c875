#' Estimated parameters
#'
#' @param object A [KorvaneFit-class] object.
#' @param nbCluster The number of clusters whose parameters are returned, by
#'   default the one chosen.
#' @param ... Not used.
#' @return A list: `proportions`, then one element per data set (named by
#'   its id, which is its model's name) holding its parameter matrices
#'   (`mean` and `sigma`, the standard deviation, for `"Gaussian_sjk"`;
#'   `shape` and `scale` for `"Gamma_ajk_bjk"`; `lambda`, the rate, for
#'   `"Poisson_ljk"`), with one row per cluster and one column per variable.
#'   For `"Gaussian_Ck"` and `"Gaussian_C"`, `mean` is such a matrix and
#'   `cov` a list of the clusters' covariance matrices, each named by column
#'   on both sides (`"Gaussian_C"`: the same matrix for every cluster).
#'   For `"Categorical_pjk"` the element `proba` holds one matrix per
#'   variable, with one row per cluster and one column per level: the
#'   probability of each level in each cluster.
#'
#'   For a fit of `korvane(select = TRUE)` the data sets hold their relevant
#'   columns only; `irrelevant` holds the data sets of the others, each with
#'   one row, the law of all the clusters; `discrimination` holds every
#'   column's discriminative power (the increase of the BIC when it is made
#'   irrelevant), largest first.
#' @examples
#' set.seed(1)
#' fit <- korvane(faithful, nbCluster = 2,
#'                strategy = korvaneStrategy(nbIter = 50L, nbBurnInIter = 20L, nbEMIter = 100L))
#' coef(fit)
#' @export
coef.KorvaneFit <- function(object, nbCluster = object@nbCluster, ...) {
  results <- fitFor(object, nbCluster)
  parameters <- namedParameters(results, colnames(object@data), object@levels)
  selection <- selectionOf(object, nbCluster)
  if (!is.null(selection)) parameters <- selectedParameters(parameters, selection)
  c(list(proportions = stats::setNames(results@proportions,
                                       clusterNames(results@nbCluster))),
    parameters)
}
