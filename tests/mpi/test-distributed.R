# The distributed estimation under MPI, run by tools/run-mpi-tests with
#   mpirun -np P Rscript tests/mpi/test-distributed.R <library> <counts file>
# Every process runs every case; process 0 gathers the failures, prints them
# and writes "<passed> <failed>" to the counts file. Fixtures are simulated
# from one seed on every process, so each holds the same data and keeps its
# own slice of the rows.
args <- commandArgs(trailingOnly = TRUE)
suppressMessages(library(Rmpi))
library(RKorvane, lib.loc = args[1L])
korv <- asNamespace("RKorvane")

cm <- korv$mpiCommunicator(0L)
rank <- cm$rank
P <- cm$size

# The rows of this process: contiguous slices of unequal sizes (weights 1..P),
# so that no slice starts on a block of rows of the single-process run.
slice <- function(N) {
  bounds <- c(0, floor(N * cumsum(seq_len(P)) / sum(seq_len(P))))
  (bounds[rank + 1L] + 1):bounds[rank + 2L]
}

simulate <- function(kind, N = 5003L) {
  set.seed(24)
  z <- sample.int(3L, N, replace = TRUE, prob = c(0.5, 0.3, 0.2))
  gauss <- function(shift) rnorm(N, mean = c(0, 3, 6)[z] * shift, sd = c(1, 0.7, 1.3)[z])
  gamma <- function(shape) rgamma(N, shape = c(2, 5, 9)[z] * shape, scale = c(1, 0.8, 1.5)[z])
  level <- function(p) factor(c("a", "b", "c", "d")[vapply(z, function(k) {
    sample.int(4L, 1L, prob = p[[k]])
  }, integer(1))])
  probs <- list(c(0.7, 0.1, 0.1, 0.1), c(0.1, 0.7, 0.1, 0.1), c(0.1, 0.1, 0.4, 0.4))
  count <- function(rate) rpois(N, c(1, 4, 10)[z] * rate)
  data <- switch(kind,
    gaussian = data.frame(x1 = gauss(1), x2 = gauss(0.8), x3 = gauss(-0.5)),
    positive = data.frame(y1 = gamma(1), y2 = gamma(0.6)),
    # (three columns: with two, 3 clusters have more parameters than the 15
    # free cells of the table, and the likelihood a ridge of equal values)
    levels = data.frame(c1 = level(probs), c2 = level(rev(probs)),
                        c3 = level(probs[c(2L, 3L, 1L)])),
    counts = data.frame(n1 = count(1), n2 = count(0.5)),
    mixed = data.frame(x1 = gauss(1), y1 = gamma(1), c1 = level(probs), n1 = count(1)))
  # The start: the simulated labels with a tenth of them redrawn.
  start <- z
  redrawn <- sample.int(N, N %/% 10L)
  start[redrawn] <- sample.int(3L, length(redrawn), replace = TRUE)
  list(data = data, start = start)
}

cases <- list(
  list(name = "Gaussian_sjk", kind = "gaussian", models = "Gaussian_sjk"),
  list(name = "Gaussian_s", kind = "gaussian", models = "Gaussian_s"),
  list(name = "Gaussian_Ck", kind = "gaussian", models = "Gaussian_Ck"),
  list(name = "Gaussian_C", kind = "gaussian", models = "Gaussian_C"),
  list(name = "Gamma_ajk_bjk", kind = "positive", models = "Gamma_ajk_bjk"),
  list(name = "Gamma_ajk_bj", kind = "positive", models = "Gamma_ajk_bj"),
  list(name = "Categorical_pjk", kind = "levels", models = NULL),
  list(name = "Poisson_ljk", kind = "counts", models = "Poisson_ljk"),
  list(name = "mixed", kind = "mixed",
       models = c(x1 = "Gaussian_sjk", y1 = "Gamma_ajk_bjk", n1 = "Poisson_ljk")))

