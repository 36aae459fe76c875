#' Cluster mixed data with a finite mixture model
#'
#' Clusters the samples described by a list of variables. Variables sharing
#' an `id` form a data set that is modelled with the data set's model; the
#' data sets are independent given the cluster.
#'
#' @param variables A list of [KorvaneVariable-class] objects, all with the
#'   same number of values.
#' @param nbCluster The number of clusters K, one whole number >= 1.
#' @param strategy A [KorvaneStrategy-class] object.
#' @return A [KorvaneModel-class] object whose `results` slot holds the
#'   log-likelihood, the proportions, the partition and the posterior
#'   probabilities.
#' @examples
#' vars <- lapply(names(iris)[1:4], function(name)
#'   korvaneVariable(iris[[name]], id = "iris", model = "Gaussian_sjk"))
#' \dontrun{
#' fit <- korvaneCluster(vars, nbCluster = 3L)
#' table(fit@results@partition, iris$Species)
#' }
#' @export
korvaneCluster <- function(variables, nbCluster, strategy = korvaneStrategy()) {
  if (!is.list(variables) || length(variables) == 0L) {
    stop("'variables' must be a non-empty list of KorvaneVariable objects",
         call. = FALSE)
  }
  notVariable <- which(!vapply(variables, methods::is, logical(1), "KorvaneVariable"))
  if (length(notVariable) > 0L) {
    stop(sprintf("element %d of 'variables' is not a KorvaneVariable object",
                 notVariable[1L]), call. = FALSE)
  }
  for (variable in variables) methods::validObject(variable)
  nbCluster <- asCount(nbCluster, "nbCluster", min = 1L)
  if (!methods::is(strategy, "KorvaneStrategy")) {
    stop("'strategy' must be a KorvaneStrategy object", call. = FALSE)
  }
  methods::validObject(strategy)
  korvaneClusterCall(variables, korvaneModel(strategy = strategy), nbCluster)
}
