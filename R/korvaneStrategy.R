#' Create an estimation strategy
#'
#' A try of the estimation runs an initialisation, a burn-in of
#' `nbBurnInIter` stochastic EM (SEM) iterations, a long run of `nbIter` SEM
#' iterations and at most `nbEMIter` EM iterations. A try whose phases fail
#' (a draw that empties a cluster, a Gamma cluster without spread) or whose
#' estimate is degenerate is followed by a new try, from a new start drawn
#' from the same seeded stream, up to `nbTry` tries.
#'
#' The default start, `"smallEMInit"`, is the "small EM" of Biernacki,
#' Celeux and Govaert (2003) from k-means++ seeds (Arthur and Vassilvitskii
#' 2007): `nbTrialInInit` times, K rows are drawn as cluster seeds (each
#' next seed with probability proportional to its squared distance, on
#' standardised columns, to the nearest seed so far), every row is put in the
#' cluster of its nearest seed, and `nbInitIter` EM iterations are run from
#' that partition. The short runs are ranked by the objective EM climbs: the
#' penalized log-likelihood under a prior (see `prior`), the log-likelihood
#' without one. They stop early once three of them have reached the best
#' objective found (within 1e-5 of its size); on every row, after ten runs at
#' least. There the best eight of them that are apart by more than that
#' climb on by EM (until it gains less than 0.01, at most 200 iterations),
#' and the highest is the start: where two maxima compete, a short run leaves
#' their order to chance.
#' On more than twice max(1000, 200 K) rows the short runs are made on a
#' subsample of that many rows and only start the estimation on every row:
#' there they also agree within 1e-3 per subsample row, stop after ten runs
#' in a row that did not raise the best, and the best of them is the start.
#' Seeds spread over the data whatever the number of rows, where a random
#' partition of many rows starts every cluster at the overall mean.
#'
#' When EM follows (`nbEMIter > 0`), the long SEM run ends on the best state
#' it visited rather than on its last draw. EM climbs 20 iterations from that
#' state and 20 from the small-EM start, and the higher goes on to
#' convergence (after a start on a subsample there is one climb, from the
#' chain's best state, which stays near the start). That EM is accelerated by
#' SQUAREM (Varadhan and Roland 2008): every two EM iterations it jumps along
#' their extrapolation and takes one more from there, keeping the jump only
#' when it does not lose. Every ten such cycles it also tries a pattern move
#' (Hooke and Jeeves 1961): the displacement those cycles made, taken again
#' from where they ended at 1, 2, 4, ... times its length while each length
#' (judged after one EM iteration from it) raises the objective, the last
#' that did kept; where one component slowly drains into a near twin the
#' cycles creep along a curved ridge, and the drift over several of them
#' points along it. It stops when a cycle gains less than 1e-4
#' (or 1e-12 of the log-likelihood's size, where larger). `nbEMIter` counts
#' its E-steps.
#'
#' Every iteration of every phase is watched: a try whose estimate collapses
#' (in EM, a cluster left with fewer than 2 rows in the MAP classification;
#' in any phase, a spread at the degenerate bound below) ends there and the
#' next try starts.
#'
#' A draw of the SEM runs that leaves a cluster with fewer than 2 rows, or
#' whose estimation fails (a Gamma cluster of equal values), is drawn again
#' (up to 50 times), as Celeux and Diebolt's SEM keeps every cluster above a
#' minimum size.
#'
#' An estimate is degenerate when a cluster holds fewer than 2 rows in the
#' MAP classification (unless the proportions have a prior: see `prior`;
#' the EM refinement's watch then leaves the row count out too), or when a component's standard deviation in some
#' variable (the Gaussian sigma, or sqrt(shape) * scale for a Gamma law) is
#' at most 1e-4 times that variable's standard deviation over all rows: the
#' likelihood of such a component grows without bound as it collapses onto a
#' few values, so it says nothing about clusters. A degenerate estimate is a
#' failed try, never kept.
#'
#' @param initMethod `"smallEMInit"` (the default, see above),
#'   `"randomClassInit"` (a random partition), `"randomInit"` (random
#'   parameters) or `"randomFuzzyInit"` (random posterior probabilities).
#' @param nbIter Number of iterations of the long SEM run; `NULL` (the
#'   default) for 50 on up to 1000 rows and 50 * sqrt(1000 / n) (at least 5)
#'   on n rows above: the draws of an SEM chain scatter around the maximum
#'   by O(1 / sqrt(n)), so on many rows a short chain explores as much as a
#'   long one on few.
#' @param nbBurnInIter Number of iterations of the burn-in; `NULL` (the
#'   default) for 20, shortened in the same way (at least 2).
#' @param nbTrialInInit For `"smallEMInit"`, the number of short EM runs,
#'   the best kept; for the random starts, the number of attempts, the first
#'   that succeeds kept. At least 1: a strategy without a start is refused.
#' @param seed `NULL` (the default) or one whole number: the seed of the
#'   run's random generators. With `NULL`, [korvaneCluster()] draws one from
#'   R's random stream, so [set.seed()] makes a clustering reproducible; the
#'   seed used is kept in the results.
#' @param nbEMIter Maximal number of EM iterations after the long SEM run
#'   (stopping as described above). The SEM chain wanders near a maximum of the likelihood; EM climbs
#'   to it, which makes the log-likelihoods, and so the criteria, comparable
#'   across K. 0 runs none, and the estimate is the last SEM draw.
#' @param missing What to do with missing values (`NA`) in the data:
#'   `"marginal"` (the default) leaves them out of the likelihood: the
#'   density of a row is that of its observed cells, each parameter is
#'   estimated from the observed cells of its variable, and the
#'   log-likelihood, BIC and ICL are those of the observed data (exact for
#'   values missing at random: the diagonal models' cells are independent in a
#'   cluster, and the full-covariance models use the joint law of a row's
#'   observed cells and the conditional expectations of the others). The data are
#'   not changed; the results' `imputed` slot gives each missing cell's
#'   conditional expectation \eqn{\sum_k t_{ik} E[x \mid k]}{sum_k t_ik E[x | k]}
#'   afterwards (the most probable level for a categorical variable). A row
#'   without any observed value is refused. `"error"` refuses missing
#'   values with an error naming the variable and the row. `"sample"` clusters
#'   the data sets that hold them with models that fill each missing cell
#'   with its column's mean at the start, then draw it from the current
#'   mixture at every SEM iteration (and replace it by its posterior expected
#'   value during the EM iterations); the filled-in values then count as
#'   data in the likelihood and the criteria. Their final values are
#'   returned in the results' `imputed` slot.
#'
#'   Partly known cells, by mode:
#'   \tabular{lll}{
#'     cell \tab `"marginal"` \tab `"sample"`, `"error"` \cr
#'     `NA` (missing) \tab left out \tab drawn / refused \cr
#'     interval (`lower`, `upper`, `listIntervals`) \tab probability, truncated moments (Gaussian, Gamma, Poisson) \tab refused \cr
#'     finite set (`listFiniteValues`) \tab \eqn{\ln \sum_v f_k(v)}{ln sum_v f_k(v)}, weighted values (every model) \tab refused
#'   }
#'   The categorical model refuses intervals (its levels have no order).
#' @param nbTry Number of tries of the whole estimation (see above); the
#'   results' `nbTry` slot says how many were made.
#' @param nbInitIter Number of EM iterations of each short run of
#'   `"smallEMInit"` (10 by default: many short runs, the best of them
#'   climbing on, find more maxima for the same cost than fewer long ones).
#' @param prior `"default"` (the default), `"none"`, or a named list or
#'   vector of strengths, any of `shrinkage`, `dof`, `scale`, `rows` and
#'   `proportions` (the others keep their defaults): the weak conjugate
#'   prior under which
#'   every M-step gives the maximum a posteriori (MAP) estimate instead of
#'   the maximum-likelihood one. Each prior is centred on the pooled law of
#'   its column (over all rows), so that it says no more than "a cluster
#'   looks a little like the whole column":
#'   * Gaussian models, with mclust's defaults of Fraley and Raftery (2007),
#'     one variable at a time: the mean of a cluster is normal about the
#'     column's mean, worth `shrinkage` (0.01) rows, and its variance
#'     inverse-Gamma with `dof` (3) degrees of freedom and scale `scale` (1)
#'     times the column's variance over K^(2/d), d the number of columns of
#'     the data set (those of one model): the spread of a cluster that takes
#'     1/K of the data's volume. A variance is then never 0: tied values, a column
#'     of a few values and a cluster of two rows no longer break a fit.
#'     The full-covariance models (`"Gaussian_Ck"`, `"Gaussian_C"`) take
#'     the same prior on the whole matrix, as Fraley and Raftery do: the
#'     mean vector normal about the columns' means, worth `shrinkage` rows,
#'     and the covariance inverse-Wishart with `dof + d - 1` degrees of
#'     freedom (`d + 2` by default) and scale `scale` times the columns'
#'     covariance over K^(2/d); no covariance is then singular.
#'   * Gamma, Poisson and categorical models: the conjugate prior worth
#'     `rows` (0.01) rows of the column in all, `rows / K` in each cluster
#'     (for a Poisson rate a Gamma law, for level probabilities a Dirichlet
#'     law following the column's level frequencies): no rate or level
#'     probability is ever 0, and no Gamma cluster collapses on one value.
#'
#'   * The proportions: a Dirichlet law that adds c = `proportions` (1)
#'     pseudo-row to every cluster, Dirichlet(2, ..., 2) (as in Bayesian
#'     mixtures; 0 leaves the maximum-likelihood proportions). Their MAP
#'     estimate is \eqn{(\sum_i t_{ik} + c) / (n + K c)}{(sum_i t_ik + c) /
#'     (n + K c)}, never 0. Above the K the data support, a MAP estimate may
#'     still empty a cluster: the cluster's parameters then sit at their
#'     prior's mode and its proportion at \eqn{c / (n + K c)}{c / (n + K c)}.
#'     Such an estimate is kept as what it is, a fit of fewer clusters: its
#'     log-likelihood is theirs, with more parameters, so neither BIC nor
#'     ICL chooses it; it is not a degenerate try (a start must still give
#'     every cluster 2 rows or more, and a collapsed spread still makes an
#'     estimate degenerate). With `proportions = 0` a cluster of fewer than
#'     2 rows is degenerate, as without a prior.
#'
#'   EM climbs the
#'   log-likelihood plus the log prior density monotonically and stops on
#'   its gains; starts, chain states, tries and runs are ranked by the
#'   log-likelihood itself, since the prior's density favours a component
#'   near its mode, a narrow one: ranked by it, a start with a small tight
#'   cluster would beat the data's better fit. The log-likelihood reported,
#'   and the BIC and ICL made from it, are those of the data at the MAP
#'   estimate, as in mclust. The
#'   prior works in the data's own units, so a fit does not depend on them.
#'   `"none"` gives the maximum-likelihood estimates of earlier versions.
#' @param threads `NULL` (the default) or the number of threads every
#'   clustering runs its steps on. The result does not depend on it: the
#'   same seed gives identical results on one thread or on eight. With
#'   `NULL`, the option `RKorvane.threads` when set, otherwise half the
#'   machine's logical processors (at most 2 under `R CMD check`). More
#'   threads than processors are lowered to their number, with a message.
#' @param splitMerge `TRUE` (the default) or `FALSE`: after a try's EM run
#'   at K >= 3 clusters, on up to twice max(1000, 200 K) rows,
#'   split-and-merge moves (Ueda, Nakano, Ghahramani and Hinton 2000) look
#'   for a higher maximum. A move merges two clusters (their rows'
#'   posterior probabilities summed) and splits a third, either in halves (a
#'   2-means of its rows on standardised columns) or by cutting out a clump
#'   (the few rows where their density, by their nearest neighbours, most
#'   exceeds the cluster's law); it re-fits those three clusters by a partial
#'   EM, then runs EM on all, and is kept only when the objective EM climbs
#'   rises by more than 0.01; the moves go on from there until none gains.
#'   Candidates are ranked by the correlation of two clusters' posterior
#'   probabilities (merge) and by how much the 2-means lowers the rows' sum
#'   of squares or how far the clump's density exceeds the law (split); at
#'   most 5 candidates per round (the two kinds of split in turn) and 5
#'   rounds. Above the number of groups the data hold, the objective has many
#'   maxima a few units apart that more starts seldom tell apart (small
#'   clusters on a pile of tied values or on the edge of a group); the moves
#'   reach the higher ones. The moves never lower the objective.
#'   [korvaneMPI()] makes none.
#' @return A [KorvaneStrategy-class] object.
#' @references Fraley C. and Raftery A. E. (2007). Bayesian regularization
#'   for normal mixture estimation and model-based clustering. Journal of
#'   Classification 24, 155-181.
#'
#'   Biernacki C., Celeux G. and Govaert G. (2003). Choosing
#'   starting values for the EM algorithm for getting the highest likelihood
#'   in multivariate Gaussian mixture models. Computational Statistics and
#'   Data Analysis 41, 561-575.
#'
#'   Arthur D. and Vassilvitskii S. (2007). k-means++: the advantages of
#'   careful seeding. Proceedings of the 18th ACM-SIAM Symposium on Discrete
#'   Algorithms, 1027-1035.
#'
#'   Ueda N., Nakano R., Ghahramani Z. and Hinton G. E. (2000). SMEM
#'   algorithm for mixture models. Neural Computation 12, 2109-2128.
#' @examples
#' korvaneStrategy()
#' korvaneStrategy(nbIter = 100L, nbTry = 1L)
#' korvaneStrategy(initMethod = "randomClassInit", seed = 42)
#' korvaneStrategy(threads = 2)
#' korvaneStrategy(prior = "none")
#' korvaneStrategy(prior = list(scale = 0.5))
#' @export
korvaneStrategy <- function(initMethod = "smallEMInit", nbIter = NULL,
                            nbBurnInIter = NULL, nbTrialInInit = 70L,
                            seed = NULL, nbEMIter = 1000L, missing = c("marginal", "error", "sample"),
                            nbTry = 5L, nbInitIter = 10L, threads = NULL,
                            prior = "default", splitMerge = TRUE) {
  missing <- matchChoice(missing, missingModes, "missing")
  initMethod <- matchChoice(initMethod, initMethods, "initMethod")
  prior <- priorStrengths(prior)
  if (!is.logical(splitMerge) || length(splitMerge) != 1L || is.na(splitMerge)) {
    stop("'splitMerge' must be TRUE or FALSE", call. = FALSE)
  }
  if (!is.null(seed)) {
    if (!is.numeric(seed) || length(seed) != 1L || !is.finite(seed) || seed != round(seed) ||
        abs(seed) > .Machine$integer.max) {
      stop("'seed' must be NULL or one whole number", call. = FALSE)
    }
  }
  new("KorvaneStrategy", initMethod = initMethod,
      nbIter = if (is.null(nbIter)) NA_integer_ else asCount(nbIter, "nbIter"),
      nbBurnInIter = if (is.null(nbBurnInIter)) NA_integer_ else asCount(nbBurnInIter, "nbBurnInIter"),
      nbTrialInInit = asCount(nbTrialInInit, "nbTrialInInit", min = 1L),
      seed = if (is.null(seed)) NA_integer_ else as.integer(seed),
      nbEMIter = asCount(nbEMIter, "nbEMIter"), missing = missing,
      nbTry = asCount(nbTry, "nbTry", min = 1L), nbInitIter = asCount(nbInitIter, "nbInitIter"),
      threads = if (is.null(threads)) NA_integer_ else asCount(threads, "threads", min = 1L),
      prior = prior, splitMerge = splitMerge)
}

