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
#' split), their first estimation that of korvane() over every process's
#' rows (its sums added across the processes); or `"randomInit"`, whose
#' parameters come from rows drawn among every process's rows, each read
#' from the process holding it, and from the columns' statistics over all
#' rows. `nbRun`, `cores` and `keep` have no counterpart: one run per K,
#' the chosen K's probabilities kept.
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
#'   Parquet files (read with nanoparquet): one per process, or more files
#'   than processes (a data set in parts), of which each process reads a
#'   contiguous block of files, a column at a time; or one file for all, of
#'   which each process reads a contiguous block of row groups, a group at
#'   a time (the file needs at least one row group per process). The blocks
#'   are balanced by the rows in the files' footers. Their numeric columns
#'   (integer or double) are numeric; any other (text, factors, logicals,
#'   dates) is categorical, its values as text.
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
  # The data matrix is held in `held` (an environment, not a list), where it
  # can be written in place: the rows read from files are moved into it
  # column by column, its columns standardised where they are for the
  # routine to read, and nothing else keeps it. A process holds its rows
  # once (and one column more) until the fit object's matrix is made, after
  # the fits, when the standardised one is gone.
  held <- new.env(parent = emptyenv())
  if (is.character(data)) {
    held$read <- readProcessRows(cm, data)
    releaseMemory()
  }
  rm(data)
  local <- agree(cm, function() {
    prepareLocalRows(if (is.character(source)) held else source, models, strategy, criterion,
                     threads, lower, upper, held)
  })
  # The checks leave data-sized garbage: on many rows it goes now, before
  # the next step makes its own (as in korvane()).
  large <- as.numeric(nrow(held$x)) * ncol(held$x) >= 1e6
  collect <- function() if (large) releaseMemory()
  collect()
  global <- agree(cm, function() joinColumns(cm, local, held$x))
  for (column in names(global$recode)) {
    writeColumn(held, match(column, colnames(held$x)), global$recode[[column]][held$x[, column]])
  }
  collect()
  models <- global$models
  levels <- global$levels
  N <- global$N
  nbCluster <- agree(cm, function() checkNbCluster(nbCluster, N))
  criterion <- local$criterion
  threads <- local$threads
  columns <- colnames(held$x)
  standard <- globalStandardisation(cm, held$x, models)
  collect()
  # The interval cells of this process's rows, those too narrow for two
  # bounds on the routine's scale fitted as their midpoints (counted as
  # observed cells over every process, their widths' logarithms added to
  # the log-likelihood over every process), as korvane() does.
  split <- narrowCells(local$intervals, standard, models)
  intervals <- split$intervals
  narrow <- split$narrow
  local$intervals <- NULL
  d <- length(columns)
  narrowed <- cm$sum(c(if (is.null(narrow)) numeric(d) else
    as.numeric(tabulate(narrow$column, d)), if (is.null(narrow)) 0 else sum(narrow$lnWidth)))
  standard$observed <- standard$observed + narrowed[seq_len(d)]
  narrowWidth <- list(local = if (is.null(narrow)) 0 else sum(narrow$lnWidth),
                      all = narrowed[d + 1L])
  # (the narrow cells at their midpoints, as withNarrowValues() sets them)
  for (j in unique(narrow$column)) {
    cells <- narrow[narrow$column == j, ]
    column <- held$x[, j]
    column[cells$row] <- cells$value
    writeColumn(held, j, column)
  }
  master <- if (is.na(strategy@seed)) drawSeed() else strategy@seed
  master <- as.integer(cm$gather(master)[[1L]])
  seeds <- withLocalStream(runSeeds(master, nbCluster, 1L))
  runStrategy <- strategy
  runStrategy@seed <- NA_integer_

  # The variables lend the standardised columns by number, which the
  # routine then reads where they are.
  standardiseInPlace(held, models, standard, levels)
  local <- NULL
  variables <- withIntervals(borrowedVariables(held$x, models, levels), intervals, standard)
  collect()
  fits <- vector("list", length(nbCluster))
  rows <- vector("list", length(nbCluster))
  estimates <- vector("list", length(nbCluster))
  fitK <- function(k) {
    fitOneK(cm, columns, variables, models, standard, levels, runStrategy, nbCluster[k], seeds[k],
            global, threads, intervals, narrow, narrowWidth)
  }
  for (k in seq_along(nbCluster)) {
    fit <- fitK(k)
    # (the entropy of the ICL summed over the rows of every process; the
    # partition, which it does not read, gone before its temporaries come)
    fit@partition <- numeric(0)
    collect()
    rows[[k]] <- criteriaRow(fit, nbCluster[k], 1L, N, total = cm$sum)
    # No posterior probabilities are kept meanwhile: those of the chosen K
    # are made again from its estimate once every K is fitted, so that a
    # process holds those of one K at a time beside its rows.
    estimates[[k]] <- attr(fit, "estimate")
    attr(fit, "estimate") <- NULL
    fits[[k]] <- withoutMemberships(fit)
    rm(fit)
    collect()
  }
  criteria <- criteriaFrame(rows)
  runs <- data.frame(K = nbCluster, run = 1L, seed = seeds, status = criteria$status,
                     tries = vapply(fits, function(r) {
                       if (length(r@nbTry) == 1L) r@nbTry else NA_integer_
                     }, integer(1)), logLik = criteria$logLik)
  chosen <- chosenK(criteria, criterion, runs, models)
  k <- match(chosen, nbCluster)
  fits[[k]] <- distributedMemberships(cm, fits[[k]], estimates[[k]], variables, runStrategy,
                                      threads, rerun = function() fitK(k))
  rm(estimates)
  # The level codes over every process of the categorical columns (NULL for
  # the others), then the rows on their own scale again.
  codes <- lapply(seq_along(models), function(j) {
    if (names(models)[j] %in% names(levels)) held$x[, j] else NULL
  })
  rm(variables)
  rm("x", envir = held)
  releaseMemory()
  x <- processDataMatrix(cm, source, codes, strategy)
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
# its interval cells (intervalBounds()). When `data` is an environment, its
# `read` are rows read from files, which are moved into its data matrix `x`
# (see movedMixedData()); otherwise the data matrix is `x` of the result,
# and also `held$x` when `held` is given.
prepareLocalRows <- function(data, models, strategy, criterion, threads, lower = NULL,
                             upper = NULL, held = NULL) {
  checkStrategyObject(strategy)
  if (identical(strategy@missing, "sample")) {
    stop("korvaneMPI() does not draw missing values across processes: use a strategy with ",
         "missing = \"marginal\" (the default) or \"error\"", call. = FALSE)
  }
  allowMissing <- identical(strategy@missing, "marginal")
  if (is.environment(data)) {
    levels <- movedMixedData(data, allowMissing)
    x <- data$x
  } else {
    mixed <- asMixedData(data, "data", allowMissing = allowMissing)
    levels <- mixed$levels
    x <- mixed$x
    if (!is.null(held)) {
      held$x <- x
      # (the matrix of a data frame is a copy; a matrix may be the caller's)
      held$private <- is.data.frame(data)
    }
    mixed <- NULL
  }
  models <- resolveModels(models, colnames(x), defaultModels(colnames(x), levels))
  checkModelKinds(models, levels)
  # A column constant on this process may vary on another: that test is
  # made on all rows (joinColumns).
  checkModelData(x, models, "data", fitting = FALSE)
  checkCountData(x, models, "data", fitting = FALSE)
  intervals <- intervalBounds(lower, upper, x, models, strategy)
  if (anyNA(x)) checkMarginalData(x, models, "data", known = intervals$known)
  list(x = if (is.environment(data)) NULL else x, models = models, levels = levels,
       intervals = intervals,
       criterion = matchChoice(criterion, c("ICL", "BIC"), "criterion"),
       threads = if (is.null(threads)) strategy@threads else asCount(threads, "threads", min = 1L))
}

