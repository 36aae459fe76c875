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
#' @param verbose `TRUE` to have the routine print the data sets it read
#'   and, after the estimation, the estimated parameters (the print-out of
#'   [korvaneClusterCall()]); by default nothing is printed.
#' @return A [KorvaneModel-class] object whose `results` slot holds the
#'   log-likelihood, the proportions, the partition, the posterior
#'   probabilities, the estimated parameters, the seed used and the status
#'   of the run. A run whose initialisation or SEM runs failed ends with a
#'   warning saying what failed; its results are those the estimation left.
#'
#' When the strategy has no seed, one is drawn from R's random stream, so
#' [set.seed()] before the call makes it reproducible.
#' @examples
#' vars <- lapply(names(iris)[1:4], function(name)
#'   korvaneVariable(iris[[name]], id = "iris", model = "Gaussian_sjk"))
#' set.seed(1)
#' fit <- korvaneCluster(vars, nbCluster = 3L)
#' fit
#' fit@results@parameters$iris$mean
#' table(fit@results@partition, iris$Species)
#' @export
korvaneCluster <- function(variables, nbCluster, strategy = korvaneStrategy(), verbose = FALSE) {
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
  if (!is.logical(verbose) || length(verbose) != 1L || is.na(verbose)) {
    stop("'verbose' must be TRUE or FALSE", call. = FALSE)
  }
  if (is.na(strategy@seed)) strategy@seed <- drawSeed()
  strategy@threads <- callThreads(strategy@threads)
  clusterCall(variables, korvaneModel(strategy = strategy), nbCluster,
              if (verbose) "RKorvane_korvaneCluster" else "RKorvane_korvaneClusterQuiet")
}

# One seed for the native generators, drawn from R's random stream.
drawSeed <- function() sample.int(.Machine$integer.max, 1L)