# The default strengths of the prior (see korvaneStrategy()), in the order
# the routine reads them.
defaultPrior <- c(shrinkage = 0.01, dof = 3, scale = 1, rows = 0.01, proportions = 1)

# `prior` of korvaneStrategy() as the slot's vector: "default", "none", or
# strengths by name over the defaults.
priorStrengths <- function(prior) {
  if (is.character(prior)) {
    choice <- matchChoice(prior, c("default", "none"), "prior")
    return(if (identical(choice, "none")) numeric(0) else defaultPrior)
  }
  if (is.list(prior)) {
    if (!all(vapply(prior, function(v) is.numeric(v) && length(v) == 1L, logical(1)))) {
      stop("'prior' must be \"default\", \"none\" or strengths given as single numbers",
           call. = FALSE)
    }
    prior <- unlist(prior)
  }
  if (!is.numeric(prior) || is.null(names(prior)) || any(!nzchar(names(prior)))) {
    stop("'prior' must be \"default\", \"none\" or named strengths such as ",
         "list(scale = 0.5)", call. = FALSE)
  }
  known <- pmatch(names(prior), names(defaultPrior))
  if (anyNA(known)) {
    stop(sprintf("'prior' has no strength called %s; the strengths are %s",
                 paste0("'", names(prior)[is.na(known)], "'", collapse = ", "),
                 paste(names(defaultPrior), collapse = ", ")), call. = FALSE)
  }
  strengths <- defaultPrior
  strengths[known] <- prior
  if (any(!is.finite(strengths)) || any(strengths < 0) || strengths[["dof"]] <= 0) {
    stop("the strengths of 'prior' must be finite numbers >= 0, and dof > 0", call. = FALSE)
  }
  strengths
}

