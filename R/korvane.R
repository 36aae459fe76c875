#' Cluster a data frame over a range of numbers of clusters
#'
#' Fits a finite mixture model for every number of clusters in `nbCluster`,
#' computes the BIC and the ICL of each, and keeps the clustering the
#' criterion prefers. Every column is one variable; the columns with the
#' same model form one data set, and the data sets are independent given
#' the cluster.
#'
#' For every K and every run the native routine is called once, with its
#' own seed, on the data read and checked once for the whole call. The seeds come from one master
#' seed drawn from R's random stream (one draw, or the seed of `strategy`
#' when it has one): the seed of a pair (K, run) depends on the master seed,
#' K and the run only, so [set.seed()] makes a call reproducible, and the
#' result does not depend on `cores`, on the other K asked for or on
#' `nbRun` (the runs of a K with `nbRun = 3` start with the run of
#' `nbRun = 1`).
#'
#' The default strategy ([korvaneStrategy()]) starts every K from the best
#' of several short EM runs from rows drawn as seeds (k-means++ seeding),
#' runs a short SEM burn-in and long run, then EM to convergence from the
#' best state visited; a try that fails or ends degenerate (a cluster of
#' fewer than 2 rows, or a component whose spread has collapsed) is followed
#' by a new one, up to 5 tries. A degenerate estimate is never kept.
#'
#' @section Models:
#' * `"Gaussian_sjk"`: a Gaussian law per variable and cluster, with its own
#'   mean and standard deviation (the variables independent within a
#'   cluster);
#' * `"Gaussian_s"`: the same with one standard deviation shared by every
#'   variable and cluster of the data set;
#' * `"Gaussian_Ck"`: a multivariate normal law per cluster, with its own
#'   mean vector and full covariance matrix (mclust's `"VVV"`): the
#'   variables of the data set correlated within a cluster;
#' * `"Gaussian_C"`: the same with one covariance matrix shared by the
#'   clusters (mclust's `"EEE"`). For both, a missing cell is left out of
#'   the likelihood (the law of a row's observed cells, whose covariance is
#'   the sub-matrix) and imputed by its conditional mean given the row's
#'   observed cells (under `missing = "sample"`, drawn from its conditional
#'   law given the row's other cells); interval cells and collinear columns
#'   are refused. Under the default prior the covariance has the
#'   conjugate normal-inverse-Wishart prior of Fraley and Raftery (2007),
#'   with `dof + d - 1` degrees of freedom (`d + 2` by default) and scale
#'   `scale` times the columns' covariance over K^(2/d), so that no cluster's
#'   covariance becomes singular;
#' * `"Gamma_ajk_bjk"`: a Gamma law per variable and cluster, with its own
#'   shape and scale, for values > 0;
#' * `"Gamma_ajk_bj"`: the same with one scale per variable shared by the
#'   clusters;
#' * `"Poisson_ljk"`: a Poisson law per variable and cluster, with its own
#'   rate, for counts 0, 1, 2, ...;
#' * `"Categorical_pjk"`: the latent class model, a probability for every
#'   level of a categorical variable in every cluster. A level absent from a
#'   cluster has probability 0 there (the maximum likelihood estimate).
#'
#' A column with a single distinct value is refused: it separates nothing,
#' and its spread in every cluster would be 0. So is a column with a single
#' observed value (the other rows `NA`, none an interval cell), and a value
#' of a Gamma column so small beside the others that its ratio to them is
#' below the smallest double.
#'
#' @section Missing values:
#' By default (`korvaneStrategy(missing = "marginal")`) a missing value
#' (`NA`) is left out of the likelihood: the models are diagonal, so the
#' density of a row's observed cells is the product of their densities, and
#' EM on that likelihood is exact when the values are missing at random. Each
#' parameter is estimated from the observed cells of its variable, weighted by
#' the posterior probabilities; the log-likelihood, BIC and ICL are those of
#' the observed data. The full-covariance models (`"Gaussian_Ck"`,
#' `"Gaussian_C"`) take the density of a row's observed cells from their
#' joint law, and their M-step the conditional expectations of the missing
#' cells given the observed ones (EM for the multivariate normal with
#' missing values), so that it is exact there too; their `imputed` cells are
#' the conditional expectations given the row's observed cells. The data
#' are never changed; the `imputed` slot of the results gives each missing cell's conditional expectation
#' \eqn{\sum_k t_{ik} E[x \mid k]}{sum_k t_ik E[x | k]} for those who want
#' completed data (for a categorical column, the level of largest posterior
#' probability \eqn{\sum_k t_{ik} p_{kj}(l)}{sum_k t_ik p_kj(l)}). A row
#' without any observed value is refused by its number.
#'
#' With `korvaneStrategy(missing = "sample")` the data sets holding missing
#' cells are clustered by models that fill each cell with its column's mean,
#' then draw it from the current mixture at every SEM iteration and replace
#' it by its expected value during EM; the filled cells count as data in the
#' likelihood and the criteria, and their final values are in the `imputed`
#' slot. `korvaneStrategy(missing = "error")` refuses missing values with an
#' error naming the column and the row.
#'
#' @section Censored values:
#' A value known only to lie in an interval (below a detection limit, a
#' censored time) is given as `NA` in `data` with its bounds in `lower` and
#' `upper`: matrices (or data frames) with the columns of `data`, `NA` where a
#' cell has no bound. A cell of `data` that is `NA` with a bound is an
#' interval cell, \[`lower`, `upper`\] with `-Inf` for a missing lower bound
#' and `Inf` for a missing upper one; a cell that is not `NA` must have no
#' bound. Under the marginal likelihood (the default strategy) an interval
#' cell contributes \eqn{\log(F_k(b) - F_k(a))}{log(F_k(b) - F_k(a))} to its
#' row's log-likelihood, with the cluster's normal, Gamma or Poisson cdf
#' (computed without cancellation in the tails; for counts, the counts in
#' \[`lower`, `upper`\], e.g. `lower = 10, upper = Inf` for "10 or more"),
#' and the M-step uses its expected sufficient statistics under the cluster's
#' law truncated to the interval (EM for censored data). The Gaussian, Gamma
#' and Poisson models take interval cells; a categorical column with a bound,
#' and bounds under another `missing` mode, are refused. The `imputed` slot
#' gives the conditional expectation of each interval cell within its
#' interval (always inside it). An interval narrower than 1e-5 of its
#' column's scale (the standard deviation of a Gaussian column, the root
#' mean square of a Gamma one) is fitted as its midpoint: over such a width
#' the densities are constant to within (width / spread)^2 / 24, below
#' 1e-11, so its probability is the density at the midpoint times the width
#' (which the log-likelihood counts), where its two bounds, standardised,
#' would keep only the digits they share. Its imputed value is the
#' midpoint. Cells known to be one of a few values (any model, levels for a
#' categorical variable) are given through [korvaneVariable()]
#' (`listFiniteValues`) and [korvaneCluster()].
#'
#' The columns are fitted standardised (a Gaussian column centred and scaled,
#' a Gamma column scaled) and the fit is reported on the data's own scale:
#' the Gaussian and Gamma mixtures are equivariant under these maps, so data
#' multiplied by 1e-300 or 1e154, or shifted by 1e12, give the same partition
#' and the correspondingly scaled parameters, and [logLik()] is the
#' log-likelihood of the data as given.
#'
#' @section Criteria:
#' Both criteria are to be minimised. With lnL the log-likelihood, p the
#' number of free parameters (the K - 1 free proportions and the parameters of
#' every data set), n the number of rows and \eqn{t_{ik}} the posterior
#' probabilities,
#' * BIC = -2 lnL + p log(n), the value [stats::BIC()] gives on the result;
#' * ICL = BIC - 2 \eqn{\sum_i \log t_{i \hat z_i}}, where \eqn{\hat z_i}
#'   is the MAP cluster of row i: BIC plus a penalty for the overlap of the
#'   clusters.
#'
#' A run whose estimation fails (after all its tries), or whose estimate is
#' degenerate (a zero standard deviation, a parameter that is not finite), is
#' listed with its status in the `runs` slot and is never kept; a K all of
#' whose runs failed has `NA` log-likelihood and criteria and is never
#' chosen, and the call ends with a warning naming it and saying, in the
#' data's terms, what made it fail (columns of few values or many ties, a
#' far value a cluster can hold alone, too few distinct rows or rows for
#' the parameters) and what to try; the routine's own report is the
#' status in `runs`.
#'
#' @section Variable selection:
#' With `select = TRUE` a column is either relevant, with its model in every
#' cluster as above, or irrelevant, with one law of the same family for all
#' the clusters; an irrelevant column does not move the posterior
#' probabilities, and the log-likelihood, BIC and ICL are those of the whole
#' model (the mixture of the relevant columns and the one-law fit of the
#' others). For every K the relevant columns are searched as Marbac and
#' Sedki (2017) do, by alternating: from the posterior probabilities of the
#' current fit, each column takes the role with the better BIC of the
#' complete data, the memberships held, and the mixture is fitted again on
#' the relevant columns, until the set no longer changes; of the fits
#' visited the one with the best criterion is kept, and K is chosen by it.
#' Should the fit of every column fail at some K (many columns and
#' clusters), that K's search starts from the columns relevant for K = 2.
#' The cost grows with the number of columns, not with the number of their
#' subsets. A column's discriminative power is the increase of that BIC
#' when it is made irrelevant (positive for a relevant column): see
#' [summary()], [coef()] and `plot(fit, what = "discrimination")`. The BIC
#' is used rather than Marbac and Sedki's MICL because MICL has a closed
#' form only for fully observed cells of conjugate models, not for the Gamma
#' model, nor for missing or interval cells, which the BIC takes as the
#' likelihood does. The roles are decided on the cells observed exactly; the
#' criteria count every cell. The models `"Gaussian_s"` and `"Gamma_ajk_bj"`,
#' whose parameters are shared across columns or clusters, are not taken,
#' nor missing cells under `missing = "sample"` (whose drawn cells would
#' count as data in the mixture but not in a column's one law).
#' The result does not depend on `threads` or `cores` (`cores` shares the K
#' among processes).
#'
#' @param data A data frame or a numeric matrix, one row per sample, without
#'   infinite values; `NA` cells are left out of the likelihood (see the
#'   section Missing values).
#'   Numeric columns are modelled as Gaussian unless `models` says
#'   otherwise; factor, ordered, logical and character columns are
#'   categorical variables (character and logical columns read as factors,
#'   their levels sorted as [factor()] sorts them; levels no row has are
#'   dropped). A factor or character column with a level of its own for
#'   nearly every row (90% of its values distinct, on 10 rows or more: car
#'   models, names) names the rows rather than describes them: it is left
#'   out, with a warning naming it. A numeric column of two values (a 0/1
#'   indicator) is modelled as Gaussian, which the prior of
#'   [korvaneStrategy()] keeps finite, with a message naming it: make it a
#'   factor or a logical column to model it as categorical. A K whose mixture
#'   has more free parameters than the data have rows is fitted, with a
#'   warning naming it.
#' @param nbCluster The numbers of clusters to try: whole numbers from 1 to
#'   the number of rows.
#' @param models `NULL` (each column the model of its class, below), one
#'   model name for every column, one per column in column order, or model
#'   names named by column (the columns not named get the model of their
#'   class); see the section Models. By class: a double column is
#'   `"Gaussian_sjk"`; a factor, ordered, logical or character column
#'   `"Categorical_pjk"` (and only that); an integer column `"Gaussian_sjk"`
#'   unless it is named `"Poisson_ljk"`, since an integer column is not
#'   always a count (years, identifiers, scores). A list of such
#'   specifications is a set of candidates, each fitted over `nbCluster`,
#'   the criterion choosing over every (model, K) as `Mclust(modelNames =)`
#'   does; a candidate that is one model name of real values goes to the
#'   numeric columns, e.g. `list("Gaussian_sjk", "Gaussian_Ck")`. The fit
#'   returned is the winning candidate's, its slot `families` listing every
#'   (model, K). The default fits the diagonal `"Gaussian_sjk"` alone: a
#'   comparison costs one fit per candidate.
#' @param criterion `"ICL"` (the default) or `"BIC"`: the criterion the
#'   number of clusters is chosen by.
#' @param strategy A [KorvaneStrategy-class] object; by default
#'   [korvaneStrategy()].
#' @param nbRun The number of independent runs for every K; the run with the
#'   largest log-likelihood is kept.
#' @param cores The number of processes the (K, run) pairs are shared
#'   among, with [parallel::mclapply()]; it is lowered, with a message, to the
#'   number of pairs and to the number of cores of the machine. Forked
#'   processes are not available on Windows, where one process runs them all.
#' @param threads `NULL` (the default: those of `strategy`, see
#'   [korvaneStrategy()]) or the number of threads each run uses. The result
#'   does not depend on it. With `cores` > 1 every forked process runs one
#'   thread (OpenMP's threads do not survive a fork), so a `threads` > 1 is
#'   then lowered to 1, with a message.
#' @param verbose `TRUE` to report one line per K as the runs end. A
#'   progress bar with the time left (from the cli package) is shown when
#'   `verbose` is `TRUE` or the session is interactive, on calls long
#'   enough for it (over 2 seconds) and with `cores = 1`; it moves within a
#'   K, between the routine's iterations. The routine's own print-out is
#'   never made. A time limit ([setTimeLimit()]) or an interrupt ends the
#'   call with R's own condition.
#' @param lower,upper `NULL` (the default), or the bounds of the cells known
#'   only to lie in an interval: numeric matrices or data frames with the
#'   rows of `data` and its columns (or, when they have names, some of its
#'   columns, matched by name: the others have no bounds; a name that is not
#'   a column of `data` is refused), `NA` where a cell has no such bound; see
#'   the section Censored values.
#' @param keep `"chosen"` (the default) to keep the posterior probabilities
#'   and the labels of the chosen K only, `"all"` to keep those of every K in
#'   the slot `fits` (n x K values per K). [predict()] and [plot()] work on
#'   every K either way, from the parameters.
#' @param select `TRUE` to select the columns that depend on the cluster
#'   jointly with K (see the section Variable selection), `FALSE` (the
#'   default) to let every column depend on it.
#' @return A [KorvaneFit-class] object: print it, or use [summary()],
#'   [plot()], [predict()], [fitted()], [logLik()], [stats::BIC()] and
#'   [coef()] on it.
#' @seealso [korvaneCluster()] for a single clustering of a list of
#'   variables.
#' @examples
#' set.seed(1)
#' fit <- korvane(iris[, 1:4], nbCluster = 2:4,
#'                strategy = korvaneStrategy(nbIter = 50L, nbBurnInIter = 20L, nbEMIter = 100L))
#' fit
#' fit@criteria
#' table(fit@classification, iris$Species)
#'
#' # The petal measurements as positive data.
#' set.seed(2)
#' mixed <- korvane(iris[, 1:4], nbCluster = 3,
#'                  models = c(Petal.Length = "Gamma_ajk_bjk", Petal.Width = "Gamma_ajk_bjk"),
#'                  strategy = korvaneStrategy(nbIter = 50L, nbBurnInIter = 20L, nbEMIter = 100L))
#' coef(mixed)$Gamma_ajk_bjk
#'
#' # A data frame as it comes: the factor column is a categorical variable.
#' set.seed(3)
#' withSpecies <- korvane(iris, nbCluster = 3,
#'                        strategy = korvaneStrategy(nbIter = 50L, nbBurnInIter = 20L,
#'                                                   nbEMIter = 100L))
#' withSpecies
#' coef(withSpecies)$Categorical_pjk$proba$Species
#'
#' # Missing cells are left out of the likelihood (the default strategy).
#' holes <- iris[, 1:4]
#' holes[c(5, 60, 110), "Petal.Length"] <- NA
#' withHoles <- korvane(holes, nbCluster = 3,
#'                      strategy = korvaneStrategy(nbIter = 50L, nbBurnInIter = 20L, nbEMIter = 100L))
#' withHoles@results@imputed  # their conditional expectations
#'
#' # Values below a detection limit: NA, with the limit as upper bound.
#' set.seed(2)
#' conc <- cbind(a = c(rgamma(100, 3), rgamma(100, 20, scale = 0.5)),
#'               b = c(rgamma(100, 8, scale = 0.5), rgamma(100, 2, scale = 2)))
#' limit <- 1.5
#' below <- conc < limit
#' censored <- korvane(replace(conc, below, NA), nbCluster = 2, models = "Gamma_ajk_bjk",
#'                     lower = ifelse(below, 0, NA), upper = ifelse(below, limit, NA),
#'                     strategy = korvaneStrategy(nbIter = 50L, nbBurnInIter = 20L, nbEMIter = 100L))
#' coef(censored)$Gamma_ajk_bjk
#'
#' # Which columns separate the clusters: two noise columns beside iris.
#' set.seed(4)
#' noisy <- cbind(iris, noise1 = rnorm(150), noise2 = runif(150))
#' selected <- korvane(noisy, nbCluster = 1:4, select = TRUE,
#'                     strategy = korvaneStrategy(nbIter = 50L, nbBurnInIter = 20L, nbEMIter = 100L))
#' selected
#' coef(selected)$discrimination
#' coef(selected)$irrelevant
#' @export
korvane <- function(data, nbCluster = 2:6, models = NULL, criterion = c("ICL", "BIC"),
                    strategy = korvaneStrategy(), nbRun = 1L, cores = 1L,
                    verbose = FALSE, keep = c("chosen", "all"), threads = NULL,
                    lower = NULL, upper = NULL, select = FALSE) {
  call <- match.call()
  # Candidate models for the real columns: each fitted, the criterion choosing (families.R).
  if (is.list(models)) return(fitFamilies(call, models, parent.frame()))
  if (!is.logical(select) || length(select) != 1L || is.na(select)) {
    stop("'select' must be TRUE or FALSE", call. = FALSE)
  }
  if (select) {
    return(korvaneSelect(call, data, nbCluster, models, criterion, strategy, nbRun, cores,
                         verbose, keep, threads, lower, upper))
  }
  # The steps of the pipeline (pipeline.R): check, prepare and plan, fit
  # every K, assemble; the memory policy decides what is held between them.
  memory <- memoryPolicy()
  job <- checkedJob(data, nbCluster, models, criterion, strategy, nbRun, cores, verbose, keep,
                    threads, lower, upper, memory)
  preparedJob(job, memory)
  plan <- runPlan(job)
  memory$follow(job, plan)
  fitted <- fitEachK(job, plan, memory)
  assembleJob(call, job, plan, fitted, memory)
}

