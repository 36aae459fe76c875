#' Cluster rows spread across MPI processes
#'
#' The clustering of [korvane()] for data whose rows are spread over
#' several processes, started with `mpirun -np P Rscript script.R` (or
#' `mpirun --hostfile hosts ...` across machines). Every process calls
#' `korvaneMPI()` on its own rows (the same columns, models and arguments on
#' every process) and gets the same parameters, log-likelihood, criteria and
#' chosen K, with the posterior probabilities and the classification of its
#' own rows.
#'
#' An estimation is a sum over the rows: every E-, C- and S-step is local to
#' a row, and an M-step needs only per-cluster sums (weights, sums of values,
#' of squares and of logarithms, level counts) and the log-likelihood, a few
#' hundred numbers whatever the number of rows. Each process computes them
#' over its rows and the processes add them up (an all-reduce) a few times
#' per iteration, so that every process takes the same steps.
#'
#' For every K:
#' * the start is the same on every process: a subsample of max(1000, 200 K)
#'   rows (or every row, when there are fewer) is drawn from the rows of all
#'   processes, taken in rank order, with the seed of K; every process
#'   receives it and runs on it the single-process strategy of [korvane()]
#'   with that seed (the same computation on every process, hence the same
#'   estimate); each process then labels its rows by their most probable
#'   cluster under that estimate;
#' * from those labels, the SEM burn-in and long run of `strategy` and its
#'   EM run to convergence are made over the rows of all processes. The
#'   S-steps draw from a stream per process, derived from the seed of K and
#'   the process's rank, so a run is reproducible for a given number of
#'   processes (and the same rows in each).
#'
#' The columns are standardised with the means and spreads of all rows,
#' and categorical levels are those seen on any process. A failure on one
#' process (rows it cannot read, bad values) ends the call on every process
#' with an error naming the process and the cause; an unexpected failure
#' after the estimation started (a lost process, memory) aborts the MPI job
#' after printing its cause, rather than leaving the others waiting.
#'
#' Missing values are not drawn across processes: `strategy` must have
#' `missing = "error"`. `nbRun`, `cores` and `keep` have no counterpart: one
#' run per K, the chosen K's probabilities kept.
#'
#' @param data The rows of this process: a data frame or a numeric matrix, as
#'   for [korvane()], with the same columns on every process.
#' @param nbCluster,models,criterion,strategy,threads As for [korvane()],
#'   the same on every process.
#' @param comm The communicator: an Rmpi communicator number (0, the
#'   default, is MPI_COMM_WORLD, every process `mpirun` started; the package
#'   Rmpi must be installed), or a list made by [korvaneCommunicator()].
#' @return A [KorvaneFit-class] object whose `data`, `classification` and
#'   posterior probabilities are those of this process's rows; its
#'   parameters, log-likelihood and criteria are those of all rows.
#' @seealso [korvane()]; the section "Beyond one machine" of the README for
#'   a complete script.
#' @examples
#' \dontrun{
#' # script.R, run with: mpirun -np 4 Rscript script.R
#' library(RKorvane)
#' library(Rmpi)
#' rank <- mpi.comm.rank(0)
#' rows <- read.csv(sprintf("rows-%d.csv", rank))
#' fit <- korvaneMPI(rows, nbCluster = 2:6, strategy = korvaneStrategy(seed = 1L))
#' if (rank == 0) print(fit)
#' invisible(mpi.finalize())
#' }
#' @export
korvaneMPI <- function(data, nbCluster = 2:6, models = NULL, criterion = c("ICL", "BIC"),
                       strategy = korvaneStrategy(), comm = 0L, threads = NULL) {
  call <- match.call()
  cm <- if (is.list(comm)) checkCommunicator(comm) else mpiCommunicator(comm)
  local <- agree(cm, function() {
    prepareLocalRows(data, models, strategy, criterion, threads)
  })
  global <- agree(cm, function() joinColumns(cm, local))
  x <- global$x
  models <- global$models
  levels <- global$levels
  N <- global$N
  nbCluster <- agree(cm, function() checkNbCluster(nbCluster, N))
  criterion <- local$criterion
  threads <- local$threads
  columns <- colnames(x)
  standard <- globalStandardisation(cm, x, models)
  master <- if (is.na(strategy@seed)) drawSeed() else strategy@seed
  master <- as.integer(cm$gather(master)[[1L]])
  seeds <- withLocalStream(runSeeds(master, nbCluster, 1L))
  runStrategy <- strategy
  runStrategy@seed <- NA_integer_

  variables <- columnVariables(x, models, standard, levels)
  fits <- vector("list", length(nbCluster))
  rows <- vector("list", length(nbCluster))
  for (k in seq_along(nbCluster)) {
    fits[[k]] <- fitOneK(cm, x, variables, models, standard, levels, runStrategy, nbCluster[k],
                         seeds[k], global, threads)
    # (the entropy of the ICL summed over the rows of every process)
    rows[[k]] <- criteriaRow(fits[[k]], nbCluster[k], 1L, N, total = cm$sum)
  }
  criteria <- criteriaFrame(rows)
  runs <- data.frame(K = nbCluster, run = 1L, seed = seeds, status = criteria$status,
                     tries = vapply(fits, function(r) {
                       if (length(r@nbTry) == 1L) r@nbTry else NA_integer_
                     }, integer(1)), logLik = criteria$logLik)
  chosen <- chosenK(criteria, criterion, runs, models)
  assembleFit(call, x, models, criterion, criteria, runs, stats::setNames(fits, nbCluster),
              chosen, "chosen", runStrategy, master, levels)
}