# EM alone from the labels: its result is a function of the start only, so
# the processes together must reach the single-process estimate of all rows
# (up to where the accelerated EM stops: see the bounds in the loop below).
# Under the default prior, so that the prior's pooled statistics and the
# proportions' prior are summed over every process as well.
emOnly <- korvaneStrategy(nbEMIter = 1000L, nbTry = 1L)
emOnly@nbIter <- 0L
emOnly@nbBurnInIter <- 0L

# The variables of `data` as korvaneMPI() makes them: levels of every
# process, columns standardised as over all rows.
variablesOf <- function(comm, data, models) {
  local <- korv$prepareLocalRows(data, models, emOnly, "ICL", 1L)
  global <- korv$joinColumns(comm, local)
  standard <- korv$globalStandardisation(comm, global$x, global$models)
  list(variables = korv$columnVariables(global$x, global$models, standard, global$levels),
       N = global$N)
}

relativeGap <- function(a, b) max(abs(a - b) / pmax(abs(b), 1e-300))

parameterVector <- function(results) {
  unlist(lapply(results@parameters, function(set) set[setdiff(names(set), c("id", "model", "positions"))]))
}

failures <- character(0)
nbCheck <- 0L
check <- function(ok, text) {
  nbCheck <<- nbCheck + 1L
  if (!isTRUE(ok)) failures <<- c(failures, sprintf("process %d: %s", rank, text))
}

for (case in cases) {
  fixture <- simulate(case$kind)
  mine <- slice(nrow(fixture$data))
  whole <- variablesOf(korvaneCommunicator(), fixture$data, case$models)
  single <- korv$distributedCall(korvaneCommunicator(), whole$variables, emOnly, 3L,
                                 fixture$start, whole$N)
  spread <- variablesOf(cm, fixture$data[mine, , drop = FALSE], case$models)
  distributed <- korv$distributedCall(cm, spread$variables, emOnly, 3L, fixture$start[mine],
                                      spread$N)
  check(identical(single@status, "ok") && identical(distributed@status, "ok"),
        sprintf("%s: EM did not succeed (%s / %s)", case$name, single@status, distributed@status))
  # The log-likelihood within 1e-8 of its size. The estimate itself is only
  # as determined as the stop leaves it: a gain below 1e-4 per cycle, on a
  # maximum whose curvature is about the rows' number, leaves the parameters
  # free to about 1e-4, and the rows' sums taken in other blocks and lanes
  # may stop the climb a cycle apart (seen: 4e-7 on Gaussian_s). A sum taken
  # over one process's rows only would move them by far more (1e-2 and up).
  lnGap <- relativeGap(distributed@lnlikelihood, single@lnlikelihood)
  check(lnGap <= 1e-8, sprintf("%s: %d processes differ from one by %.3g in log-likelihood",
                               case$name, P, lnGap))
  # (the posterior probabilities absolutely: a relative gap on a probability
  # of 1e-12 says nothing)
  gap <- max(relativeGap(distributed@proportions, single@proportions),
             relativeGap(parameterVector(distributed), parameterVector(single)),
             max(abs(distributed@proba - single@proba[mine, , drop = FALSE])))
  check(gap <= 1e-5, sprintf("%s: %d processes differ from one by %.3g (relative)", case$name,
                              P, gap))
  # Every process holds the very same estimate.
  everyone <- cm$gather(list(distributed@lnlikelihood, parameterVector(distributed)))
  check(all(vapply(everyone, identical, logical(1), everyone[[1L]])),
        sprintf("%s: the processes' estimates are not identical", case$name))
}

# The whole call: the same K, criteria and parameters on every process,
# each with the classification of its own rows, reproducible.
fixture <- simulate("mixed", 4001L)
mine <- slice(nrow(fixture$data))
strategy <- korvaneStrategy(seed = 7L, nbTry = 1L)
fit <- korvaneMPI(fixture$data[mine, ], nbCluster = 2:4,
                  models = c(x1 = "Gaussian_sjk", y1 = "Gamma_ajk_bjk", n1 = "Poisson_ljk"),
                  strategy = strategy, comm = 0L)
