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
#' The default strategy adds, after the long SEM run, at most 200 EM
#' iterations from its last parameters (`nbEMIter = 200`): the SEM run ends on
#' a random draw near a maximum of the likelihood, and EM climbs to it, which
#' makes the log-likelihoods, and so the criteria, comparable across K.
#' Give a strategy with `nbEMIter = 0` to keep the SEM estimate.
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
#' A run whose estimation fails is listed with its status in the `runs`
#' slot and is never kept; a K all of whose runs failed has `NA` criteria
#' and is never chosen, and the call ends with a warning saying so.
#'
#' @param data A data frame of numeric columns or a numeric matrix, one row
#'   per sample, without missing or infinite values.
#' @param nbCluster The numbers of clusters to try: whole numbers from 1 to
#'   the number of rows.
#' @param models `NULL` (every column `"Gaussian_sjk"`), one model name for
#'   every column, one per column in column order, or model names named by
#'   column (the columns not named are `"Gaussian_sjk"`). The models are
#'   `"Gaussian_sjk"` (a Gaussian with one mean and standard deviation per
#'   variable and cluster) and `"Gamma_ajk_bjk"` (a Gamma law with one shape
#'   and scale per variable and cluster, for values > 0).
#' @param criterion `"ICL"` (the default) or `"BIC"`: the criterion the
#'   number of clusters is chosen by.
#' @param strategy A [KorvaneStrategy-class] object; by default
#'   [korvaneStrategy()] with `nbEMIter = 200`.
#' @param nbRun The number of independent runs for every K; the run with the
#'   largest log-likelihood is kept.
#' @param cores The number of processes the (K, run) pairs are shared
#'   among, with [parallel::mclapply()]. Forked processes are not available
#'   on Windows, where one process runs them all.
#' @param threads `NULL` (the default: those of `strategy`, see
#'   [korvaneStrategy()]) or the number of threads each run uses. The result
#'   does not depend on it. With `cores` > 1 every forked process runs one
#'   thread (OpenMP's threads do not survive a fork), so a `threads` > 1 is
#'   then lowered to 1, with a message.
#' @param verbose `TRUE` to report one line per K as the runs end. The
#'   routine's own print-out is never shown.
#' @return A [KorvaneFit-class] object: print it, or use [summary()],
#'   [plot()], [predict()], [logLik()], [stats::BIC()] and [coef()] on it.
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
#' @export
korvane <- function(data, nbCluster = 2:6, models = NULL, criterion = c("ICL", "BIC"),
                    strategy = korvaneStrategy(nbEMIter = 200L), nbRun = 1L, cores = 1L,
                    verbose = FALSE, threads = NULL) {
  call <- match.call()
  if (!methods::is(strategy, "KorvaneStrategy")) {
    stop("'strategy' must be a KorvaneStrategy object", call. = FALSE)
  }
  methods::validObject(strategy)
  x <- asDataMatrix(data, "data", allowMissing = identical(strategy@missing, "sample"))
  models <- resolveModels(models, colnames(x))
  checkModelData(x, models, "data", fitting = TRUE)
  nbCluster <- checkNbCluster(nbCluster, nrow(x))
  criterion <- match.arg(criterion)
  nbRun <- asCount(nbRun, "nbRun", min = 1L)
  cores <- asCount(cores, "cores", min = 1L)
  if (!is.logical(verbose) || length(verbose) != 1L || is.na(verbose)) {
    stop("'verbose' must be TRUE or FALSE", call. = FALSE)
  }
  if (.Platform$OS.type == "windows") cores <- 1L
  threads <- if (is.null(threads)) strategy@threads else asCount(threads, "threads", min = 1L)
  threads <- callThreads(threads, cores)

  variables <- lapply(seq_len(ncol(x)), function(j) {
    korvaneVariable(x[, j], id = models[[j]], model = models[[j]], listMissing = list())
  })
  master <- if (is.na(strategy@seed)) drawSeed() else strategy@seed
  runs <- expand.grid(run = seq_len(nbRun), K = nbCluster)[, c("K", "run")]
  runs$seed <- withLocalStream(mapply(runSeed, master, runs$K, runs$run))
  runStrategy <- strategy
  runStrategy@seed <- NA_integer_

  one <- function(i) runOnce(variables, runStrategy, runs$K[i], runs$seed[i], threads)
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
  runs$logLik <- vapply(results, function(r) r@lnlikelihood, numeric(1))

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
               strategy = runStrategy, seed = master)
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
runOnce <- function(variables, strategy, K, seed, threads = 1L) {
  strategy@seed <- as.integer(seed)
  strategy@threads <- threads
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
    data.frame(logLik = r@lnlikelihood, nbFreeParameter = p,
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

warnFailures <- function(runs, criteria) {
  failed <- runs$status != "ok"
  if (!any(failed)) return(invisible())
  lost <- criteria$K[is.na(criteria$BIC)]
  first <- which(failed)[1L]
  warning(sprintf(
    "%d of %d runs did not succeed%s (the first, K = %d: %s); failed runs are never chosen, see the slot 'runs'",
    sum(failed), length(failed),
    if (length(lost) > 0L) paste0(", every run for K = ", paste(lost, collapse = ", ")) else "",
    runs$K[first], runs$status[first]), call. = FALSE)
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
