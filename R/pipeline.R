# korvane() as a pipeline of named steps:
#
#   checkedJob()    the arguments and the data checked, the models resolved;
#   preparedJob()   the standardisation and the routine's variables;
#   runPlan()       the (K, run) pairs, their seeds, processes and threads;
#   fitEachK()      every K fitted, its best run kept, its criteria row;
#   assembleFit()   the KorvaneFit, shared with korvaneMPI() and the
#                   selection.
#
# A job is an environment the steps fill in: what only a step needs (the
# checked data matrix) ends with that step, and what the call no longer
# needs (the routine's variables, before the fit's copy of the data) is let
# go of where it is no longer needed. Which memberships are held between
# the K, and when the memory the steps leave is collected, is decided by
# one object (memoryPolicy()).

# The checks of korvane() on its arguments and data: a job of the data as
# the routine reads them (`source`: the caller's data frame or matrix, or
# the data frame of level codes beside its other columns, shared rather
# than copied), the models, and the choices of the call.
checkedJob <- function(data, nbCluster, models, criterion, strategy, nbRun, cores, verbose,
                       keep, threads, lower, upper, memory) {
  checkStrategyObject(strategy)
  data <- withoutIdentifierColumns(data)
  rowNames <- userRowNames(data)
  mixed <- asMixedData(data, "data", allowMissing = !identical(strategy@missing, "error"))
  x <- mixed$x
  memory$sized(nrow(x), ncol(x))
  # The checks leave column-sized garbage behind them: on large data it goes
  # now, not after the routine has made its own copy.
  memory$collect()
  models <- resolveModels(models, colnames(x), defaultModels(colnames(x), mixed$levels))
  checkModelKinds(models, mixed$levels)
  tellTwoValuedColumns(twoValuedColumns(x, models))
  checkModelData(x, models, "data", fitting = TRUE)
  checkCountData(x, models, "data", fitting = TRUE)
  intervals <- intervalBounds(lower, upper, x, models, strategy)
  checkObservedValues(x, models, intervals$known)
  checkJointCellsCollinear(x, models)
  marginalNA <- identical(strategy@missing, "marginal") && anyNA(x)
  if (marginalNA) checkMarginalData(x, models, known = intervals$known)
  nbCluster <- checkNbCluster(nbCluster, nrow(x))
  criterion <- matchChoice(criterion, c("ICL", "BIC"), "criterion")
  keep <- matchChoice(keep, c("chosen", "all"), "keep")
  nbRun <- asCount(nbRun, "nbRun", min = 1L)
  cores <- asCount(cores, "cores", min = 1L)
  if (!is.logical(verbose) || length(verbose) != 1L || is.na(verbose)) {
    stop("'verbose' must be TRUE or FALSE", call. = FALSE)
  }
  if (.Platform$OS.type == "windows") cores <- 1L
  threads <- if (is.null(threads)) strategy@threads else asCount(threads, "threads", min = 1L)
  job <- list2env(list(
       source = if (length(mixed$levels) > 0L) mixed$codes else data, columns = colnames(x),
       n = nrow(x), rowNames = rowNames, levels = mixed$levels, models = models,
       intervals = intervals,
       # The cells with a density: all of them, but for the missing cells
       # under the marginal likelihood (an interval cell has a probability,
       # not a density: it is not counted).
       nbObserved = if (marginalNA) colSums(!is.na(x)) else nrow(x),
       drawsMissing = identical(strategy@missing, "sample") && anyNA(x),
       nbCluster = nbCluster, criterion = criterion, keep = keep, nbRun = nbRun, cores = cores,
       verbose = verbose, threads = threads, strategy = strategy), parent = emptyenv())
  job
}

# `data` without the columns that name the rows rather than describe them
# (identifierColumns()), with a warning naming them; refused when no other
# column is left.
withoutIdentifierColumns <- function(data) {
  identifiers <- identifierColumns(data)
  if (length(identifiers) == 0L) return(data)
  if (length(identifiers) == ncol(data)) {
    stop(sprintf(paste0("every column of 'data' (%s) has a level of its own for nearly ",
                        "every row: there is nothing to cluster"),
                 paste0("'", identifiers, "'", collapse = ", ")), call. = FALSE)
  }
  warning(sprintf(paste0("column%s %s of 'data' name%s the rows rather than describe them ",
                         "(a level of its own for nearly every row) and %s left out; ",
                         "give them as factors of fewer levels to cluster them"),
                  if (length(identifiers) > 1L) "s" else "",
                  paste0("'", identifiers, "'", collapse = ", "),
                  if (length(identifiers) > 1L) "" else "s",
                  if (length(identifiers) > 1L) "are" else "is"), call. = FALSE)
  data[, setdiff(names(data), identifiers), drop = FALSE]
}