# `data` (a data frame or a matrix that asDataMatrix() accepted) as the
# double matrix asDataMatrix() made of it, without checking it again. The
# columns of a data frame (numbers only here: categorical columns come as
# their codes) are laid end to end in one vector that becomes the matrix in
# place; filled column by column, the matrix left garbage of half its size
# behind, at the call's last and largest moment.
dataMatrix <- function(data, columns) {
  if (is.data.frame(data)) {
    # Shaped where it is made: a vector handed out of tryCatch() is
    # referenced twice, and setting its dimensions would copy it. What cannot
    # be allocated is refused as asDataMatrix() refuses it.
    x <- tryCatch({
      x <- unlist(data, use.names = FALSE)
      if (!is.double(x)) storage.mode(x) <- "double"
      dim(x) <- c(nrow(data), length(columns))
      dimnames(x) <- list(NULL, columns)
      x
    }, error = function(e) NULL)
    if (is.null(x)) {
      x <- fillMatrix(nrow(data), length(columns), columns, "data", function(j) .subset2(data, j))
    }
  } else {
    x <- data
    if (!is.double(x)) storage.mode(x) <- "double"
    dimnames(x) <- list(NULL, columns)
  }
  x
}

# One variable per column of `data` (a data frame or matrix that
# asDataMatrix() accepted), in the data set of its model. A variable holds
# the column as it is (a data frame's column is shared with the caller's,
# not copied; of a matrix, the matrix itself with the column's number,
# which the routine reads in place) with the map that standardises it,
# c(factor, center, scale),
# which the routine applies to its own copy: no standardised copy of the
# data is made in R. The first variable is made and validated by
# korvaneVariable(), the others are copies of it with their own values, id
# and model, which costs no S4 validation per column (on 10,000 columns the
# validations took seconds).
columnVariables <- function(data, models, standard, levels = list()) {
  d <- length(models)
  if (d == 0L) return(list())
  column <- function(j) if (is.data.frame(data)) .subset2(data, j) else data[, j]
  map <- function(j) c(standard$factor[j], standard$center[j], standard$scale[j])
  variables <- vector("list", d)
  # A categorical column: its level codes and levels, not standardised.
  coded <- names(models) %in% names(levels)
  for (j in which(coded)) {
    variables[[j]] <- korvaneVariable(as.integer(column(j)), id = models[[j]], model = models[[j]],
                                      type = "categorical", listMissing = list(),
                                      levels = levels[[names(models)[j]]])
  }
  numeric <- which(!coded)
  if (length(numeric) == 0L) return(variables)
  f <- numeric[1L]
  first <- korvaneVariable(as.double(column(f)), id = models[[f]], model = models[[f]],
                           listMissing = list())
  aug <- c(first@augData, list(standardise = map(f)))
  byNumber <- is.matrix(data)
  if (byNumber) aug$data <- data
  variables[numeric] <- lapply(numeric, function(j) {
    v <- first
    if (byNumber) aug$column <- j else aug$data <- column(j)
    aug$standardise <- map(j)
    attr(v, "augData") <- aug
    attr(v, "id") <- models[[j]]
    attr(v, "model") <- models[[j]]
    v
  })
  variables
}