again <- korvaneMPI(fixture$data[mine, ], nbCluster = 2:4,
                    models = c(x1 = "Gaussian_sjk", y1 = "Gamma_ajk_bjk", n1 = "Poisson_ljk"),
                    strategy = strategy, comm = 0L)
summaryOf <- function(f) list(f@nbCluster, f@criteria, f@results@proportions, f@results@parameters)
everyone <- cm$gather(summaryOf(fit))
check(all(vapply(everyone, identical, logical(1), everyone[[1L]])),
      "korvaneMPI(): the processes disagree on K, criteria or parameters")
check(identical(summaryOf(again), summaryOf(fit)) &&
        identical(again@classification, fit@classification),
      "korvaneMPI(): a second run with the same seed differs")
check(length(fit@classification) == length(mine) && nrow(fitted(fit)) == length(mine),
      "korvaneMPI(): the classification is not that of the process's rows")
check(fit@nbCluster == 3L, sprintf("korvaneMPI(): K = %d chosen, 3 simulated", fit@nbCluster))

# The same answer as korvane() on the concatenated rows: the same start (the
# subsample korvane() draws, gathered from the processes), then EM alone, so
# the estimate is a function of the start: the same maximum at every K, with
# missing cells left out of the likelihood.
fixture <- simulate("mixed", 6007L)
withNA <- fixture$data
set.seed(5)
withNA$x1[sample.int(nrow(withNA), 60L)] <- NA
withNA$y1[sample.int(nrow(withNA), 40L)] <- NA
mine <- slice(nrow(withNA))
mixedModels <- c(x1 = "Gaussian_sjk", y1 = "Gamma_ajk_bjk", n1 = "Poisson_ljk")
# (maximum likelihood: under the default prior a cluster the data do not
# support drains over hundreds of iterations at K = 5, a direction so flat
# that SQUAREM's jumps along it blow the processes' rounding differences,
# 1e-14 at the first iteration, up to 1e-3 in the parameters; plain EM keeps
# them within 1e-11 there)
emPlan <- korvaneStrategy(seed = 11L, prior = "none")
emPlan@nbIter <- 0L
emPlan@nbBurnInIter <- 0L
single <- korvane(withNA, 2:6, models = mixedModels, strategy = emPlan)
spread <- korvaneMPI(withNA[mine, ], 2:6, models = mixedModels, strategy = emPlan)
gaps <- abs(spread@criteria$logLik - single@criteria$logLik) / abs(single@criteria$logLik)
check(all(spread@criteria$status == "ok") && all(single@criteria$status == "ok"),
      sprintf("the same start, EM alone: not every K succeeded (%s / %s)",
              paste(spread@criteria$status, collapse = ", "),
              paste(single@criteria$status, collapse = ", ")))
check(all(gaps <= 1e-8),
      sprintf("the same start, EM alone: %d processes and korvane() differ by %s at K = 2:6",
              P, paste(format(gaps, digits = 3), collapse = ", ")))
# (one process holds every row: the same sums in the same order)
check(P > 1L || identical(spread@criteria, single@criteria),
      "the same start, EM alone: one process and korvane() differ")
if (rank == 0L) {
  cat(sprintf("%d processes, EM alone, relative gap to korvane() at K = 2:6: %s\n", P,
              paste(format(gaps, digits = 3), collapse = ", ")))
}
# The whole plan (SEM chains, tries): the same start, then chains whose
# draws differ with the processes; the maxima they lead to, compared.
plan <- korvaneStrategy(seed = 11L)
single <- korvane(withNA, 2:6, models = mixedModels, strategy = plan)
spread <- korvaneMPI(withNA[mine, ], 2:6, models = mixedModels, strategy = plan)
gaps <- (spread@criteria$logLik - single@criteria$logLik) / abs(single@criteria$logLik)
if (rank == 0L) {
  cat(sprintf("%d processes, the whole plan, relative gap to korvane() at K = 2:6: %s\n", P,
              paste(format(gaps, digits = 3), collapse = ", ")))
}
check(identical(spread@nbCluster, single@nbCluster),
      sprintf("the whole plan: K = %d chosen over %d processes, %d by korvane()", spread@nbCluster,
              P, single@nbCluster))