tellTwoValuedColumns <- function(two) {
  if (length(two) == 0L) return(invisible())
  message(sprintf(paste0("column%s %s of 'data' take%s two values only and %s modelled as ",
                         "Gaussian; as factor() or logical columns they would be categorical"),
                  if (length(two) > 1L) "s" else "", paste0("'", two, "'", collapse = ", "),
                  if (length(two) > 1L) "" else "s", if (length(two) > 1L) "are" else "is"))
}

# What the routine is handed, added to the job: the standardisation of
# every column, the interval cells (those too narrow for two bounds on the
# routine's scale fitted as their midpoints, see narrowCells(), and counted
# as observed) and the routine's variables.
preparedJob <- function(job, memory) {
  memory$collect()
  job$standard <- standardisation(job$source, job$models)
  checkStandardisedData(job$source, job$models, job$standard)
  split <- narrowCells(job$intervals, job$standard, job$models)
  job$intervals <- split$intervals
  job$narrow <- split$narrow
  if (!is.null(job$narrow)) {
    job$nbObserved <- job$nbObserved + tabulate(job$narrow$column, length(job$columns))
  }
  job$variables <- routineVariables(job$source, job$models, job$standard, job$levels,
                                    job$intervals, job$narrow)
  memory$collect()
  # The variables read and checked by the routine once for every K and run
  # (and their standardised copy made once, when the memory policy holds it).
  job$prepared <- .Call("RKorvane_prepareData", job$variables, memory$holdsData(),
                        PACKAGE = "RKorvane")
  invisible(job)
}

# The runs of a job: one row per (K, run) pair, runs within K, with its seed
# from the master seed (see runSeeds()); the processes and threads they
# use, and the strategy they run (its seed given per run).
runPlan <- function(job) {
  master <- if (is.na(job$strategy@seed)) drawSeed() else job$strategy@seed
  # (expand.grid(run, K)[, c("K", "run")], at a fiftieth of its cost)
  runs <- plainFrame(K = rep(job$nbCluster, each = job$nbRun),
                     run = rep(seq_len(job$nbRun), times = length(job$nbCluster)))
  runs$seed <- withLocalStream(runSeeds(master, job$nbCluster, job$nbRun))
  cores <- capCores(job$cores, nrow(runs))
  strategy <- job$strategy
  strategy@seed <- NA_integer_
  list(master = master, runs = runs, cores = cores, threads = callThreads(job$threads, cores),
       strategy = strategy)
}

# Run `i` of the plan: the routine's results on the data's scale, the
# estimate on the routine's scale attached (attribute "estimate"; it goes,
# also out of a forked process, into the fit's frame), and a degenerate
# estimate made a failed run.
fitRun <- function(job, plan, i) {
  runs <- plan$runs
  progressPair(i, runs$K[i], runs$run[i], job$nbRun)
  results <- runOnce(job$prepared, plan$strategy, runs$K[i], runs$seed[i], plan$threads)
  finishedRun(results, job$standard, job$nbObserved, job$intervals, job$narrow, job$columns)
}

# The routine's `results` as a run of the fit: mapped to the data's scale
# (`nbObserved` cells with a density per column), the narrow interval cells
# counted, the estimate on the routine's scale attached, and an estimate
# that says "ok" but cannot be used (a cluster on one value has a zero
# standard deviation) made a failed run like the others. `verdict` joins
# the degeneracy found here to that of the other processes of korvaneMPI().
finishedRun <- function(results, standard, nbObserved, intervals, narrow, columns,
                        verdict = function(degenerate) degenerate) {
  estimate <- standardEstimate(results)
  results <- withCellsCounted(unstandardiseResults(results, standard, nbObserved), intervals,
                              narrow)
  estimate$reported <- results@parameters
  attr(results, "estimate") <- estimate
  if (identical(results@status, "ok")) {
    degenerate <- verdict(degenerateEstimate(results, columns))
    if (nzchar(degenerate)) results@status <- degenerate
  }
  results
}

# The BIC of a fit of log-likelihood `lnL` with `p` free parameters on `n`
# rows: the one formula of the package.
bicValue <- function(lnL, p, n) -2 * lnL + p * log(n)