# Evaluates `expr`, then puts R's random stream back as it was, so that the
# seeds derived there cost the user's stream nothing.
withLocalStream <- function(expr) {
  global <- globalenv()
  saved <- get0(".Random.seed", envir = global, inherits = FALSE)
  on.exit(if (is.null(saved)) {
    rm(".Random.seed", envir = global)
  } else {
    assign(".Random.seed", saved, envir = global)
  })
  expr
}

# The seeds of the runs 1..nbRun of every K in `Ks` (runs within K, K in
# the order given): the K-th draw of the stream seeded by `master` seeds the
# stream of that K, whose r-th draw is the seed of run r. A seed depends on
# (master, K, run) alone, not on the other pairs asked for, since the draws
# with replacement come one after the other whatever their number. Each
# stream is drawn once, so the cost is linear in the number of pairs.
runSeeds <- function(master, Ks, nbRun) {
  draws <- function(seed, size) {
    set.seed(seed, kind = "Mersenne-Twister", normal.kind = "Inversion",
             sample.kind = "Rejection")
    sample.int(.Machine$integer.max, size, replace = TRUE)
  }
  streams <- draws(master, max(Ks))[Ks]
  unlist(lapply(streams, draws, size = nbRun), use.names = FALSE)
}

# The number of processes used: at most one per (K, run) pair and one per
# core of the machine, with a message when the number asked for is lowered.
capCores <- function(cores, nbPair) {
  # (one process needs no count of the cores, which reading the system's
  # table of processors costs a process of its own)
  if (cores == 1L) return(1L)
  available <- detectedProcessors()
  used <- as.integer(min(cores, nbPair, available))
  if (used < cores) {
    message(sprintf("'cores' lowered from %d to %d (%s)", cores, used,
                    if (used == nbPair && nbPair < available) {
                      sprintf("%d (K, run) pairs to run", nbPair)
                    } else {
                      sprintf("the machine has %d cores", available)
                    }))
  }
  used
}

