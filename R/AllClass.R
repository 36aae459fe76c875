# All S4 classes of the package. The native routine reads these slots by
# name and with the R types written here, so a change of a slot's name or
# type is a change of the routine's interface.

#' A variable to cluster
#'
#' One column of data together with the data set it belongs to and the model
#' of that data set. Variables with the same `id` form one data set; each data
#' set is one independent ingredient of the mixture.
#'
#' @slot type The R type of the values: `"double"`, `"integer"` or
#'   `"character"`; or `"categorical"`: integer level codes 1, 2, ... (`NA`
#'   for a missing value), the level names in `augData$levels`.
#' @slot model The model of the variable's data set: `"Gaussian_sjk"` or
#'   `"Gaussian_s"` for real data, `"Gamma_ajk_bjk"` or `"Gamma_ajk_bj"` for
#'   positive data (see [korvaneVariable()]).
#' @slot id The name of the data set the variable belongs to.
#' @slot augData A named list: `data` (the values), `listMissing` (rows of
#'   missing values), `listFiniteValues` and `listIntervals` (rows whose value
#'   is known to be one of a finite set, or to lie in an interval).
#' @seealso [korvaneVariable()]
#' @examples
#' v <- korvaneVariable(iris$Sepal.Length, id = "sepal", model = "Gaussian_sjk")
#' v
#' v@model
#' length(v@augData$data)
#' @export
setClass("KorvaneVariable",
  slots = c(type = "character", model = "character", id = "character",
            augData = "list"),
  prototype = list(type = "double", model = "Gaussian_sjk", id = "data",
                   augData = list(data = numeric(0), listMissing = list(),
                                  listFiniteValues = list(),
                                  listIntervals = list()))
)

#' Estimation strategy
#'
#' The settings of the stochastic EM (SEM) strategy: an initialisation with
#' several tries, a burn-in run and a long run.
#'
#' @slot initMethod `"smallEMInit"` (the best of several short EM runs from
#'   rows drawn as seeds), `"randomInit"` (random parameters),
#'   `"randomClassInit"` (random partition) or `"randomFuzzyInit"` (random
#'   posterior probabilities).
#' @slot nbIter Number of iterations of the long SEM run.
#' @slot nbBurnInIter Number of iterations of the burn-in SEM run.
#' @slot nbTrialInInit Number of tries of the initialisation (for
#'   `"smallEMInit"`: the number of short EM runs, the best one kept).
#' @slot seed The seed of the run's random generators, or `NA` for none
#'   (each call then draws differently).
#' @slot nbEMIter Maximal number of EM iterations run after the long SEM run
#'   (0: none).
#' @slot missing What to do with missing values: `"error"` or `"sample"`
#'   (see [korvaneStrategy()]).
#' @slot nbTry Number of tries of the whole estimation: a try that fails or
#'   ends degenerate is followed by a new one.
#' @slot nbInitIter Number of EM iterations of each short run of
#'   `"smallEMInit"`.
#' @slot threads The threads each clustering runs on, or `NA` for the
#'   default (see [korvaneStrategy()]).
#' @slot prior The strengths of the prior of the M-steps, `shrinkage`,
#'   `dof`, `scale`, `rows` and `proportions` in that order (see
#'   [korvaneStrategy()]; a strategy of an earlier version holds the first
#'   four, its proportions without a prior), or none (an empty vector):
#'   maximum-likelihood estimates.
#' @slot splitMerge Whether split-and-merge moves follow the EM run (see
#'   [korvaneStrategy()]); `FALSE` in a strategy of an earlier version.
#' @seealso [korvaneStrategy()]
#' @examples
#' s <- korvaneStrategy(nbIter = 50L, seed = 1)
#' s
#' s@initMethod
#' s@missing
#' @export
setClass("KorvaneStrategy",
  slots = c(initMethod = "character", nbIter = "integer",
            nbBurnInIter = "integer", nbTrialInInit = "integer",
            seed = "integer", nbEMIter = "integer", missing = "character",
            nbTry = "integer", nbInitIter = "integer", threads = "integer",
            prior = "numeric", splitMerge = "logical"),
  # The bare class keeps the plain SEM strategy of one try; korvaneStrategy()
  # gives the defaults users get.
  prototype = list(initMethod = "randomClassInit", nbIter = 200L,
                   nbBurnInIter = 100L, nbTrialInInit = 5L,
                   seed = NA_integer_, nbEMIter = 0L, missing = "error",
                   nbTry = 1L, nbInitIter = 0L, threads = NA_integer_,
                   prior = numeric(0), splitMerge = FALSE)
)