# The full-covariance models, from the same start, EM alone: the same
# maximum as korvane() at every K, with missing cells (the density of a
# row's observed cells, its patterns' sums added over the processes).
gaussianRows <- simulate("gaussian", 6007L)$data
set.seed(6)
gaussianRows$x2[sample.int(nrow(gaussianRows), 50L)] <- NA
mineGaussian <- slice(nrow(gaussianRows))
for (model in c("Gaussian_Ck", "Gaussian_C")) {
  single <- korvane(gaussianRows, 2:6, models = model, strategy = emPlan)
  spread <- korvaneMPI(gaussianRows[mineGaussian, ], 2:6, models = model, strategy = emPlan)
  gaps <- abs(spread@criteria$logLik - single@criteria$logLik) / abs(single@criteria$logLik)
  check(all(spread@criteria$status == "ok") && all(single@criteria$status == "ok"),
        sprintf("%s, the same start, EM alone: not every K succeeded (%s / %s)", model,
                paste(spread@criteria$status, collapse = ", "),
                paste(single@criteria$status, collapse = ", ")))
  check(all(gaps <= 1e-8),
        sprintf("%s, the same start, EM alone: %d processes and korvane() differ by %s at K = 2:6",
                model, P, paste(format(gaps, digits = 3), collapse = ", ")))
  if (rank == 0L) {
    cat(sprintf("%d processes, %s, EM alone, relative gap to korvane() at K = 2:6: %s\n", P,
                model, paste(format(gaps, digits = 3), collapse = ", ")))
  }
}