# The row of the criteria of `results`, the run `run` kept for K: its
# criteria when it succeeded, NA otherwise. Smaller is better for both.
# `total` adds the entropy term over the processes of korvaneMPI(), whose
# results hold the posterior probabilities of this process's rows only.
criteriaRow <- function(results, K, run, n, total = function(x) x) {
  ok <- succeeded(results)
  p <- if (length(results@nbFreeParameter) == 1L) results@nbFreeParameter else NA_integer_
  bic <- bicValue(results@lnlikelihood, p, n)
  icl <- if (ok) {
    # (a row's MAP posterior is its largest: the sum of their logs, taken
    # without row-sized temporaries)
    bic - 2 * total(.Call("RKorvane_sumLogRowMaximum", results@proba, PACKAGE = "RKorvane"))
  } else {
    NA_real_
  }
  list(K = K, run = run, status = results@status,
       logLik = if (ok) results@lnlikelihood else NA_real_,
       penalizedLogLik = if (ok) penalizedLogLik(results) else NA_real_,
       nbFreeParameter = p, BIC = if (ok) bic else NA_real_, ICL = icl)
}

# The criteria table of the rows `rows` (criteriaRow()), one row per K,
# made at once (a data frame per K would cost more than the R code of a
# small data set's run).
criteriaFrame <- function(rows) {
  column <- function(name) unlist(lapply(rows, `[[`, name), use.names = FALSE)
  plainFrame(K = column("K"), run = column("run"), status = column("status"),
             logLik = column("logLik"), penalizedLogLik = column("penalizedLogLik"),
             nbFreeParameter = column("nbFreeParameter"), BIC = column("BIC"),
             ICL = column("ICL"))
}

# The data frame of the vectors given (named arguments), the one
# data.frame(..., stringsAsFactors = FALSE) makes of them, built directly
# where every vector is plain (atomic, without attributes) and all are of
# one length: data.frame() checks and converts each column, a third of a
# millisecond a table, several times a call (a K's imputations, the
# criteria), which on small data is a tenth of the R side of the call.
plainFrame <- function(...) {
  columns <- list(...)
  n <- length(columns[[1L]])
  plain <- vapply(columns, function(v) is.atomic(v) && is.null(attributes(v)) && length(v) == n,
                  logical(1))
  if (!all(plain)) return(data.frame(..., stringsAsFactors = FALSE))
  structure(columns, class = "data.frame", row.names = .set_row_names(n))
}

# The runs of one K (`results`, their numbers `run`): the index of the run
# kept and its criteria row.
bestOfK <- function(results, K, run, n, total = function(x) x) {
  best <- bestRun(results)
  list(best = best, row = criteriaRow(results[[best]], K, run[best], n, total))
}

# Every K of the plan fitted: the results of every run (only the
# memberships the memory policy holds), the index of the run kept for each K and the
# criteria of the runs kept.
fitEachK <- function(job, plan, memory) {
  runs <- plan$runs
  nbCluster <- job$nbCluster
  results <- vector("list", nrow(runs))
  kept <- stats::setNames(integer(length(nbCluster)), nbCluster)
  rows <- vector("list", length(nbCluster))
  one <- function(i) fitRun(job, plan, i)
  # The run kept for the k-th K and its criteria row, computed as soon as
  # the runs of that K end; the runs not kept need no memberships.
  keepBest <- function(k) {
    mine <- which(runs$K == nbCluster[k])
    if (job$verbose) message(progressLine(nbCluster[k], results[mine], job$n))
    chosen <- bestOfK(results[mine], nbCluster[k], runs$run[mine], job$n)
    kept[k] <<- mine[chosen$best]
    rows[[k]] <<- chosen$row
    others <- setdiff(mine, kept[k])
    results[others] <<- lapply(results[others], withoutMemberships)
  }
  if (plan$cores == 1L) {
    # One K at a time, so that a verbose report comes as each K ends and the
    # memory policy holds only the memberships it needs while the next K
    # runs.
    startProgress(runs, plan$strategy, job$n, job$verbose || interactive(), environment())
    on.exit(stopProgress(), add = TRUE)
    for (k in seq_along(nbCluster)) {
      mine <- which(runs$K == nbCluster[k])
      results[mine] <- lapply(mine, one)
      keepBest(k)
      results <- memory$afterK(results, kept, rows, k)
      # The memberships freed go back before the next K's routine reads the
      # data again.
      memory$collect()
    }
    stopProgress()
  } else {
    # With the L'Ecuyer generator, mclapply() moves the user's stream on to
    # give each worker its own; the runs have their seeds already.
    results <- withLocalStream(parallel::mclapply(seq_len(nrow(runs)), one,
                                                  mc.cores = plan$cores))
    results <- lapply(seq_along(results), function(i) workerFailure(results[[i]], runs$K[i]))
    for (k in seq_along(nbCluster)) keepBest(k)
  }
  list(results = results, kept = kept, criteria = criteriaFrame(rows), rerun = one)
}