#' Results of a clustering
#'
#' Filled by the native routine after a clustering.
#'
#' @slot nbCluster The number of clusters K.
#' @slot lnlikelihood The log-likelihood of the estimated mixture.
#' @slot proportions The K mixing proportions.
#' @slot partition The cluster label (1 to K) of each sample, as doubles.
#' @slot proba The n x K matrix of posterior probabilities.
#' @slot status `"ok"` when every phase of the estimation succeeded,
#'   otherwise the phases that failed with the estimation's own text (the
#'   other slots then hold what the estimation left).
#' @slot seed The seed the run used (`NA` for none).
#' @slot nbFreeParameter The number of free parameters of the mixture: the
#'   K - 1 free proportions and the parameters of every data set's model.
#' @slot parameters One list per data set, in the order of the data set
#'   ids: `id`, `model`, `positions` (the variables' positions in the list of
#'   variables) and two matrices with one row per cluster and one column per
#'   variable: `mean` and `sigma` (Gaussian) or `shape` and `scale` (Gamma);
#'   `lambda` alone (Poisson); for `"Categorical_pjk"`, `proba` (one row per
#'   cluster, the level probabilities of every variable side by side) and
#'   `nbLevels` (the number of levels of each variable, in every row).
#' @slot imputed The values of the missing and interval cells (their
#'   conditional expectations under the marginal likelihood, the final
#'   values drawn with `missing = "sample"`), one row per cell: `position`
#'   (of the variable in the list of variables), `row` and `value`. In a fit
#'   of [korvane()] also `column` (the column's name) and `level` (for a
#'   categorical column, the label of the level code in `value`; `NA`
#'   otherwise).
#' @slot nbTry The tries of the estimation the strategy made; the last one
#'   is the one reported.
#' @slot nbEStep The E-steps the estimation ran (every iteration of every
#'   algorithm ends with one): `subsample`, those of the start's short runs
#'   on a subsample of the rows, and `all`, those on every row.
#' @slot lnPrior The log prior density of the estimate, up to a constant of
#'   the data and K, when the strategy has a prior (0 without one): EM
#'   climbs `lnlikelihood + lnPrior`.
#' @examples
#' vars <- list(korvaneVariable(faithful$waiting, id = "waiting", model = "Gamma_ajk_bjk"))
#' set.seed(1)
#' results <- korvaneCluster(vars, nbCluster = 2L)@results
#' results
#' results@parameters$waiting[c("shape", "scale")]
#' head(results@proba)
#' @export
setClass("KorvaneResults",
  slots = c(nbCluster = "integer", lnlikelihood = "numeric",
            proportions = "numeric", partition = "numeric", proba = "matrix",
            status = "character", seed = "integer", nbFreeParameter = "integer",
            parameters = "list", imputed = "data.frame", nbTry = "integer",
            nbEStep = "integer", lnPrior = "numeric"),
  prototype = list(nbCluster = 0L, lnlikelihood = NA_real_,
                   proportions = numeric(0), partition = numeric(0),
                   proba = matrix(numeric(0), 0, 0), status = character(0),
                   seed = NA_integer_, nbFreeParameter = NA_integer_, parameters = list(),
                   imputed = data.frame(position = integer(0), row = integer(0),
                                        value = numeric(0)),
                   nbTry = NA_integer_,
                   nbEStep = c(subsample = NA_integer_, all = NA_integer_), lnPrior = NA_real_)
)

#' A mixture model: strategy and results
#'
#' @slot strategy A [KorvaneStrategy-class] object.
#' @slot results A [KorvaneResults-class] object.
#' @seealso [korvaneModel()], [korvaneCluster()]
#' @examples
#' vars <- lapply(names(faithful), function(name) korvaneVariable(faithful[[name]], id = "faithful"))
#' set.seed(1)
#' m <- korvaneCluster(vars, nbCluster = 2L)
#' m
#' m@results@proportions
#' @export
setClass("KorvaneModel",
  slots = c(strategy = "KorvaneStrategy", results = "KorvaneResults"),
  prototype = list(strategy = new("KorvaneStrategy"),
                   results = new("KorvaneResults"))
)