# The random starts (a label, or posterior probabilities, drawn for every
# row; or parameters from rows drawn among all rows): each process draws for
# every row in rank order and keeps its own, or reads a drawn row from the
# process holding it, so the draws are korvane()'s on all rows. The first
# estimation from them is korvane()'s too, with a prior its MAP M-step,
# without one its robust estimators (a Gamma column's moments), their sums
# added over every process. Five EM iterations: the same steps, the same
# values up to rounding (draws of this process's rows alone, or a first
# estimation of the M-step in place of a Gamma column's moments, move them
# by 1e-4 and more). Missing cells in the drawn rows take their column's
# mean over every process.
mixedRows <- simulate("mixed", 6007L)$data
holedRows <- mixedRows
set.seed(12)
holedRows$x1[sample.int(nrow(holedRows), 300L)] <- NA
holedRows$y1[sample.int(nrow(holedRows), 300L)] <- NA
for (case in list(list(init = "randomClassInit", prior = "default"),
                  list(init = "randomFuzzyInit", prior = "default"),
                  list(init = "randomInit", prior = "default"),
                  list(init = "randomClassInit", prior = "none"),
                  list(init = "randomFuzzyInit", prior = "none"),
                  list(init = "randomInit", prior = "none"))) {
  for (gamma in c("Gamma_ajk_bjk", "Gamma_ajk_bj")) {
    models <- c(mixedModels[names(mixedModels) != "y1"], y1 = gamma)
    start <- korvaneStrategy(seed = 5L, prior = case$prior, initMethod = case$init, nbEMIter = 5L)
    start@nbIter <- 0L
    start@nbBurnInIter <- 0L
    reference <- korvane(holedRows, 2:4, models = models, strategy = start)
    spread <- korvaneMPI(holedRows[slice(nrow(holedRows)), ], 2:4, models = models, strategy = start)
    gaps <- abs(spread@criteria$logLik - reference@criteria$logLik) / abs(reference@criteria$logLik)
    check(all(spread@criteria$status == "ok") && all(gaps <= 1e-10),
          sprintf("%s, %s, prior %s, 5 EM iterations: %d processes and korvane() differ by %s at K = 2:4",
                  case$init, gamma, case$prior, P, paste(format(gaps, digits = 3), collapse = ", ")))
    if (rank == 0L) {
      cat(sprintf("%d processes, %s, %s, prior %s, 5 EM iterations, relative gap to korvane() at K = 2:4: %s\n",
                  P, case$init, gamma, case$prior, paste(format(gaps, digits = 3), collapse = ", ")))
    }
  }
}
# Random parameters of the Gaussian models with one spread and of those with
# full covariances (their means drawn rows, the covariances' diagonal the
# columns' variances over all rows), a column with missing cells.
for (model in c("Gaussian_s", "Gaussian_Ck")) {
  start <- korvaneStrategy(seed = 5L, prior = "none", initMethod = "randomInit", nbEMIter = 5L)
  start@nbIter <- 0L
  start@nbBurnInIter <- 0L
  reference <- korvane(gaussianRows, 2:4, models = model, strategy = start)
  spread <- korvaneMPI(gaussianRows[mineGaussian, ], 2:4, models = model, strategy = start)
  gaps <- abs(spread@criteria$logLik - reference@criteria$logLik) / abs(reference@criteria$logLik)
  check(all(spread@criteria$status == "ok") && all(gaps <= 1e-10),
        sprintf("randomInit, %s, 5 EM iterations: %d processes and korvane() differ by %s at K = 2:4",
                model, P, paste(format(gaps, digits = 3), collapse = ", ")))
}
# EM to its stop from the random starts: the same K and maximum as
# korvane() (at K = 4, one cluster more than simulated, EM from a random
# partition crawls, and the rounding of the sums moves where it stops:
# 1e-5 relative seen).
for (init in c("randomClassInit", "randomFuzzyInit", "randomInit")) {
  start <- korvaneStrategy(seed = 5L, initMethod = init)
  start@nbIter <- 0L
  start@nbBurnInIter <- 0L
  single <- korvane(mixedRows, 2:4, models = mixedModels, strategy = start)
  spread <- korvaneMPI(mixedRows[slice(nrow(mixedRows)), ], 2:4, models = mixedModels, strategy = start)
  gaps <- abs(spread@criteria$logLik - single@criteria$logLik) / abs(single@criteria$logLik)
  chosen <- which(single@criteria$K == single@nbCluster)
  check(identical(spread@nbCluster, single@nbCluster) && gaps[chosen] <= 1e-8,
        sprintf("%s, EM alone: K = %d over %d processes, %d by korvane(); gaps %s", init,
                spread@nbCluster, P, single@nbCluster, paste(format(gaps, digits = 3), collapse = ", ")))
  if (rank == 0L) {
    cat(sprintf("%d processes, %s, EM alone, relative gap to korvane() at K = 2:4: %s\n", P, init,
                paste(format(gaps, digits = 3), collapse = ", ")))
  }
}