#' A communicator for korvaneMPI()
#'
#' What [korvaneMPI()] needs of the processes it runs on: this process's
#' rank (0 to size - 1), their number, the element-wise sum of a numeric
#' vector over all of them (the same result on every one), and the list of
#' one R object from each, in rank order. `korvaneMPI(comm = 0L)` makes one
#' from Rmpi; this constructor lets another binding (or a single process,
#' the defaults) be used.
#'
#' @param rank,size This process's rank and the number of processes.
#' @param sum A function of a numeric vector returning its sums over the
#'   processes.
#' @param gather A function of an R object returning the list of the
#'   objects of every process, in rank order.
#' @param abort A function ending every process, called after an unexpected
#'   failure that the others cannot learn of.
#' @return A list of those elements.
#' @export
korvaneCommunicator <- function(rank = 0L, size = 1L, sum = function(x) x,
                                gather = function(object) list(object),
                                abort = function() invisible()) {
  checkCommunicator(list(rank = rank, size = size, sum = sum, gather = gather, abort = abort))
}

checkCommunicator <- function(comm) {
  needed <- c("rank", "size", "sum", "gather", "abort")
  if (!all(needed %in% names(comm)) || !is.function(comm$sum) || !is.function(comm$gather) ||
      !is.function(comm$abort)) {
    stop("'comm' must be an Rmpi communicator number or a list made by korvaneCommunicator()",
         call. = FALSE)
  }
  comm$rank <- asCount(comm$rank, "the rank of 'comm'", min = 0L)
  comm$size <- asCount(comm$size, "the size of 'comm'", min = 1L)
  if (comm$rank >= comm$size) stop("the rank of 'comm' must be below its size", call. = FALSE)
  comm
}

# The communicator of Rmpi's communicator `comm`. The sums are those of the
# vectors gathered from every process, added in rank order on each: the
# same bits on every process and in every run, whatever algorithm the MPI
# library picks for a reduction (the steps that follow compare those sums,
# and every process must take the same branch).
mpiCommunicator <- function(comm) {
  if (!requireNamespace("Rmpi", quietly = TRUE)) {
    stop("korvaneMPI() needs the package Rmpi (on Debian: apt-get install r-cran-rmpi; or ",
         "tools/setup --mpi), or a communicator made by korvaneCommunicator()", call. = FALSE)
  }
  comm <- asCount(comm, "comm", min = 0L)
  size <- Rmpi::mpi.comm.size(comm)
  if (size < 1L) stop(sprintf("'comm' (%d) is not an MPI communicator in use", comm), call. = FALSE)
  sum <- function(x) {
    n <- length(x)
    all <- Rmpi::mpi.allgather(as.double(x), 2L, double(n * size), comm = comm)
    total <- all[seq_len(n)]
    for (r in seq_len(size - 1L)) total <- total + all[r * n + seq_len(n)]
    total
  }
  list(rank = Rmpi::mpi.comm.rank(comm), size = size, sum = sum,
       gather = function(object) {
         # Rmpi simplifies what it gathers as sapply() does: each object is
         # sent as a pair, which comes back as the column of a list matrix.
         all <- Rmpi::mpi.allgather.Robj(list(object, NULL), comm = comm)
         if (is.matrix(all)) all[1L, ] else lapply(all, `[[`, 1L)
       },
       abort = function() Rmpi::mpi.abort(comm))
}