# One call of the routine, in its quiet mode (no print-out to discard), on
# its own copy of the strategy. The routine's warning is dropped, since the
# status slot carries its text; an error becomes the status of an empty
# result, so that one failing K does not lose the others. The limits of
# setTimeLimit() are not failures of a K: their error ends the call, as an
# interrupt does.
runOnce <- function(variables, strategy, K, seed, threads = 1L) {
  strategy@seed <- as.integer(seed)
  strategy@threads <- threads
  tryCatch({
    model <- runModel(strategy)
    withCallingHandlers(
      .Call("RKorvane_korvaneClusterQuiet", variables, model, K, PACKAGE = "RKorvane"),
      warning = function(w) {
        if (startsWith(conditionMessage(w), "the clustering did not succeed")) {
          invokeRestart("muffleWarning")
        }
      })
    model@results
  }, error = function(e) {
    if (isTimeLimit(e)) stop(e)
    failedResults(conditionMessage(e), seed)
  })
}

# The model object of one run of `strategy`, a strategy the caller has
# validated: korvaneModel() would validate it again for every run, which on
# small data costs as much as the run's own R code.
runModel <- function(strategy) {
  empty <- emptyObjects()
  model <- empty$model
  model@strategy <- strategy
  model@results <- empty$results
  model
}