# Interval cells (censored below, above, narrow ones fitted at their
# midpoints, counts of "3 or more"), each process giving the bounds of its
# rows, from the same start as korvane() on all rows with all bounds.
intervalRows <- simulate("mixed", 6007L)$data[c("x1", "y1", "n1")]
lower <- upper <- matrix(NA_real_, nrow(intervalRows), 3L, dimnames = list(NULL, names(intervalRows)))
set.seed(9)
below <- sample(which(intervalRows$x1 < -1.5), 80L)
lower[below, "x1"] <- -Inf
upper[below, "x1"] <- -1.5
above <- sample(which(intervalRows$y1 > 4), 60L)
lower[above, "y1"] <- floor(intervalRows$y1[above])
upper[above, "y1"] <- Inf
narrow <- sample(setdiff(seq_len(nrow(intervalRows)), above), 20L)
lower[narrow, "y1"] <- intervalRows$y1[narrow]
upper[narrow, "y1"] <- intervalRows$y1[narrow] + 1e-9
many <- sample(which(intervalRows$n1 >= 3), 40L)
lower[many, "n1"] <- 3
upper[many, "n1"] <- Inf
intervalRows[!is.na(lower) | !is.na(upper)] <- NA
intervalFits <- function(strategy) {
  list(single = korvane(intervalRows, 2:6, models = mixedModels, strategy = strategy,
                        lower = lower, upper = upper),
       spread = korvaneMPI(intervalRows[mine, ], 2:6, models = mixedModels, strategy = strategy,
                           lower = lower[mine, ], upper = upper[mine, ]))
}
lnGaps <- function(fits) {
  abs(fits$spread@criteria$logLik - fits$single@criteria$logLik) / abs(fits$single@criteria$logLik)
}
# Thirty EM iterations: the same steps, so the same values up to rounding
# (a sum of the interval cells' truncated moments taken over one process's
# rows, or a subsample gathered without its interval cells, moves them by
# 1e-6 or more).
shortEM <- emPlan
shortEM@nbEMIter <- 30L
fits <- intervalFits(shortEM)
gaps <- lnGaps(fits)
check(all(fits$spread@criteria$status == "ok") && all(gaps <= 1e-10),
      sprintf("interval cells, the same start, 30 EM iterations: %d processes and korvane() differ by %s at K = 2:6",
              P, paste(format(gaps, digits = 3), collapse = ", ")))
# EM to its stop: at K = 4 and 6 (more clusters than simulated) the climb
# crawls along a flat direction, where the rounding of the sums, 1e-16 at
# first, moves the point EM stops at (4e-8 of the log-likelihood seen at
# K = 4); the maximum of the chosen K and its completed cells agree.
fits <- intervalFits(emPlan)
gaps <- lnGaps(fits)
check(all(fits$spread@criteria$status == "ok") && all(gaps <= 1e-6),
      sprintf("interval cells, the same start, EM alone: %d processes and korvane() differ by %s at K = 2:6",
              P, paste(format(gaps, digits = 3), collapse = ", ")))
if (rank == 0L) {
  cat(sprintf("%d processes, interval cells, EM alone, relative gap to korvane() at K = 2:6: %s\n",
              P, paste(format(gaps, digits = 3), collapse = ", ")))
}
chosen <- which(fits$single@criteria$K == fits$single@nbCluster)
imputed <- fits$spread@results@imputed
imputed$row <- imputed$row + min(mine) - 1L
imputed <- do.call(rbind, cm$gather(imputed))
imputed <- imputed[order(imputed$position, imputed$row), ]
expected <- fits$single@results@imputed
check(identical(fits$spread@nbCluster, fits$single@nbCluster) && gaps[chosen] <= 1e-8 &&
        identical(unname(as.list(imputed[c("position", "column", "row")])),
                  unname(as.list(expected[c("position", "column", "row")]))) &&
        relativeGap(imputed$value, expected$value) <= 1e-6,
      sprintf("interval cells: the maximum of the chosen K or the cells completed over %d processes are not korvane()'s", P))

# Each process reading its own rows: from one CSV file (each its share of the
# lines) and from one file per process; the same maximum as korvane() on the
# file's rows (read whole), EM alone from the same start. A missing file ends
# the call on every process, naming the process and the file.
folder <- cm$gather(tempfile("korvane-mpi-"))[[1L]]
if (rank == 0L) {
  dir.create(folder)
  data.table::fwrite(withNA, file.path(folder, "all.csv"))
  for (r in seq_len(P) - 1L) {
    bounds <- c(0, floor(nrow(withNA) * cumsum(seq_len(P)) / sum(seq_len(P))))
    data.table::fwrite(withNA[(bounds[r + 1L] + 1):bounds[r + 2L], ],
                       file.path(folder, sprintf("part-%d.csv", r)))
  }
}
invisible(cm$gather(NULL))  # (the files are written before anyone reads them)
fromFile <- korvane(korv$readCsvWhole(file.path(folder, "all.csv")), 2:6, models = mixedModels,
                    strategy = emPlan)
