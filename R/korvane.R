#' Cluster a data frame over a range of numbers of clusters
#'
#' Fits a finite mixture model for every number of clusters in `nbCluster`,
#' computes the BIC and the ICL of each, and keeps the clustering the
#' criterion prefers. Every column is one variable; the columns with the
#' same model form one data set, and the data sets are independent given
#' the cluster.
#'
#' For every K and every run the native routine is called once, on objects
#' made for that call, with its own seed. The seeds come from one master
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
#' and its spread in every cluster would be 0.
#'
#' @section Missing values:
#' By default (`korvaneStrategy(missing = "error")`) a missing value (`NA`)
#' is an error naming its column and row. With
#' `strategy = korvaneStrategy(missing = "sample")` the data sets holding
#' missing cells are clustered by models that fill each cell with its
#' column's mean, then draw it from the current mixture at every SEM
#' iteration and replace it by its expected value during EM; the final
#' values are in the `imputed` slot of the results.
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
#' A run whose estimation fails (after all its tries) is listed with its
#' status in the `runs` slot and is never kept; a K all of whose runs failed
#' has `NA` log-likelihood and criteria and is never chosen, and the call ends
#' with a warning naming it.
#'
#' @param data A data frame or a numeric matrix, one row per sample, without
#'   missing or infinite values (unless the strategy draws missing values).
#'   Numeric columns are modelled as Gaussian unless `models` says
#'   otherwise; factor, ordered, logical and character columns are
#'   categorical variables (character and logical columns read as factors,
#'   their levels sorted as [factor()] sorts them; levels no row has are
#'   dropped).
#' @param nbCluster The numbers of clusters to try: whole numbers from 1 to
#'   the number of rows.
#' @param models `NULL` (each column the model of its class, below), one
#'   model name for every column, one per column in column order, or model
#'   names named by column (the columns not named get the model of their
#'   class); see the section Models. By class: a double column is
#'   `"Gaussian_sjk"`; a factor, ordered, logical or character column
#'   `"Categorical_pjk"` (and only that); an integer column `"Gaussian_sjk"`
#'   unless it is named `"Poisson_ljk"`, since an integer column is not
#'   always a count (years, identifiers, scores).
#' @param criterion `"ICL"` (the default) or `"BIC"`: the criterion the
#'   number of clusters is chosen by.
#' @param strategy A [KorvaneStrategy-class] object; by default
#'   [korvaneStrategy()].
#' @param nbRun The number of independent runs for every K; the run with the
#'   largest log-likelihood is kept.
#' @param cores The number of processes the (K, run) pairs are shared
#'   among, with [parallel::mclapply()]. Forked processes are not available
#'   on Windows, where one process runs them all.
#' @param verbose `TRUE` to report one line per K as the runs end. The
#'   routine's own print-out is never shown.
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
#' @export
korvane <- function(data, nbCluster = 2:6, models = NULL, criterion = c("ICL", "BIC"),
                    strategy = korvaneStrategy(), nbRun = 1L, cores = 1L,
                    verbose = FALSE) {
  call <- match.call()
  if (!methods::is(strategy, "KorvaneStrategy")) {
    stop("'strategy' must be a KorvaneStrategy object", call. = FALSE)
  }
  methods::validObject(strategy)
  mixed <- asMixedData(data, "data", allowMissing = identical(strategy@missing, "sample"))
  x <- mixed$x
  models <- resolveModels(models, colnames(x), defaultModels(colnames(x), mixed$levels))
  checkModelKinds(models, mixed$levels)
  checkModelData(x, models, "data", fitting = TRUE)
  checkCountData(x, models, "data", fitting = TRUE)
  nbCluster <- checkNbCluster(nbCluster, nrow(x))
  criterion <- match.arg(criterion)
  nbRun <- asCount(nbRun, "nbRun", min = 1L)
  cores <- asCount(cores, "cores", min = 1L)
  if (!is.logical(verbose) || length(verbose) != 1L || is.na(verbose)) {
    stop("'verbose' must be TRUE or FALSE", call. = FALSE)
  }
  if (.Platform$OS.type == "windows") cores <- 1L

  variables <- lapply(seq_len(ncol(x)), function(j) {
    levels <- mixed$levels[[colnames(x)[j]]]
    if (is.null(levels)) {
      korvaneVariable(x[, j], id = models[[j]], model = models[[j]], listMissing = list())
    } else {
      korvaneVariable(as.integer(x[, j]), id = models[[j]], model = models[[j]],
                      type = "categorical", listMissing = list(), levels = levels)
    }
  })
  master <- if (is.na(strategy@seed)) drawSeed() else strategy@seed
  runs <- expand.grid(run = seq_len(nbRun), K = nbCluster)[, c("K", "run")]
  runs$seed <- withLocalStream(mapply(runSeed, master, runs$K, runs$run))
  runStrategy <- strategy
  runStrategy@seed <- NA_integer_

  one <- function(i) runOnce(variables, runStrategy, runs$K[i], runs$seed[i])
  report <- function(K, kept) if (verbose) message(progressLine(K, kept, nrow(x)))
  if (cores == 1L) {
    # One K at a time, so that a verbose report comes as each K ends.
    results <- vector("list", nrow(runs))
    for (K in nbCluster) {
      rows <- which(runs$K == K)
      results[rows] <- lapply(rows, one)
      report(K, results[rows])
    }
  } else {
    # With the L'Ecuyer generator, mclapply() moves the user's stream on to
    # give each worker its own; the runs have their seeds already.
    results <- withLocalStream(parallel::mclapply(seq_len(nrow(runs)), one, mc.cores = cores))
    results <- lapply(seq_along(results), function(i) {
      workerFailure(results[[i]], runs$K[i])
    })
    for (K in nbCluster) report(K, results[runs$K == K])
  }
  runs$status <- vapply(results, function(r) r@status, character(1))
  runs$tries <- vapply(results, function(r) {
    if (length(r@nbTry) == 1L) r@nbTry else NA_integer_
  }, integer(1))
  runs$logLik <- vapply(results, function(r) {
    if (succeeded(r)) r@lnlikelihood else NA_real_
  }, numeric(1))

  kept <- lapply(nbCluster, function(K) {
    rows <- which(runs$K == K)
    rows[bestRun(results[rows])]
  })
  fits <- stats::setNames(results[unlist(kept)], nbCluster)
  criteria <- criteriaTable(fits, runs[unlist(kept), ], nrow(x))
  chosen <- chooseK(criteria, criterion)
  if (is.na(chosen)) {
    first <- which(runs$status != "ok")[1L]
    stop(sprintf("no run succeeded; the first failure (K = %d): %s", runs$K[first],
                 runs$status[first]), call. = FALSE)
  }
  warnFailures(runs, criteria)
  results <- fits[[as.character(chosen)]]
  methods::new("KorvaneFit", call = call, data = x, models = models, criterion = criterion,
               criteria = criteria, runs = runs, nbCluster = chosen, results = results,
               fits = fits, classification = mapClassification(results@proba),
               strategy = runStrategy, seed = master, levels = mixed$levels)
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

# The seed of run `run` for K clusters: the K-th draw of the stream seeded by
# `master` seeds the stream of that K, whose `run`-th draw is the seed. It
# depends on (master, K, run) alone, not on the other pairs asked for.
runSeed <- function(master, K, run) {
  draw <- function(seed, i) {
    set.seed(seed, kind = "Mersenne-Twister", normal.kind = "Inversion",
             sample.kind = "Rejection")
    sample.int(.Machine$integer.max, i, replace = TRUE)[i]
  }
  draw(draw(master, K), run)
}

# One call of the routine on its own copy of the strategy, with what it
# prints captured. The routine's warning is dropped, since the status slot
# carries its text; an error becomes the status of an empty result, so that
# one failing K does not lose the others.
runOnce <- function(variables, strategy, K, seed) {
  strategy@seed <- as.integer(seed)
  tryCatch({
    utils::capture.output(
      fit <- withCallingHandlers(
        korvaneClusterCall(variables, korvaneModel(strategy = strategy), K),
        warning = function(w) {
          if (startsWith(conditionMessage(w), "the clustering did not succeed")) {
            invokeRestart("muffleWarning")
          }
        }))
    fit@results
  }, error = function(e) failedResults(conditionMessage(e), seed))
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
  lnL <- vapply(results, function(r) r@lnlikelihood, numeric(1))
  lnL[!ok] <- -Inf
  which.max(lnL)
}

mapClassification <- function(proba) max.col(proba, ties.method = "first")

# One row per K of the runs kept: the criteria of those that succeeded, NA
# for the others. Smaller is better for both criteria.
criteriaTable <- function(fits, kept, n) {
  rows <- lapply(fits, function(r) {
    ok <- succeeded(r)
    p <- if (length(r@nbFreeParameter) == 1L) r@nbFreeParameter else NA_integer_
    bic <- -2 * r@lnlikelihood + p * log(n)
    icl <- if (ok) {
      bic - 2 * sum(log(r@proba[cbind(seq_len(nrow(r@proba)), mapClassification(r@proba))]))
    } else {
      NA_real_
    }
    data.frame(logLik = if (ok) r@lnlikelihood else NA_real_, nbFreeParameter = p,
               BIC = if (ok) bic else NA_real_, ICL = icl)
  })
  table <- cbind(data.frame(K = kept$K, run = kept$run, status = kept$status),
                 do.call(rbind, rows))
  rownames(table) <- NULL
  table
}

# The K with the smallest criterion (the smallest such K on a tie), NA when
# no K has one.
chooseK <- function(criteria, criterion) {
  values <- criteria[[criterion]]
  if (all(is.na(values))) return(NA_integer_)
  criteria$K[which.min(values)]
}

# A warning only when a whole K is lost: a failed run of a K that has
# another run that succeeded costs the user nothing.
warnFailures <- function(runs, criteria) {
  lost <- criteria$K[is.na(criteria$BIC)]
  if (length(lost) == 0L) return(invisible())
  reasons <- vapply(lost, function(K) runs$status[runs$K == K][1L], character(1))
  warning(sprintf(
    "no run succeeded for K = %s, which cannot be chosen (%s); see the slot 'runs'",
    paste(lost, collapse = ", "),
    paste(sprintf("K = %d: %s", lost, reasons), collapse = "; ")), call. = FALSE)
}

progressLine <- function(K, results, n) {
  ok <- vapply(results, succeeded, logical(1))
  if (!any(ok)) {
    return(sprintf("K = %d: no run succeeded (%s)", K, results[[1L]]@status))
  }
  best <- results[[bestRun(results)]]
  sprintf("K = %d: logLik %s, BIC %s (%d of %d runs succeeded)", K,
          format(best@lnlikelihood, nsmall = 2),
          format(-2 * best@lnlikelihood + best@nbFreeParameter * log(n), nsmall = 2),
          sum(ok), length(results))
}