# Runs f() on every process; when it fails on any, every process stops with
# the ranks and causes of the failures. f() must not communicate unless it
# does so on every process.
agree <- function(cm, f) {
  value <- tryCatch(list(ok = f()), error = function(e) list(error = conditionMessage(e)))
  errors <- cm$gather(if (is.null(value$error)) "" else value$error)
  failedRanks <- which(nzchar(unlist(errors))) - 1L
  if (length(failedRanks) > 0L) {
    stop(paste(sprintf("process %d of %d: %s", failedRanks, cm$size,
                       unlist(errors)[failedRanks + 1L]), collapse = "; "), call. = FALSE)
  }
  value$ok
}

# The checks of korvane() that a process can make on its rows alone.
prepareLocalRows <- function(data, models, strategy, criterion, threads) {
  checkStrategyObject(strategy)
  if (identical(strategy@missing, "sample")) {
    stop("korvaneMPI() does not draw missing values across processes: use a strategy with ",
         "missing = \"error\" and remove the rows with missing values", call. = FALSE)
  }
  mixed <- asMixedData(data, "data", allowMissing = FALSE)
  x <- mixed$x
  models <- resolveModels(models, colnames(x), defaultModels(colnames(x), mixed$levels))
  checkModelKinds(models, mixed$levels)
  # A column constant on this process may vary on another: that test is
  # made on all rows (joinColumns).
  checkModelData(x, models, "data", fitting = FALSE)
  checkCountData(x, models, "data", fitting = FALSE)
  list(x = x, models = models, levels = mixed$levels,
       criterion = matchChoice(criterion, c("ICL", "BIC"), "criterion"),
       threads = if (is.null(threads)) strategy@threads else asCount(threads, "threads", min = 1L))
}

# The processes' columns made one data set: the same names and models on
# every process, the categorical levels of all processes (this process's
# codes mapped onto them), the number of rows of each, and the test of a
# single distinct value over all rows.
joinColumns <- function(cm, local) {
  x <- local$x
  mine <- list(columns = colnames(x), models = unname(local$models), levels = local$levels,
               n = nrow(x), min = apply(x, 2L, min), max = apply(x, 2L, max))
  all <- cm$gather(mine)
  first <- all[[1L]]
  for (r in seq_along(all)) {
    if (!identical(all[[r]]$columns, first$columns) || !identical(all[[r]]$models, first$models)) {
      stop(sprintf(paste0("its columns or their models (%s) differ from those of process 0 (%s); ",
                          "every process must hold the same columns"),
                   paste(sprintf("%s: %s", all[[r]]$columns, all[[r]]$models), collapse = ", "),
                   paste(sprintf("%s: %s", first$columns, first$models), collapse = ", ")),
           call. = FALSE)
    }
  }
  n <- vapply(all, function(a) as.numeric(a$n), numeric(1))
  if (any(n < 1)) {
    stop(sprintf("process(es) %s hold no rows; every process needs at least one",
                 paste(which(n < 1) - 1L, collapse = ", ")), call. = FALSE)
  }
  levels <- local$levels
  for (column in names(levels)) {
    union <- unique(unlist(lapply(all, function(a) a$levels[[column]]), use.names = FALSE))
    x[, column] <- match(levels[[column]][x[, column]], union)
    levels[[column]] <- union
  }
  low <- Reduce(pmin, lapply(all, function(a) a$min))
  high <- Reduce(pmax, lapply(all, function(a) a$max))
  for (j in seq_along(local$models)) {
    model <- local$models[[j]]
    if (!(colnames(x)[j] %in% names(levels)) && low[j] == high[j]) {
      stop(sprintf(paste0("column '%s' has a single distinct value (%s) over the rows of every ",
                          "process; the model %s cannot be fitted to it (remove the column)"),
                   colnames(x)[j], format(low[j]), model), call. = FALSE)
    }
    if (identical(modelTable[[model]]$values, "counts") && high[j] == 0) {
      stop(sprintf(paste0("column '%s' is 0 in every row of every process; the model ",
                          "%s cannot be fitted to a column without any count"),
                   colnames(x)[j], model), call. = FALSE)
    }
  }
  list(x = x, models = local$models, levels = levels, N = sum(n), n = n,
       offset = c(0, cumsum(n))[cm$rank + 1L])
}

# The standardisation of korvane() (standardise.R) with the means and root
# mean squares of the rows of every process.
globalStandardisation <- function(cm, x, models) {
  d <- length(models)
  out <- list(factor = rep(1, d), center = numeric(d), scale = rep(1, d))
  N <- cm$sum(nrow(x))
  location <- vapply(models, function(m) isTRUE(modelTable[[m]]$standardise$location), logical(1))
  ruled <- vapply(models, function(m) !is.null(modelTable[[m]]$standardise), logical(1))
  out$center[location] <- cm$sum(colSums(x[, location, drop = FALSE])) / N
  squares <- cm$sum(colSums((x - rep(out$center, each = nrow(x)))^2))
  for (model in unique(models[ruled])) {
    columns <- which(models == model)
    groups <- if (modelTable[[model]]$standardise$scale == "set") list(columns) else as.list(columns)
    for (group in groups) {
      s <- sqrt(sum(squares[group]) / (N * length(group)))
      out$scale[group] <- if (is.finite(s) && s > 0) s else 1
    }
  }
  out
}