# The runs table of korvane(): the plan's pairs with the status, tries,
# E-steps and log-likelihoods of their results.
runsTable <- function(runs, results) {
  runs$status <- vapply(results, function(r) r@status, character(1))
  runs$tries <- vapply(results, function(r) {
    if (length(r@nbTry) == 1L) r@nbTry else NA_integer_
  }, integer(1))
  runs$eSteps <- vapply(results, function(r) {
    if (length(r@nbEStep) == 2L) r@nbEStep[["all"]] else NA_integer_
  }, integer(1))
  runs$logLik <- vapply(results, function(r) {
    if (succeeded(r)) r@lnlikelihood else NA_real_
  }, numeric(1))
  runs$penalizedLogLik <- vapply(results, function(r) {
    if (succeeded(r)) penalizedLogLik(r) else NA_real_
  }, numeric(1))
  runs
}

# The K chosen by `criterion`; when none can be, an error saying in the
# data's terms why (`data()` gives the data matrix, made only then), and a
# warning naming the K lost otherwise.
chosenK <- function(criteria, criterion, runs, models, data = function() NULL) {
  chosen <- chooseK(criteria, criterion)
  if (is.na(chosen)) {
    stop(sprintf("no K could be fitted: %s (the routine's reports are in the runs' status)",
                 lostKText(criteria$K, runs, criteria, data(), models)), call. = FALSE)
  }
  warnFailures(runs, criteria, data, models)
  chosen
}

# The fit of a job, from the runs of every K (fitEachK()): the chosen K's
# memberships (recomputed when the memory policy did not hold them), the
# frame of the estimates on the routine's scale, and the data as a matrix.
assembleJob <- function(call, job, plan, fitted, memory) {
  runs <- runsTable(plan$runs, fitted$results)
  fits <- stats::setNames(fitted$results[fitted$kept], job$nbCluster)
  fitted$results <- NULL
  dataOf <- function() dataMatrix(job$source, job$columns)
  chosen <- chosenK(fitted$criteria, job$criterion, runs, job$models, dataOf)
  warnOverparameterised(fitted$criteria, job$n)
  name <- as.character(chosen)
  fits[[name]] <- memory$restore(fits[[name]], plan, function() fitted$rerun(fitted$kept[[name]]))
  frame <- list(standard = job$standard, intervals = job$intervals, narrow = job$narrow,
                estimates = lapply(fits, function(r) if (succeeded(r)) attr(r, "estimate")))
  fits <- lapply(fits, function(r) {
    attr(r, "estimate") <- NULL
    r
  })
  if (job$keep == "chosen") fits <- onlyChosenMemberships(fits, chosen)
  memory$release()
  # The garbage of the runs goes before the fit's copy of the data is made.
  memory$collect()
  x <- dataOf()
  job$source <- NULL
  if (!is.null(job$rowNames)) rownames(x) <- job$rowNames
  fits <- lapply(fits, namedImputations, columns = job$columns, levels = job$levels)
  assembleFit(call, x, job$models, job$criterion, fitted$criteria, runs, fits, chosen,
              job$keep, plan$strategy, plan$master, job$levels, frame = frame)
}

# `fits` (named by K) with the memberships of the chosen K only.
onlyChosenMemberships <- function(fits, chosen) {
  other <- names(fits) != as.character(chosen)
  fits[other] <- lapply(fits[other], withoutMemberships)
  fits
}

# The KorvaneFit of a clustering over several K, whichever way it was
# fitted (korvane(), korvaneMPI(), the selection): `fits` the results of
# every K (named by K), `chosen` the K kept; with keep = "chosen" only its
# memberships are kept.
assembleFit <- function(call, data, models, criterion, criteria, runs, fits, chosen, keep,
                        strategy, seed, levels, frame = list(), selection = list()) {
  if (keep == "chosen") fits <- onlyChosenMemberships(fits, chosen)
  results <- fits[[as.character(chosen)]]
  methods::new("KorvaneFit", call = call, data = data, models = models, criterion = criterion,
               criteria = criteria, runs = runs, nbCluster = chosen, results = results,
               fits = fits, classification = mapClassification(results@proba),
               strategy = strategy, seed = seed, levels = levels, frame = frame,
               selection = selection)
}