oneFile <- korvaneMPI(file.path(folder, "all.csv"), 2:6, models = mixedModels, strategy = emPlan)
parts <- korvaneMPI(file.path(folder, sprintf("part-%d.csv", seq_len(P) - 1L)), 2:6,
                    models = mixedModels, strategy = emPlan)
for (read in list(list(name = "one file", fit = oneFile), list(name = "a file per process",
                                                               fit = parts))) {
  gaps <- abs(read$fit@criteria$logLik - fromFile@criteria$logLik) /
    abs(fromFile@criteria$logLik)
  check(all(gaps <= 1e-8), sprintf("%s: %d processes and korvane() on the file differ by %s",
                                   read$name, P, paste(format(gaps, digits = 3), collapse = ", ")))
}
check(sum(unlist(cm$gather(length(oneFile@classification)))) == nrow(withNA),
      "one file: the processes' shares are not the file's rows")
# One Parquet file per process.
if (requireNamespace("nanoparquet", quietly = TRUE)) {
  if (rank == 0L) {
    for (r in seq_len(P) - 1L) {
      part <- data.table::fread(file.path(folder, sprintf("part-%d.csv", r)), data.table = FALSE)
      nanoparquet::write_parquet(part, file.path(folder, sprintf("part-%d.parquet", r)))
    }
  }
  invisible(cm$gather(NULL))
  parquet <- korvaneMPI(file.path(folder, sprintf("part-%d.parquet", seq_len(P) - 1L)), 2:6,
                        models = mixedModels, strategy = emPlan)
  gaps <- abs(parquet@criteria$logLik - fromFile@criteria$logLik) / abs(fromFile@criteria$logLik)
  check(all(gaps <= 1e-8), sprintf("a Parquet file per process: %d processes and korvane() on the file differ by %s",
                                   P, paste(format(gaps, digits = 3), collapse = ", ")))
  check(identical(parquet@levels, parts@levels) && identical(parquet@data, parts@data),
        "a Parquet file per process: the rows or levels differ from those of the CSV files")
  if (rank == 0L) {
    cat(sprintf("%d processes, a Parquet file each, EM alone, relative gap to korvane() at K = 2:6: %s\n",
                P, paste(format(gaps, digits = 3), collapse = ", ")))
  }
  # More files than processes (a data set in parts of unequal sizes): each
  # process reads a block of them.
  pieces <- file.path(folder, sprintf("piece-%d.parquet", seq_len(2L * P + 1L)))
  if (rank == 0L) {
    cuts <- c(0, sort(sample.int(nrow(withNA) - 1L, 2L * P)), nrow(withNA))
    all <- data.table::fread(file.path(folder, "all.csv"), data.table = FALSE)
    for (f in seq_along(pieces)) {
      nanoparquet::write_parquet(all[(cuts[f] + 1):cuts[f + 1L], ], pieces[f])
    }
  }
  invisible(cm$gather(NULL))
  blocks <- korvaneMPI(pieces, 2:6, models = mixedModels, strategy = emPlan)
  gaps <- abs(blocks@criteria$logLik - fromFile@criteria$logLik) / abs(fromFile@criteria$logLik)
  check(all(gaps <= 1e-8) && sum(unlist(cm$gather(length(blocks@classification)))) == nrow(withNA),
        sprintf("%d Parquet files over %d processes: korvane() on the rows differs by %s",
                length(pieces), P, paste(format(gaps, digits = 3), collapse = ", ")))
  # One file shared by every process, each reading a block of its row
  # groups (of unequal sizes: the blocks are balanced by their rows).
  shared <- file.path(folder, "shared.parquet")
  if (rank == 0L) {
    all <- data.table::fread(file.path(folder, "all.csv"), data.table = FALSE)
    set.seed(13)
    starts <- c(1L, sort(sample.int(nrow(all) - 1L, 12L) + 1L))
    nanoparquet::write_parquet(all, shared, row_groups = starts)
  }
  invisible(cm$gather(NULL))
  byGroups <- korvaneMPI(shared, 2:6, models = mixedModels, strategy = emPlan)
  gaps <- abs(byGroups@criteria$logLik - fromFile@criteria$logLik) / abs(fromFile@criteria$logLik)
  sizes <- unlist(cm$gather(length(byGroups@classification)))
  check(all(gaps <= 1e-8) && sum(sizes) == nrow(withNA) && all(sizes > 0),
        sprintf("one Parquet file over %d processes: korvane() on the rows differs by %s (shares %s)",
                P, paste(format(gaps, digits = 3), collapse = ", "), paste(sizes, collapse = ", ")))
  if (rank == 0L) {
    cat(sprintf("%d processes, one Parquet file by row groups, EM alone, relative gap to korvane() at K = 2:6: %s\n",
                P, paste(format(gaps, digits = 3), collapse = ", ")))
  }
  # A file with fewer row groups than processes is refused, naming it.
  message <- tryCatch({
    korvaneMPI(file.path(folder, "part-0.parquet"), 2L, models = mixedModels, strategy = emPlan)
    ""
  }, error = conditionMessage)
  check(P == 1L || grepl("file '.*part-0.parquet' has 1 row group\\(s\\) for [0-9]+ processes", message),
        sprintf("a shared Parquet file of one row group: the error is \"%s\"", message))
}
missingPart <- file.path(folder, sprintf("part-%d.csv", seq_len(P) - 1L))
missingPart[P] <- file.path(folder, "none.csv")
message <- tryCatch({
  korvaneMPI(missingPart, 2L, models = mixedModels, strategy = emPlan)
  ""
}, error = conditionMessage)
check(grepl(sprintf("process %d of %d: file '.*none.csv' does not exist", P - 1L, P), message),
      sprintf("a missing file: the error is \"%s\"", message))
