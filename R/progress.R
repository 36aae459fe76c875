# The progress display of korvane(): a cli progress bar over the (K, run)
# pairs, moved on within a pair by the routine, which calls iterationTick()
# between its iterations (through the same check that lets a user interrupt
# through). A unit of work is one iteration on one cluster, so a pair of K
# clusters weighs K times its expected number of iterations, and the bar's
# estimate of the time left holds across K.

progressState <- new.env(parent = emptyenv())
progressState$bar <- NULL

# Called by the routine between iterations, with the number of iterations
# made since its last call (it calls at most every few milliseconds); does
# nothing when no bar is shown (korvaneCluster(), korvaneMPI(), a call
# without progress).
iterationTick <- function(iterations = 1L) {
  bar <- progressState$bar
  if (is.null(bar)) return(invisible(NULL))
  progressState$pairTicks <- progressState$pairTicks + iterations * progressState$step
  # The guess of a pair's iterations may be short: the bar waits at the
  # pair's end until the pair ends.
  done <- min(progressState$spent + progressState$pairTicks, progressState$pairEnd)
  # A display that fails is put away; it never fails the clustering.
  tryCatch(cli::cli_progress_update(set = done, id = bar),
           error = function(e) progressState$bar <- NULL)
  invisible(NULL)
}

# A bar for `runs` (a data frame with a column K), in the frame `envir` (the
# bar closes when that frame ends, also by an error or an interrupt), or
# NULL when none is shown.
startProgress <- function(runs, strategy, n, show, envir) {
  progressState$bar <- NULL
  if (!show) return(invisible(NULL))
  weights <- runs$K * expectedIterations(strategy, n)
  progressState$weights <- weights
  progressState$spent <- 0
  progressState$expected <- 0
  progressState$pairTicks <- 0
  progressState$bar <- cli::cli_progress_bar(
    total = sum(weights), clear = TRUE, auto_terminate = FALSE, .envir = envir,
    format = "korvane {cli::pb_status} {cli::pb_bar} {cli::pb_percent} | ETA {cli::pb_eta}")
  invisible(progressState$bar)
}

# Before pair `i` (K = `K`, run `run` of `nbRun`). The pairs that ended
# correct the guess of the others: their work so far over its guess scales
# the pairs left, so that the bar's total and time left follow the data.
progressPair <- function(i, K, run, nbRun) {
  if (is.null(progressState$bar)) return(invisible(NULL))
  weights <- progressState$weights
  if (i > 1L) {
    progressState$spent <- progressState$spent + progressState$pairTicks
    progressState$expected <- progressState$expected + weights[i - 1L]
  }
  ratio <- if (progressState$expected > 0) progressState$spent / progressState$expected else 1
  if (!is.finite(ratio) || ratio <= 0) ratio <- 1
  left <- progressState$spent + cumsum(weights[i:length(weights)] * ratio)
  progressState$pairEnd <- left[1L]
  progressState$pairTicks <- 0
  progressState$step <- K
  status <- if (nbRun > 1L) sprintf("K = %d (run %d of %d)", K, run, nbRun) else sprintf("K = %d", K)
  tryCatch(cli::cli_progress_update(set = progressState$spent, total = left[length(left)],
                                    status = status, id = progressState$bar),
           error = function(e) progressState$bar <- NULL)
  invisible(NULL)
}

stopProgress <- function() {
  if (!is.null(progressState$bar)) {
    try(cli::cli_progress_done(id = progressState$bar), silent = TRUE)
  }
  progressState$bar <- NULL
  invisible(NULL)
}

# The iterations one run makes, roughly: the short EM runs of the
# initialisation, the burn-in and the long SEM runs (shortened on many rows
# as the routine shortens them), and a guess of the EM iterations to
# convergence.
expectedIterations <- function(strategy, n) {
  chain <- function(value, full, least) {
    if (!is.na(value)) return(value)
    if (n <= 1000) full else max(least, round(full * sqrt(1000 / n)))
  }
  init <- if (identical(strategy@initMethod, "smallEMInit")) {
    strategy@nbTrialInInit * strategy@nbInitIter
  } else {
    1
  }
  init + chain(strategy@nbBurnInIter, 20, 2) + chain(strategy@nbIter, 50, 5) +
    min(strategy@nbEMIter, 100)
}