# An empty model object and results object, made on first use and kept: a
# run's model starts from a copy of them, which costs a third of new()'s
# time (the routine writes its results into a copy of a shared results
# object, see unsharedResults()).
emptyObjects <- local({
  cache <- NULL
  function() {
    if (is.null(cache)) {
      cache <<- list(model = methods::new("KorvaneModel"), results = korvaneResults())
    }
    cache
  }
})

# Whether `e` is R's error for a limit of setTimeLimit() or
# setSessionTimeLimit() (its text, in the session's language).
isTimeLimit <- function(e) {
  limits <- c("reached elapsed time limit", "reached CPU time limit",
              "reached session elapsed time limit", "reached session CPU time limit")
  conditionMessage(e) %in% c(limits, gettext(limits, domain = "R"))
}

# A collection of the young generations only, where column-sized
# temporaries were just dropped: it frees them in about a millisecond,
# where a full collection takes tens.
collectYoung <- function() invisible(gc(verbose = FALSE, full = FALSE))

# `results` with the partition and posterior probabilities it was fitted
# with, from `estimate` (its parameters and log-likelihood as the routine
# wrote them): one E-step of the routine on `variables`. Should that E-step
# not give the run's log-likelihood to the bit, the memberships would not be
# the run's either: the run is made again (`rerun`), from its seed, instead.
recomputedMemberships <- function(results, estimate, variables, strategy, threads, rerun) {
  strategy@threads <- threads
  model <- runModel(strategy)
  lnL <- .Call("RKorvane_korvaneMemberships", variables, model, results@nbCluster,
               estimate$parameters, results@proportions, PACKAGE = "RKorvane")
  if (!identical(lnL, estimate$lnlikelihood)) return(rerun())
  results@partition <- model@results@partition
  results@proba <- model@results@proba
  results
}