#' Clusterings over a range of numbers of clusters
#'
#' Made by [korvane()]: one clustering of a data set for every number of
#' clusters asked for, the criteria of each, and the one chosen.
#'
#' @slot call The call of [korvane()].
#' @slot data The data clustered, as a numeric matrix with column names
#'   and the row names of the data (none when those were R's automatic 1,
#'   2, ...); a categorical column holds the codes 1, 2, ... of its levels.
#' @slot levels The levels of every categorical column, named by column
#'   (empty when there is none): code l of a column is its l-th level.
#' @slot models The model of each column, named by column. The columns with
#'   the same model form one data set, whose id is the model's name.
#' @slot criterion The criterion the number of clusters was chosen by,
#'   `"ICL"` or `"BIC"`.
#' @slot criteria A data frame with one row per number of clusters: `K`,
#'   `run` (the run kept), `status` (`"ok"` or what failed), `logLik`,
#'   `penalizedLogLik` (the log-likelihood plus the log prior density of the
#'   estimate, what EM climbed), `nbFreeParameter`, `BIC` and
#'   `ICL` (`NA` when every run failed).
#' @slot runs A data frame with one row per run: `K`, `run`, `seed`,
#'   `status`, `tries` (the tries of the estimation the run made), `eSteps`
#'   (the E-steps it ran on every row, a measure of its work), `logLik`
#'   and `penalizedLogLik` (`NA` for a failed run).
#' @slot nbCluster The number of clusters chosen.
#' @slot results The [KorvaneResults-class] of the chosen clustering.
#' @slot fits The [KorvaneResults-class] of the run kept for every number of
#'   clusters, named by it. Unless [korvane()] was called with
#'   `keep = "all"`, only the chosen one holds its `proba` and `partition`.
#' @slot classification The MAP classification of the chosen clustering:
#'   for each row, the cluster of largest posterior probability. The
#'   routine's `partition` (in `results`) is the cluster of largest component
#'   density, the proportions not counted, and can differ from it.
#' @slot strategy The [KorvaneStrategy-class] the runs used (without their
#'   seeds).
#' @slot seed The master seed every run's seed was derived from.
#' @slot selection Empty, or for a fit of `korvane(select = TRUE)` one
#'   element per number of clusters, named by it: `relevant` (for every
#'   column, whether it depends on the cluster), `discrimination` (every
#'   column's discriminative power), `step` (the fit of the search kept) and
#'   `steps` (the fits the search made).
#'   The slot `runs` then lists the runs of the fit kept for each K, with its
#'   `step`.
#' @slot namespace The package's namespace. Held so that a fit read back
#'   with [readRDS()] loads the package (not attaching it), and prints as a
#'   fit rather than slot by slot before `library(RKorvane)`.
#' @slot frame What the fit was computed in, for [fitted()] and [predict()]:
#'   the standardisation of the columns, the interval cells, and the
#'   estimate of every K on the standardised data (empty in an object made
#'   by an earlier version).
#' @slot families Empty, or for a fit of `korvane(models = list(...))` one
#'   row per candidate model and K: `model`, `K`, `status`, `logLik`,
#'   `nbFreeParameter`, `BIC`, `ICL` and `chosen`; the other slots are
#'   those of the winning candidate.
#' @seealso [korvane()], [summary.KorvaneFit()], [plot.KorvaneFit()],
#'   [predict.KorvaneFit()], [tidy.KorvaneFit()], \code{\link[=cash-KorvaneFit]{$}}
#' @examples
#' set.seed(1)
#' fit <- korvane(iris, nbCluster = 2:3,
#'                strategy = korvaneStrategy(nbIter = 50L, nbBurnInIter = 20L, nbEMIter = 100L))
#' fit
#' fit@criteria
#' fit$classification[1:10]
#' @export
setClass("KorvaneFit",
  slots = c(call = "call", data = "matrix", models = "character", criterion = "character",
            criteria = "data.frame", runs = "data.frame", nbCluster = "integer",
            results = "KorvaneResults", fits = "list", classification = "integer",
            strategy = "KorvaneStrategy", seed = "integer", levels = "list",
            selection = "list", namespace = "environment", frame = "list", families = "data.frame"),
  # A reference to the namespace is serialised by name, and unserialising it
  # loads the package: S4 dispatch then finds show() for a fit read in a
  # session that has not attached the package.
  prototype = list(levels = list(), selection = list(), namespace = topenv(), frame = list(),
                   families = data.frame())
)