# One K over the rows of every process: the start from the subsample, the
# labels of this process's rows under it, then the distributed estimation.
fitOneK <- function(cm, x, variables, models, standard, levels, strategy, K, seed, global,
                    threads) {
  N <- global$N
  # (the subsample the single-process start takes: one rule, the routine's)
  size <- min(N, .Call("RKorvane_subsampleSize", as.integer(K), PACKAGE = "RKorvane"))
  picked <- withLocalStream({
    set.seed(seed, kind = "Mersenne-Twister", normal.kind = "Inversion",
             sample.kind = "Rejection")
    sort(sample.int(N, size))
  })
  mine <- picked > global$offset & picked <= global$offset + nrow(x)
  sub <- matrix(0, size, ncol(x), dimnames = list(NULL, colnames(x)))
  sub[mine, ] <- x[picked[mine] - global$offset, , drop = FALSE]
  sub[] <- cm$sum(as.vector(sub))
  start <- runOnce(columnVariables(sub, models, standard, levels), strategy, K, seed, threads)
  if (!identical(start@status, "ok")) {
    return(failedResults(paste("the start on the subsample failed:", start@status), seed))
  }
  start <- unstandardiseResults(start, standard, size)
  labels <- mapClassification(posteriorProbabilities(weightedLogDensities(x, start), x, start,
                                                     what = "the start"))
  labels[is.na(labels)] <- 1L
  strategy@seed <- rankSeed(seed, cm$rank)
  strategy@threads <- threads
  results <- distributedCall(cm, variables, strategy, K, labels, N)
  # (no interval cells: missing values are refused across processes)
  results <- finishedRun(results, standard, N, NULL, NULL, colnames(x), function(degenerate) {
    # The probabilities are this process's: the verdict must be everyone's.
    if (cm$sum(as.numeric(nzchar(degenerate))) == 0) return("")
    if (nzchar(degenerate)) degenerate else
      "degenerate estimate: the posterior probabilities are not finite on another process"
  })
  # The fit keeps no frame of estimates on the routine's scale.
  attr(results, "estimate") <- NULL
  results
}

# The seed of the S-steps of process `rank`: draw rank + 1 of the stream
# seeded by the seed of K, so that each process has its own stream, the same
# from run to run.
rankSeed <- function(seed, rank) {
  withLocalStream({
    set.seed(seed, kind = "Mersenne-Twister", normal.kind = "Inversion",
             sample.kind = "Rejection")
    sample.int(.Machine$integer.max, rank + 1L, replace = TRUE)[rank + 1L]
  })
}

# The distributed estimation of K clusters from `labels`, the sums added by
# cm$sum. A failure before the routine's agreement is joined to it; an
# error after it (which the other processes cannot learn of) prints its
# cause and aborts every process instead of leaving them waiting.
distributedCall <- function(cm, variables, strategy, K, labels, N) {
  calls <- 0
  reduce <- function(x) {
    calls <<- calls + 1
    cm$sum(x)
  }
  model <- korvaneModel(strategy = strategy)
  value <- tryCatch(
    list(status = .Call("RKorvane_korvaneDistributed", variables, model, as.integer(K),
                        as.integer(labels), as.double(N), reduce, PACKAGE = "RKorvane")),
    error = function(e) list(error = conditionMessage(e)))
  if (!is.null(value$error)) {
    if (calls == 0) {
      reduce(1)  # the agreement the other processes wait in
    } else if (calls > 1) {
      message(sprintf("korvaneMPI(): process %d of %d failed during the estimation (K = %d): %s; ",
                      cm$rank, cm$size, K, value$error), "aborting every process")
      cm$abort()
      stop(value$error, call. = FALSE)
    }
  }
  errors <- unlist(cm$gather(if (is.null(value$error)) "" else value$error))
  failedRanks <- which(nzchar(errors) & !startsWith(errors, "the estimation was not started")) - 1L
  if (length(failedRanks) > 0L) {
    stop(paste(sprintf("process %d of %d: %s", failedRanks, cm$size, errors[failedRanks + 1L]),
               collapse = "; "), call. = FALSE)
  }
  results <- model@results
  results@status <- if (nzchar(value$status)) value$status else "ok"
  results
}