invisible(cm$gather(NULL))
if (rank == 0L) unlink(folder, recursive = TRUE)

# A process with bad rows ends the call on every process, with its rank and
# the cause; the call after it runs as usual (nobody was left waiting).
bad <- fixture$data[mine, ]
if (rank == P - 1L) bad$y1[2L] <- -1
message <- tryCatch({
  korvaneMPI(bad, nbCluster = 2L, models = c(x1 = "Gaussian_sjk", y1 = "Gamma_ajk_bjk",
                                             n1 = "Poisson_ljk"), strategy = strategy)
  ""
}, error = conditionMessage)
check(grepl(sprintf("process %d of %d", P - 1L, P), message, fixed = TRUE) &&
        grepl("needs values > 0", message, fixed = TRUE),
      sprintf("bad rows on the last process: the error is \"%s\"", message))
other <- if (rank == 0L) fixture$data[mine, c("x1", "y1")] else fixture$data[mine, ]
message <- tryCatch({
  korvaneMPI(other, nbCluster = 2L, strategy = strategy)
  ""
}, error = conditionMessage)
check(P == 1L || grepl("differ from those of process 0", message, fixed = TRUE),
      sprintf("different columns on process 0: the error is \"%s\"", message))
fitAfter <- korvaneMPI(fixture$data[mine, ], nbCluster = 2L,
                       models = c(x1 = "Gaussian_sjk", y1 = "Gamma_ajk_bjk", n1 = "Poisson_ljk"),
                       strategy = strategy)
check(identical(fitAfter@results@status, "ok"), "the call after the failures did not succeed")

all <- unlist(cm$gather(failures))
nbFailed <- length(all)
if (rank == 0L) {
  if (nbFailed > 0L) cat(all, sep = "\n")
  total <- nbCheck * P
  cat(sprintf("%d processes: %d passed, %d failed\n", P, total - nbFailed, nbFailed))
  if (length(args) >= 2L) cat(total - nbFailed, nbFailed, "\n", file = args[2L])
}
invisible(mpi.barrier(0))
invisible(mpi.finalize())
quit(save = "no", status = if (nbFailed > 0L) 1L else 0L)
