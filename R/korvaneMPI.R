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
#' For every K the estimation is that of [korvane()] on the rows of all
#' processes taken in rank order: the same start (the subsample of
#' max(1000, 200 K) rows that korvane() would draw from all rows with the
#' seed of K, gathered from the processes that hold its rows; the short EM
#' runs on it are made alike on every process), the same SEM burn-in and long
#' run, the same EM run to convergence, the same tries and the same test of
#' a degenerate estimate. The S-steps of each process draw its rows from
#' streams of its own, so that a run is reproducible for a given number of
#' processes (and the same rows in each); from one seed, 1, 2 or more
#' processes and korvane() on the concatenated rows reach the same maximum
#' of the likelihood up to the chain's randomness. (On fewer rows than twice
#' the subsample, korvane() starts on every row and compares two climbs of
#' EM; korvaneMPI() gathers every row for its start and makes one climb.)
#'
#' The columns are standardised with the means and spreads of all rows,
#' and categorical levels are those seen on any process. A failure on one
#' process (rows it cannot read, bad values) ends the call on every process
#' with an error naming the process and the cause; an unexpected failure
#' after the estimation started (a lost process, memory) aborts the MPI job
#' after printing its cause, rather than leaving the others waiting.
#'
#' Missing values are left out of the likelihood (`missing = "marginal"`, the
#' default) or refused (`"error"`); they are not drawn across processes
#' (`"sample"`). Interval cells are taken as by korvane() (`lower`, `upper`:
#' the bounds of this process's rows). The starts are korvane()'s: the
#' default `initMethod = "smallEMInit"`, or `"randomClassInit"` and
#' `"randomFuzzyInit"`, whose labels or probabilities are drawn for every
#' row in rank order (each process drawing those of the rows before its own
#' and keeping its own: the draws of korvane() on all rows, whatever the
#' split). Their first estimation is the M-step over every process's rows;
#' under a prior (the default) korvane() takes that step too, without one
#' its robust estimators over all rows (Gamma columns: their moments), which
#' korvaneMPI() does not sum across processes. `"randomInit"` (parameters
#' drawn from rows of the data) is refused. `nbRun`, `cores` and
#' `keep` have no counterpart: one run per K, the chosen K's probabilities
#' kept.
#'
#' @param data The rows of this process: a data frame or a numeric matrix, as
#'   for [korvane()], with the same columns on every process. Or files of
#'   comma-separated values with a header line: one per process, in rank
#'   order (process r reads `data[r + 1]`), or one file for all, of which
#'   each process reads its own share of the lines (a contiguous range, in
#'   order; the processes' shares in rank order are the file's rows). A
#'   column of numbers is numeric, one of text categorical, on every process
#'   alike (a column of text on one process and of numbers on another is an
#'   error); an empty field is a missing value. Read with data.table.
#'   Parquet files (read with nanoparquet) are read whole, a column at a
#'   time (nanoparquet reads whole files or columns, not a range of rows):
#'   one per process, or more files than processes (a data set in parts),
#'   of which each process reads a contiguous block, the blocks balanced by
#'   the files' rows. Their numeric columns (integer or double) are
#'   numeric; any other (text, factors, logicals, dates) is categorical, its
#'   values as text.
#' @param nbCluster,models,criterion,strategy,threads As for [korvane()],
#'   the same on every process.
#' @param lower,upper `NULL` (the default), or the bounds of the interval
#'   cells of this process's rows (`NA` in `data`), as for [korvane()]:
#'   matrices or data frames with the rows and columns of this process's
#'   data (also when it reads them from files).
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
#' fit <- korvaneMPI(sprintf("rows-%d.csv", 0:(mpi.comm.size(0) - 1)), nbCluster = 2:6, strategy = korvaneStrategy(seed = 1L))
#' if (rank == 0) print(fit)
#' invisible(mpi.finalize())
#' }
#' @export
korvaneMPI <- function(data, nbCluster = 2:6, models = NULL, criterion = c("ICL", "BIC"),
                       strategy = korvaneStrategy(), comm = 0L, threads = NULL, lower = NULL,
                       upper = NULL) {
  call <- match.call()
  cm <- if (is.list(comm)) checkCommunicator(comm) else mpiCommunicator(comm)
  source <- data
  if (is.character(data)) data <- readProcessRows(cm, data)
  local <- agree(cm, function() {
    prepareLocalRows(data, models, strategy, criterion, threads, lower, upper)
  })
  # The checks leave data-sized garbage: on many rows it goes now, before
  # the next step makes its own (as in korvane()).
  collect <- function() if (length(local$x) >= 1e6) invisible(gc(verbose = FALSE))
  collect()
  global <- agree(cm, function() joinColumns(cm, local))
  collect()
  x <- global$x
  models <- global$models
  levels <- global$levels
  N <- global$N
  nbCluster <- agree(cm, function() checkNbCluster(nbCluster, N))
  criterion <- local$criterion
  threads <- local$threads
  columns <- colnames(x)
  standard <- globalStandardisation(cm, x, models)
  collect()
  # The interval cells of this process's rows, those too narrow for two
  # bounds on the routine's scale fitted as their midpoints (counted as
  # observed cells over every process, their widths' logarithms added to
  # the log-likelihood over every process), as korvane() does.
  split <- narrowCells(local$intervals, standard, models)
  intervals <- split$intervals
  narrow <- split$narrow
  local$intervals <- NULL
  narrowed <- cm$sum(c(if (is.null(narrow)) numeric(ncol(x)) else
    as.numeric(tabulate(narrow$column, ncol(x))), if (is.null(narrow)) 0 else sum(narrow$lnWidth)))
  standard$observed <- standard$observed + narrowed[seq_len(ncol(x))]
  narrowWidth <- list(local = if (is.null(narrow)) 0 else sum(narrow$lnWidth),
                      all = narrowed[ncol(x) + 1L])
  x <- withNarrowValues(x, narrow)
  master <- if (is.na(strategy@seed)) drawSeed() else strategy@seed
  master <- as.integer(cm$gather(master)[[1L]])
  seeds <- withLocalStream(runSeeds(master, nbCluster, 1L))
  runStrategy <- strategy
  runStrategy@seed <- NA_integer_

  # The variables hold the standardised values, which the routine then reads
  # where they are; the data matrix is made again after the fits (rows read
  # from files are read again): during them a process holds its rows once.
  variables <- withIntervals(standardisedVariables(x, models, standard, levels), intervals,
                             standard)
  rm(x)
  local$x <- NULL
  global$x <- NULL
  if (is.character(source)) rm(data)
  invisible(gc(verbose = FALSE))
  fits <- vector("list", length(nbCluster))
  rows <- vector("list", length(nbCluster))
  for (k in seq_along(nbCluster)) {
    fits[[k]] <- fitOneK(cm, columns, variables, models, standard, levels, runStrategy,
                         nbCluster[k], seeds[k], global, threads, intervals, narrow, narrowWidth)
    # (the entropy of the ICL summed over the rows of every process)
    rows[[k]] <- criteriaRow(fits[[k]], nbCluster[k], 1L, N, total = cm$sum)
    # Only the posterior probabilities of the K chosen so far are kept (the
    # choice over the first K of the list is the choice over all of them
    # when it is one of them): those of every K would weigh as much as the
    # data.
    sofar <- chooseK(criteriaFrame(rows[seq_len(k)]), criterion)
    for (j in seq_len(k)) {
      if (!identical(nbCluster[j], sofar) && length(fits[[j]]@proba) > 0L) {
        fits[[j]] <- withoutMemberships(fits[[j]])
      }
    }
  }
  criteria <- criteriaFrame(rows)
  runs <- data.frame(K = nbCluster, run = 1L, seed = seeds, status = criteria$status,
                     tries = vapply(fits, function(r) {
                       if (length(r@nbTry) == 1L) r@nbTry else NA_integer_
                     }, integer(1)), logLik = criteria$logLik)
  chosen <- chosenK(criteria, criterion, runs, models)
  codes <- lapply(variables, function(v) {
    if (identical(v@type, "categorical")) v@augData$data else NULL
  })
  rm(variables)
  invisible(gc(verbose = FALSE))
  x <- processDataMatrix(cm, source, if (is.character(source)) NULL else data, codes, strategy)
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
       # This process ends with a failure status, which mpirun answers by
       # ending every other process of the job (and reporting this one's
       # rank); MPI_Abort through Rmpi would end them too, but with the
       # status 0 of a job that succeeded.
       abort = function() quit(save = "no", status = 1L, runLast = FALSE))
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

