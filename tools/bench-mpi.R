# One process's part of make bench-mpi, run by tools/bench-mpi under mpirun:
#   mpirun -np P Rscript tools/bench-mpi.R <library> <out.csv> <n> [--sem <seeds>]
#
# Timing (default): n rows in all (n / P per process, each process simulating
# its own), d = 10 Gaussian columns, K = 5. The distributed estimation is run
# from the same labels with 2 and with 12 SEM iterations; the difference over
# 10 is the time per iteration (the set-up is not counted), and the time
# spent in the reductions (the R call, the gather and the additions) is taken
# the same way. Process 0 writes one row: P, n, time per iteration, the
# reductions' share, the calls per iteration, the peak resident memory of
# each process (the largest) beside its data. With P = 1 it also times the
# same runs without any reduction, the single-process reference.
#
# SEM over seeds (--sem): for each seed, a burn-in of 20 and a run of 50 SEM
# iterations from the same labels (no EM): process 0 writes the final
# log-likelihood and a few parameters, for the distribution over seeds.
args <- commandArgs(trailingOnly = TRUE)
suppressMessages(library(Rmpi))
library(RKorvane, lib.loc = args[1L])
korv <- asNamespace("RKorvane")
out <- args[2L]
n <- as.numeric(args[3L])
semSeeds <- if (length(args) >= 5L && args[4L] == "--sem") as.integer(args[5L]) else 0L
cm <- korv$mpiCommunicator(0L)
P <- cm$size
rank <- cm$rank
d <- 10L
K <- 5L

status <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(sub("^[^0-9]*([0-9]+).*$", "\\1", line)) * 1024
}

# The rows of this process: the centres from one seed on every process, the
# rows from a seed of their own.
# For SEM the clusters overlap (the S-step then draws more than the MAP
# partition), and the rows are the same in all whatever P: every process
# simulates all of them and keeps its slice.
set.seed(1)
centres <- matrix(stats::rnorm(K * d, sd = if (semSeeds > 0L) 0.6 else 4), K, d)
first <- floor(n * rank / P) + 1
last <- floor(n * (rank + 1) / P)
m <- last - first + 1
if (semSeeds > 0L) {
  z <- sample.int(K, n, replace = TRUE)
  x <- matrix(stats::rnorm(n * d), n, d, dimnames = list(NULL, sprintf("x%d", seq_len(d))))
  x <- (x + centres[z, ])[first:last, , drop = FALSE]
  z <- z[first:last]
} else {
  set.seed(1000 + rank)
  z <- sample.int(K, m, replace = TRUE)
  x <- matrix(stats::rnorm(m * d), m, d, dimnames = list(NULL, sprintf("x%d", seq_len(d))))
  x <- x + centres[z, ]
}
# A start near the simulated partition: every tenth label redrawn (for SEM,
# the tenth of the rows of all, the same whatever P).
labels <- z
redrawn <- seq(1L, m, by = 10L)
if (semSeeds > 0L) redrawn <- which((first:last) %% 10L == 1L)
labels[redrawn] <- (labels[redrawn] %% K) + 1L
rm(z)
standard <- korv$globalStandardisation(cm, x, stats::setNames(rep("Gaussian_sjk", d), colnames(x)))
variables <- korv$columnVariables(x, stats::setNames(rep("Gaussian_sjk", d), colnames(x)), standard)
dataBytes <- m * d * 8
rm(x)
invisible(gc())

reduceTime <- 0
reduceCalls <- 0
timedSum <- function(x) {
  t0 <- proc.time()[["elapsed"]]
  value <- cm$sum(x)
  reduceTime <<- reduceTime + proc.time()[["elapsed"]] - t0
  reduceCalls <<- reduceCalls + 1
  value
}
timed <- cm
timed$sum <- timedSum