# `results` without its n x K probabilities and n labels, which only the
# chosen clustering keeps by default (the others can be recomputed from
# their parameters, see membershipsOf()).
withoutMemberships <- function(results) {
  results@proba <- matrix(numeric(0), 0L, ncol(results@proba))
  results@partition <- numeric(0)
  results
}

failedResults <- function(status, seed) {
  results <- korvaneResults()
  results@status <- status
  results@seed <- as.integer(seed)
  results
}

# What mclapply() returns for a task whose worker died or raised an error
# outside runOnce(), turned into a failed result like the others.
workerFailure <- function(result, K) {
  if (methods::is(result, "KorvaneResults")) return(result)
  reason <- if (inherits(result, "try-error")) {
    conditionMessage(attr(result, "condition"))
  } else {
    "the worker process ended without a result"
  }
  failedResults(paste("error:", reason), NA_integer_)
}

succeeded <- function(results) {
  identical(results@status, "ok") && isTRUE(is.finite(results@lnlikelihood)) &&
    results@nbCluster > 0L
}

# The index of the run to keep among the runs of one K: the largest
# log-likelihood among those that succeeded, else the first.
bestRun <- function(results) {
  ok <- vapply(results, succeeded, logical(1))
  if (!any(ok)) return(1L)
  # By the likelihood, as the routine ranks its starts and tries: the
  # prior regularises each estimate, it does not choose between maxima.
  lnL <- vapply(results, function(r) r@lnlikelihood, numeric(1))
  lnL[!ok] <- -Inf
  which.max(lnL)
}

