# One process's part of the whole-call benchmark (tools/bench-mpi --call):
#   mpirun -np P Rscript tools/bench-mpi-call.R <library> <file.csv> <out.csv>
# korvaneMPI(<file>, K = 2:6) with each process reading its share of the
# lines of one CSV file (d = 10 Gaussian columns), one thread per process;
# or, when <file.csv> holds "%d", each process r reading its own file
# sprintf(<file.csv>, r). BENCH_MPI_K sets the K (2:6).
# Process 0 writes one row: P, rows, the elapsed time of the call, the time
# in the reductions (the slowest process's), the number of reductions, the
# peak resident memory added by the call on the process that added most,
# beside that process's rows' data (8 bytes a cell), and the log-likelihood
# of every K.
args <- commandArgs(trailingOnly = TRUE)
suppressMessages(library(Rmpi))
library(RKorvane, lib.loc = args[1L])
korv <- asNamespace("RKorvane")
out <- args[3L]
cm <- korv$mpiCommunicator(0L)
file <- if (grepl("%d", args[2L], fixed = TRUE)) sprintf(args[2L], seq_len(cm$size) - 1L) else args[2L]
Ks <- eval(parse(text = Sys.getenv("BENCH_MPI_K", "2:6")))
status <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(sub("^[^0-9]*([0-9]+).*$", "\\1", line)) * 1024
}
reduceTime <- 0
reduceCalls <- 0
timed <- cm
timed$sum <- function(x) {
  t0 <- proc.time()[["elapsed"]]
  value <- cm$sum(x)
  reduceTime <<- reduceTime + proc.time()[["elapsed"]] - t0
  reduceCalls <<- reduceCalls + 1
  value
}
invisible(gc())
base <- status("VmRSS")
invisible(tryCatch(writeLines("5", "/proc/self/clear_refs"), error = function(e) NULL))
invisible(mpi.barrier(0))
elapsed <- system.time(
  fit <- korvaneMPI(file, Ks, strategy = korvaneStrategy(seed = 1L, threads = 1L), comm = timed)
)[["elapsed"]]
peak <- status("VmHWM") - base
rows <- length(fit@classification)
everyone <- do.call(rbind, cm$gather(c(elapsed, reduceTime, peak, rows * ncol(fit@data) * 8, rows)))
if (cm$rank == 0L) {
  worst <- which.max(everyone[, 3L] / everyone[, 4L])
  utils::write.csv(data.frame(P = cm$size, n = sum(everyone[, 5L]),
                              seconds = max(everyone[, 1L]),
                              reduceSeconds = max(everyone[, 2L]), reductions = reduceCalls,
                              peakMB = everyone[worst, 3L] / 2^20,
                              dataMB = everyone[worst, 4L] / 2^20,
                              peakOverData = everyone[worst, 3L] / everyone[worst, 4L],
                              logLik = paste(format(fit@criteria$logLik, digits = 12),
                                             collapse = " "),
                              chosen = fit@nbCluster),
                   out, row.names = FALSE)
}
invisible(mpi.barrier(0))
invisible(mpi.finalize())