# The checks of korvane() that a process can make on its rows alone, and
# its interval cells (intervalBounds()).
prepareLocalRows <- function(data, models, strategy, criterion, threads, lower = NULL,
                             upper = NULL) {
  checkStrategyObject(strategy)
  if (identical(strategy@missing, "sample")) {
    stop("korvaneMPI() does not draw missing values across processes: use a strategy with ",
         "missing = \"marginal\" (the default) or \"error\"", call. = FALSE)
  }
  if (identical(strategy@initMethod, "randomInit")) {
    stop("korvaneMPI() does not draw random parameters from the rows of several processes: use ",
         "a strategy with initMethod = \"smallEMInit\" (the default), \"randomClassInit\" or ",
         "\"randomFuzzyInit\"", call. = FALSE)
  }
  mixed <- asMixedData(data, "data", allowMissing = identical(strategy@missing, "marginal"))
  x <- mixed$x
  models <- resolveModels(models, colnames(x), defaultModels(colnames(x), mixed$levels))
  checkModelKinds(models, mixed$levels)
  # A column constant on this process may vary on another: that test is
  # made on all rows (joinColumns).
  checkModelData(x, models, "data", fitting = FALSE)
  checkCountData(x, models, "data", fitting = FALSE)
  intervals <- intervalBounds(lower, upper, x, models, strategy)
  if (anyNA(x)) checkMarginalData(x, models, "data", known = intervals$known)
  list(x = x, models = models, levels = mixed$levels, intervals = intervals,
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
               n = nrow(x),
               # (column by column; Inf and -Inf for a column missing in every
               # row of this process)
               min = suppressWarnings(vapply(seq_len(ncol(x)), function(j) min(x[, j], na.rm = TRUE),
                                             numeric(1))),
               max = suppressWarnings(vapply(seq_len(ncol(x)), function(j) max(x[, j], na.rm = TRUE),
                                             numeric(1))))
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
    seen <- lapply(all, function(a) a$levels[[column]])
    union <- unique(unlist(seen, use.names = FALSE))
    # Levels sorted on every process (text columns, as factor() makes them)
    # are sorted over all, as korvane() sorts those of all rows: the order
    # does not depend on how the rows are split.
    if (!any(vapply(seen, is.unsorted, logical(1)))) union <- sort(union)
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
# mean squares of the observed cells of every process's rows; `observed`,
# the observed cells of each column over every process.
globalStandardisation <- function(cm, x, models) {
  if (cm$size == 1L) {
    # One process holds every row: korvane()'s own rule, to the bit.
    out <- standardisation(x, models)
    out$observed <- as.numeric(colSums(!is.na(x)))
    return(out)
  }
  d <- length(models)
  out <- list(factor = rep(1, d), center = numeric(d), scale = rep(1, d))
  out$observed <- cm$sum(as.numeric(colSums(!is.na(x))))
  location <- vapply(models, function(m) isTRUE(modelTable[[m]]$standardise$location), logical(1))
  ruled <- vapply(models, function(m) !is.null(modelTable[[m]]$standardise), logical(1))
  out$center[location] <- cm$sum(colSums(x[, location, drop = FALSE], na.rm = TRUE)) /
    out$observed[location]
  # (column by column: no temporary larger than a column)
  squares <- cm$sum(vapply(seq_len(d), function(j) {
    sum((x[, j] - out$center[j])^2, na.rm = TRUE)
  }, numeric(1)))
  for (model in unique(models[ruled])) {
    columns <- which(models == model)
    groups <- if (modelTable[[model]]$standardise$scale == "set") list(columns) else as.list(columns)
    for (group in groups) {
      s <- sqrt(sum(squares[group]) / sum(out$observed[group]))
      out$scale[group] <- if (is.finite(s) && s > 0) s else 1
    }
  }
  out
}

# One K over the rows of every process, from the start of korvane(): the
# routine draws the subsample from the rows of every process (as one process
# holding them all in rank order would), gathers it through gatherRows(),
# and runs korvane()'s plan over every process's rows.
fitOneK <- function(cm, columns, variables, models, standard, levels, strategy, K, seed, global,
                    threads, intervals = list(known = NULL), narrow = NULL,
                    narrowWidth = list(local = 0, all = 0)) {
  strategy@seed <- seed
  strategy@threads <- threads
  gather <- function(rows) gatherRows(cm, variables, rows, global$offset, models, levels)
  results <- distributedCall(cm, variables, strategy, K, gather, c(global$N, cm$rank, global$offset))
  # (as korvane(): the observed cells of each column under the marginal
  # likelihood, when some are missing, the narrow interval cells of every
  # process among them)
  nbObserved <- if (any(standard$observed < global$N)) standard$observed else global$N
  results <- finishedRun(results, standard, nbObserved, intervals, narrow, columns, function(degenerate) {
    # The probabilities are this process's: the verdict must be everyone's.
    if (cm$sum(as.numeric(nzchar(degenerate))) == 0) return("")
    if (nzchar(degenerate)) degenerate else
      "degenerate estimate: the posterior probabilities are not finite on another process"
  })
  # (finishedRun() added the widths of this process's narrow cells: those of
  # every process are the log-likelihood's)
  results@lnlikelihood <- results@lnlikelihood - narrowWidth$local + narrowWidth$all
  results <- namedImputations(results, columns, levels)
  # The fit keeps no frame of estimates on the routine's scale.
  attr(results, "estimate") <- NULL
  results
}

# The variables of the rows `rows` (numbered from 1 over every process's
# rows, in rank order), every process adding the values of those it holds:
# each receives the same small data set (a subsample, a few thousand rows),
# standardised as the variables are, with the interval cells among them
# (numbered by their place in `rows`).
gatherRows <- function(cm, variables, rows, offset, models, levels) {
  n <- length(variables[[1L]]@augData$data)
  mine <- rows > offset & rows <= offset + n
  sub <- matrix(0, length(rows), length(models), dimnames = list(NULL, names(models)))
  cells <- vector("list", length(models))
  for (j in seq_along(models)) {
    sub[mine, j] <- variables[[j]]@augData$data[rows[mine] - offset]
    own <- variables[[j]]@augData$listIntervals
    if (length(own) > 0L) {
      at <- match(vapply(own, function(cell) cell$pos, numeric(1)) + offset, rows)
      cells[[j]] <- lapply(which(!is.na(at)), function(c) list(pos = at[c], listvals = own[[c]]$listvals))
    }
  }
  sub[] <- cm$sum(as.vector(sub))
  gathered <- columnVariables(sub, models, identityStandardisation(length(models)), levels)
  if (any(unlist(cm$gather(any(lengths(cells) > 0L))))) {
    everyone <- cm$gather(cells)
    for (j in seq_along(models)) {
      listed <- unlist(lapply(everyone, `[[`, j), recursive = FALSE)
      if (length(listed) == 0L) next
      aug <- gathered[[j]]@augData
      aug$listIntervals <- listed[order(vapply(listed, function(cell) cell$pos, numeric(1)))]
      attr(gathered[[j]], "augData") <- aug
    }
  }
  gathered
}

identityStandardisation <- function(d) list(factor = rep(1, d), center = numeric(d), scale = rep(1, d))

# The variables of korvane() (columnVariables()) whose values are already
# standardised, x -> (x / factor - center) / scale as the routine would do
# it (the same operations in the same order), so that it reads them as they
# are, without a copy of its own.
standardisedVariables <- function(x, models, standard, levels) {
  variables <- columnVariables(x, models, identityStandardisation(length(models)), levels)
  for (j in which(!(names(models) %in% names(levels)))) {
    aug <- variables[[j]]@augData
    # (a column of its own, where columnVariables() lends a matrix's columns
    # by number)
    values <- if (is.null(aug$column)) aug$data else x[, j]
    aug$column <- NULL
    aug$data <- (values / standard$factor[j] - standard$center[j]) / standard$scale[j]
    attr(variables[[j]], "augData") <- aug
  }
  variables
}

# The data matrix of this process's rows for the fit object, made after the
# fits: from `data` (read again from the files it came from), with `codes`,
# the level codes over every process of the categorical columns (NULL for
# the others).
processDataMatrix <- function(cm, source, data, codes, strategy) {
  if (is.character(source)) data <- readProcessRows(cm, source)
  x <- asMixedData(data, "data", allowMissing = identical(strategy@missing, "marginal"))$x
  for (j in which(!vapply(codes, is.null, logical(1)))) x[, j] <- codes[[j]]
  x
}

# The distributed estimation of K clusters from `start` (the labels of this
# process's rows, or the function gathering rows of every process), the sums
# added by cm$sum; `layout` is the number of rows of every process, then
# this process's rank. A failure before the routine's agreement is joined to it; an
# error after it (which the other processes cannot learn of) prints its
# cause and aborts every process instead of leaving them waiting.
distributedCall <- function(cm, variables, strategy, K, start, layout) {
  calls <- 0
  reduce <- function(x) {
    calls <<- calls + 1
    cm$sum(x)
  }
  model <- korvaneModel(strategy = strategy)
  if (is.function(start)) {
    gather <- start
    # (a failure once the rows are being gathered is one during the estimation)
    start <- function(rows) {
      calls <<- calls + 2
      gather(rows)
    }
  }
  value <- tryCatch(
    list(status = .Call("RKorvane_korvaneDistributed", variables, model, as.integer(K),
                        if (is.function(start)) start else as.integer(start),
                        as.double(layout), reduce, PACKAGE = "RKorvane")),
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