# What the estimation maximised: the log-likelihood plus the log prior
# density of the estimate (0 without a prior, and for results of a version
# without the slot).
penalizedLogLik <- function(results) {
  lnPrior <- if (methods::.hasSlot(results, "lnPrior")) results@lnPrior else 0
  results@lnlikelihood + if (length(lnPrior) == 1L && !is.na(lnPrior)) lnPrior else 0
}

mapClassification <- function(proba) max.col(proba, ties.method = "first")

# The K with the smallest criterion (the smallest such K on a tie), NA when
# no K has one.
chooseK <- function(criteria, criterion) {
  values <- criteria[[criterion]]
  if (all(is.na(values))) return(NA_integer_)
  criteria$K[which.min(values)]
}

# A warning only when a whole K is lost: a failed run of a K that has
# another run that succeeded costs the user nothing.
# `data()` gives the data matrix, made only when a K is lost.
warnFailures <- function(runs, criteria, data = function() NULL, models = NULL) {
  lost <- criteria$K[is.na(criteria$BIC)]
  if (length(lost) == 0L) return(invisible())
  warning(sprintf(
    "no run succeeded for K = %s, which cannot be chosen. %s (the routine's reports are in the slot 'runs')",
    paste(lost, collapse = ", "), lostKText(lost, runs, criteria, data(), models)), call. = FALSE)
}