# A whole number >= `min` given as integer or double, returned as integer.
asCount <- function(x, name, min = 0L) {
  if (!is.numeric(x) || length(x) != 1L || !is.finite(x) || x != round(x) || x < min ||
      x > .Machine$integer.max) {
    stop(sprintf("'%s' must be one whole number >= %d", name, min), call. = FALSE)
  }
  as.integer(x)
}

missingModes <- c("marginal", "error", "sample")

initMethods <- c("smallEMInit", "randomInit", "randomClassInit", "randomFuzzyInit")

setValidity("KorvaneStrategy", function(object) {
  problems <- character(0)
  if (!isSingleString(object@initMethod) || !object@initMethod %in% initMethods) {
    problems <- c(problems, paste0("slot 'initMethod' must be one of ",
                                   paste0("\"", initMethods, "\"", collapse = ", ")))
  }
  if (length(object@nbTrialInInit) == 1L && isTRUE(object@nbTrialInInit == 0L)) {
    problems <- c(problems, "slot 'nbTrialInInit' must be >= 1 (with no start, no run can begin)")
  }
  for (slot in c("nbIter", "nbBurnInIter", "nbTrialInInit", "nbEMIter", "nbInitIter")) {
    value <- methods::slot(object, slot)
    automatic <- slot %in% c("nbIter", "nbBurnInIter") && length(value) == 1L && is.na(value)
    if (!automatic && (length(value) != 1L || is.na(value) || value < 0L)) {
      problems <- c(problems, sprintf("slot '%s' must be one integer >= 0%s", slot,
                                      if (slot %in% c("nbIter", "nbBurnInIter")) " or NA" else ""))
    }
  }
  if (length(object@nbTry) != 1L || is.na(object@nbTry) || object@nbTry < 1L) {
    problems <- c(problems, "slot 'nbTry' must be one integer >= 1")
  }
  if (length(object@seed) != 1L) problems <- c(problems, "slot 'seed' must be one integer or NA")
  if (length(object@threads) != 1L || isTRUE(object@threads < 1L)) {
    problems <- c(problems, "slot 'threads' must be one integer >= 1 or NA")
  }
  if (!isSingleString(object@missing) || !object@missing %in% missingModes) {
    problems <- c(problems, "slot 'missing' must be \"marginal\", \"error\" or \"sample\"")
  }
  prior <- object@prior
  if (!(length(prior) == 0L ||
        (length(prior) %in% 4:5 && all(is.finite(prior)) && all(prior >= 0) && prior[2L] > 0))) {
    problems <- c(problems, "slot 'prior' must be empty or 5 finite strengths >= 0 (dof > 0)")
  }
  if (length(object@splitMerge) != 1L || is.na(object@splitMerge)) {
    problems <- c(problems, "slot 'splitMerge' must be TRUE or FALSE")
  }
  if (length(problems) == 0L) TRUE else problems
})