strategyOf <- function(burnIn, iter, seed) {
  s <- korvaneStrategy(seed = seed, nbEMIter = 0L, nbTry = 1L, threads = 1L)
  s@nbBurnInIter <- as.integer(burnIn)
  s@nbIter <- as.integer(iter)
  s
}

if (semSeeds > 0L) {
  rows <- lapply(seq_len(semSeeds), function(seed) {
    r <- korv$distributedCall(cm, variables, strategyOf(20L, 50L, seed), K, labels, n)
    r <- korv$unstandardiseResults(r, standard, n)
    p <- r@parameters[[1L]]
    # The clusters in the order of their first mean, as label switching
    # would otherwise mix them.
    o <- order(p$mean[, 1L])
    data.frame(P = P, seed = seed, status = r@status, logLik = r@lnlikelihood,
               pk1 = r@proportions[o[1L]], mean11 = p$mean[o[1L], 1L],
               sigma11 = p$sigma[o[1L], 1L], mean52 = p$mean[o[K], 2L])
  })
  if (rank == 0L) utils::write.csv(do.call(rbind, rows), out, row.names = FALSE)
} else {
  run <- function(nbIter, comm) {
    reduceTime <<- 0
    reduceCalls <<- 0
    elapsed <- system.time(
      r <- korv$distributedCall(comm, variables, strategyOf(0L, nbIter, 1L), K, labels, n)
    )[["elapsed"]]
    list(elapsed = elapsed, reduce = reduceTime, calls = reduceCalls, status = r@status)
  }
  invisible(tryCatch(writeLines("5", "/proc/self/clear_refs"), error = function(e) NULL))
  short <- run(2L, timed)
  long <- run(12L, timed)
  peak <- status("VmHWM")
  perIteration <- (long$elapsed - short$elapsed) / 10
  reducePerIteration <- (long$reduce - short$reduce) / 10
  callsPerIteration <- (long$calls - short$calls) / 10
  # One reduction alone, after a barrier: the cost of the communication
  # without the waiting for slower processes the figures above include.
  # Beside it, Rmpi's own all-reduce of the same numbers.
  values <- as.double(seq_len(150L))
  invisible(mpi.barrier(0))
  oneSum <- system.time(for (i in 1:200) cm$sum(values))[["elapsed"]] / 200
  invisible(mpi.barrier(0))
  oneAllreduce <- system.time(for (i in 1:200) {
    mpi.allreduce(values, type = 2L, op = "sum", comm = 0L)
  })[["elapsed"]] / 200
  # The slowest process sets the pace: the largest of each figure.
  worst <- cm$gather(c(perIteration, reducePerIteration, peak, dataBytes, oneSum, oneAllreduce))
  worst <- do.call(rbind, worst)
  local <- c(NA_real_, NA_real_)
  if (P == 1L) {
    # The routine without a reduction function: no hook does anything.
    alone <- function(nbIter) {
      model <- korvaneModel(strategy = strategyOf(0L, nbIter, 1L))
      system.time(.Call("RKorvane_korvaneDistributed", variables, model, K, as.integer(labels),
                        as.double(n), NULL, PACKAGE = "RKorvane"))[["elapsed"]]
    }
    local <- (alone(12L) - alone(2L)) / 10
  }
  if (rank == 0L) {
    utils::write.csv(data.frame(P = P, n = n, status = long$status,
                                secondsPerIteration = max(worst[, 1L]),
                                reduceSecondsPerIteration = max(worst[, 2L]),
                                reductionsPerIteration = callsPerIteration,
                                peakMB = max(worst[, 3L]) / 2^20,
                                dataMB = max(worst[, 4L]) / 2^20,
                                oneSumMs = max(worst[, 5L]) * 1000,
                                oneAllreduceMs = max(worst[, 6L]) * 1000,
                                withoutReductionSecondsPerIteration = local[1L]),
                     out, row.names = FALSE)
  }
}
invisible(mpi.barrier(0))
invisible(mpi.finalize())