# The K whose mixtures have more free parameters than the data have rows:
# their criteria rest on estimates the data cannot pin down.
warnOverparameterised <- function(criteria, n) {
  # (a K lost is named by warnFailures already)
  over <- which(!is.na(criteria$BIC) & criteria$nbFreeParameter > n)
  if (length(over) == 0L) return(invisible())
  warning(sprintf(paste0("%s: more free parameters than the %d rows of the data (%s); ",
                         "their estimates and criteria say little"),
                  paste0("K = ", criteria$K[over], collapse = ", "), n,
                  paste(criteria$nbFreeParameter[over], collapse = ", ")), call. = FALSE)
}

progressLine <- function(K, results, n) {
  ok <- vapply(results, succeeded, logical(1))
  if (!any(ok)) {
    return(sprintf("K = %d: no run succeeded (%s)", K, results[[1L]]@status))
  }
  best <- results[[bestRun(results)]]
  sprintf("K = %d: logLik %s, BIC %s (%d of %d runs succeeded)", K,
          format(best@lnlikelihood, nsmall = 2),
          format(bicValue(best@lnlikelihood, best@nbFreeParameter, n), nsmall = 2),
          sum(ok), length(results))
}

# The `imputed` table of `results` with the names of its cells added:
# `column` (the data's column at `position`) and, for a categorical column,
# `level` (the label of the level code in `value`; NA for other columns).
namedImputations <- function(results, columns, levels) {
  imputed <- results@imputed
  if (is.null(imputed$position)) return(results)
  column <- columns[imputed$position]
  level <- rep(NA_character_, nrow(imputed))
  for (name in intersect(names(levels), column)) {
    here <- which(column == name)
    level[here] <- levels[[name]][imputed$value[here]]
  }
  results@imputed <- plainFrame(position = imputed$position, column = column, row = imputed$row,
                                value = imputed$value, level = level)
  results
}