setMethod("show", "KorvaneStrategy", function(object) {
  start <- if (identical(object@initMethod, "smallEMInit")) {
    sprintf("the best of %d short EM runs of %d iterations from seed rows", object@nbTrialInInit,
            object@nbInitIter)
  } else {
    sprintf("'%s' (%d attempts)", object@initMethod, object@nbTrialInInit)
  }
  chain <- function(n) if (is.na(n)) "(length set by the number of rows)" else paste(n, "iterations")
  cat("SEM strategy: start ", start, ", burn-in ", chain(object@nbBurnInIter),
      ", long run ", chain(object@nbIter), sep = "")
  if (isTRUE(object@nbEMIter > 0L)) cat(", then at most", object@nbEMIter, "EM iterations")
  if (isTRUE(object@nbTry > 1L)) cat(";", object@nbTry, "tries at most")
  if (!is.na(object@seed)) cat(", seed", object@seed)
  if (identical(object@missing, "sample")) cat(", missing values drawn")
  if (identical(object@missing, "marginal")) cat(", missing values left out of the likelihood")
  if (base::length(object@prior) >= 4L) cat(", MAP estimates under a weak prior")
  if (isTRUE(object@splitMerge)) cat(", split-and-merge moves")
  cat("\n")
  invisible(object)
})