# The processes' columns made one data set: the same names and models on
# every process, the categorical levels of all processes (this process's
# codes mapped onto them), the number of rows of each, and the test of a
# single distinct value over all rows.
#
# `recode` gives, for each categorical column, the code over every process
# of each of this process's codes; the result's `x` is `x` recoded, unless
# `x` is given (the caller's matrix, which the caller recodes in place).
joinColumns <- function(cm, local, x = NULL) {
  recodeHere <- is.null(x)
  if (recodeHere) x <- local$x
  ranges <- columnRanges(x)
  mine <- list(columns = colnames(x), models = unname(local$models), levels = local$levels,
               n = nrow(x), min = ranges[1L, ], max = ranges[2L, ])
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
  recode <- list()
  for (column in names(levels)) {
    seen <- lapply(all, function(a) a$levels[[column]])
    union <- unique(unlist(seen, use.names = FALSE))
    # Levels sorted on every process (text columns, as factor() makes them)
    # are sorted over all, as korvane() sorts those of all rows: the order
    # does not depend on how the rows are split.
    if (!any(vapply(seen, is.unsorted, logical(1)))) union <- sort(union)
    recode[[column]] <- match(levels[[column]], union)
    if (recodeHere) x[, column] <- recode[[column]][x[, column]]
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
  list(x = if (recodeHere) x else NULL, recode = recode, models = local$models, levels = levels,
       N = sum(n), n = n, offset = c(0, cumsum(n))[cm$rank + 1L])
}

# The smallest and the largest value of each column of `x` (NA cells not
# looked at; Inf and -Inf for a column missing in every row), one column
# at a time: the column-sized temporaries of each are collected before the
# next, on large data.
columnRanges <- function(x) {
  large <- as.numeric(nrow(x)) * ncol(x) >= 1e6
  vapply(seq_len(ncol(x)), function(j) {
    r <- suppressWarnings(range(x[, j], na.rm = TRUE))
    if (large) releaseMemory()
    r
  }, numeric(2))
}

# The rows read from files, `held$read` (a data frame of double and text
# columns, as readProcessRows() makes them), moved into the numeric matrix
# `held$x` of asMixedData(): each column is dropped from the data frame once
# copied, so that the rows are held once and a column more, where
# asMixedData() would hold them twice. Returns the levels of the text
# columns (sorted, as factor() makes them), named by column; `held$read`
# is gone.
movedMixedData <- function(held, allowMissing) {
  read <- held$read
  rm("read", envir = held)
  columns <- checkDataFrame(read, "data")
  n <- nrow(read)
  if (n == 0L || length(columns) == 0L) {
    invisible(asMixedData(as.data.frame(read), "data", allowMissing = allowMissing))
  }
  read <- unclass(read)
  large <- as.numeric(n) * length(columns) >= 1e6
  if (anyDuplicated(columns)) {
    stop(sprintf("'data' has two columns named '%s'; column names must be unique",
                 columns[anyDuplicated(columns)]), call. = FALSE)
  }
  # (made where it stays: a matrix handed through a function's value keeps a
  # count of references that would make R copy it at its first change)
  # (its pages taken as each column is written, as the data frame's go)
  tryCatch({
    held$x <- .Call("RKorvane_unfilledMatrix", n, columns, PACKAGE = "RKorvane")
    NULL
  }, error = function(e) {
    stop(sprintf("'data' has %.0f rows and %d columns: its copy as a numeric matrix (%.1f GB) ",
                 n, length(columns), as.numeric(n) * length(columns) * 8 / 2^30),
         "cannot be allocated (", conditionMessage(e), ")", call. = FALSE)
  })
  held$private <- TRUE
  levels <- list()
  for (j in seq_along(columns)) {
    column <- read[[j]]
    read[j] <- list(NULL)
    if (is.character(column)) {
      f <- factor(column)
      levels[[columns[j]]] <- levels(f)
      column <- as.integer(f)
      f <- NULL
    }
    # korvane()'s checks of a column (finite values, or missing ones when
    # they are allowed, not all of them), with its messages
    asDataMatrix(matrix(as.double(column), n, 1L, dimnames = list(NULL, columns[j])), "data",
                 allowMissing = allowMissing)
    writeColumn(held, j, column)
    column <- NULL
    if (large) releaseMemory()
  }
  levels
}

# `values` written into column j of `held$x` where it is, when `held$private`
# says that this call made the matrix and nothing else holds it (R's
# assignment would copy it, its count of references raised by the
# functions it went through); by R's assignment otherwise.
writeColumn <- function(held, j, values) {
  if (isTRUE(held$private) && (is.double(values) || is.integer(values))) {
    .Call("RKorvane_writeColumn", held$x, as.integer(j), values, PACKAGE = "RKorvane")
  } else {
    held$x[, j] <- values
  }
  invisible(held)
}

# R's garbage collected and the blocks it freed given back to the system:
# the C library keeps freed blocks of a few megabytes (columns, pieces of a
# file) in its heap, where the next data-sized block does not fit.
releaseMemory <- function() {
  invisible(gc(verbose = FALSE))
  invisible(.Call("RKorvane_releaseFreedMemory", PACKAGE = "RKorvane"))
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
  # Column by column, no temporary larger than a column (sum() adds in long
  # double in the order of the rows, as colSums() does).
  large <- as.numeric(nrow(x)) * d >= 1e6
  byColumn <- function(f) {
    vapply(seq_len(d), function(j) {
      value <- f(j)
      if (large) releaseMemory()
      value
    }, numeric(1))
  }
  out$observed <- cm$sum(byColumn(function(j) as.numeric(sum(!is.na(x[, j])))))
  location <- vapply(models, function(m) isTRUE(modelTable[[m]]$standardise$location), logical(1))
  ruled <- vapply(models, function(m) !is.null(modelTable[[m]]$standardise), logical(1))
  sums <- cm$sum(byColumn(function(j) if (location[j]) sum(x[, j], na.rm = TRUE) else 0))
  out$center[location] <- sums[location] / out$observed[location]
  squares <- cm$sum(byColumn(function(j) sum((x[, j] - out$center[j])^2, na.rm = TRUE)))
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
  # The probabilities are tested for finite values here, column by column,
  # where the test of a degenerate estimate (its last) would make a logical
  # matrix of their size; the garbage of the routine's call goes first.
  proba <- results@proba
  results@proba <- proba[0L, , drop = FALSE]
  releaseMemory()
  results <- finishedRun(results, standard, nbObserved, intervals, narrow, columns, function(degenerate) {
    if (!nzchar(degenerate) && !finiteColumns(proba)) {
      degenerate <- "degenerate estimate: the posterior probabilities are not finite"
    }
    # The probabilities are this process's: the verdict must be everyone's.
    if (cm$sum(as.numeric(nzchar(degenerate))) == 0) return("")
    if (nzchar(degenerate)) degenerate else
      "degenerate estimate: the posterior probabilities are not finite on another process"
  })
  # (finishedRun() added the widths of this process's narrow cells: those of
  # every process are the log-likelihood's)
  results@lnlikelihood <- results@lnlikelihood - narrowWidth$local + narrowWidth$all
  results <- namedImputations(results, columns, levels)
  results@proba <- proba
  # (its attribute `estimate`: the estimate on the routine's scale, which
  # the fit object does not keep)
  results
}

# Whether every value of the matrix `m` is finite, a column at a time.
finiteColumns <- function(m) {
  large <- length(m) >= 1e6
  for (k in seq_len(ncol(m))) {
    if (!all(is.finite(m[, k]))) return(FALSE)
    if (large) releaseMemory()
  }
  TRUE
}

# The chosen K's `results` with the partition and the posterior
# probabilities of this process's rows, from `estimate` (its estimate on the
# routine's scale): one E-step of korvane()'s routine on this process's
# rows, which needs no other process. When the log-likelihood of the E-step,
# summed over every process, is not the run's to the bit (then neither are
# the probabilities), the K is fitted again (`rerun`) and its own kept.
distributedMemberships <- function(cm, results, estimate, variables, strategy, threads, rerun) {
  if (is.null(estimate) || !succeeded(results)) return(results)
  strategy@threads <- threads
  model <- runModel(strategy)
  lnL <- .Call("RKorvane_korvaneMemberships", variables, model, results@nbCluster,
               estimate$parameters, results@proportions, PACKAGE = "RKorvane")
  # (the same sum on every process: every process takes the same branch)
  if (!identical(cm$sum(lnL), estimate$lnlikelihood)) {
    model <- NULL
    rerun <- rerun()
    attr(rerun, "estimate") <- NULL
    return(rerun)
  }
  results@partition <- model@results@partition
  results@proba <- model@results@proba
  results
}

# The variables of the rows `rows` (numbered from 1 over every process's
# rows, in rank order), every process adding the values of those it holds:
# each receives the same small data set (a subsample, a few thousand rows),
# standardised as the variables are, with the interval cells among them
# (numbered by their place in `rows`).
gatherRows <- function(cm, variables, rows, offset, models, levels) {
  # (a variable's values: its vector, or the column it lends of a matrix)
  values <- function(aug, at) {
    if (is.null(aug$column)) aug$data[at] else aug$data[at, aug$column]
  }
  first <- variables[[1L]]@augData
  n <- if (is.null(first$column)) length(first$data) else nrow(first$data)
  mine <- rows > offset & rows <= offset + n
  sub <- matrix(0, length(rows), length(models), dimnames = list(NULL, names(models)))
  cells <- vector("list", length(models))
  for (j in seq_along(models)) {
    sub[mine, j] <- values(variables[[j]]@augData, rows[mine] - offset)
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

# The numeric columns of the data matrix `held$x` standardised where they
# are, x -> (x / factor - center) / scale as the routine would do it (the
# same operations in the same order), so that it reads them as they are,
# without a copy of its own: a column-sized temporary at a time.
# The variables of korvane() (columnVariables()) lending the columns of `x`,
# already standardised, by number, without an entry `standardise`: the
# routine then reads them where they are (with one, even the identity, it
# would read them into a copy of its own).
borrowedVariables <- function(x, models, levels) {
  variables <- columnVariables(x, models, identityStandardisation(length(models)), levels)
  for (j in which(!(names(models) %in% names(levels)))) {
    aug <- variables[[j]]@augData
    aug$standardise <- NULL
    attr(variables[[j]], "augData") <- aug
  }
  variables
}

# `held$private` says that this call made `held$x` and nothing else holds
# it; otherwise (the caller's own matrix) it is copied first.
standardiseInPlace <- function(held, models, standard, levels) {
  if (!isTRUE(held$private)) {
    held$x <- matrix(held$x, nrow(held$x), ncol(held$x), dimnames = dimnames(held$x))
    held$private <- TRUE
  }
  j <- which(!(names(models) %in% names(levels)))
  .Call("RKorvane_standardiseColumns", held$x, as.integer(j), as.double(standard$factor[j]),
        as.double(standard$center[j]), as.double(standard$scale[j]), PACKAGE = "RKorvane")
  invisible(held)
}

# The data matrix of this process's rows for the fit object, made after the
# fits: from `source` (the rows, or the files they were read from, read
# again, into the matrix as at the start), with `codes`, the level codes
# over every process of the categorical columns (NULL for the others).
processDataMatrix <- function(cm, source, codes, strategy) {
  allowMissing <- identical(strategy@missing, "marginal")
  if (is.character(source)) {
    held <- new.env(parent = emptyenv())
    held$read <- readProcessRows(cm, source)
    releaseMemory()
    movedMixedData(held, allowMissing)
    x <- held$x
    rm("x", envir = held)
  } else {
    x <- asMixedData(source, "data", allowMissing = allowMissing)$x
  }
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
    # The reductions' garbage (a few small vectors each, thousands of them
    # in a fit) collected as it goes: R's own trigger, raised by the rows
    # read, would let it pile up to tens of megabytes beside tik. (A
    # collection of the youngest objects, a fraction of a millisecond.)
    if (calls %% 64 == 0) invisible(gc(verbose = FALSE, full = FALSE))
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
