# The peak extra resident memory of one call of the clustering routine at
# n = 1e6 rows, d = 10 columns of doubles and K = 5, beside the size of the
# data: the routine reads R's double vectors in place, so what it adds is
# tik (n x K) and the matrix of posterior probabilities written into R.
# Run in a process of its own, as the peak is the process's.
#   Rscript tools/bench-routine-memory.R <library> [n] [K]
args <- commandArgs(trailingOnly = TRUE)
if (length(args) > 0L) .libPaths(c(args[1], .libPaths()))
n <- if (length(args) > 1L) as.numeric(args[2]) else 1e6
K <- if (length(args) > 2L) as.integer(args[3]) else 5L
d <- 10L
suppressPackageStartupMessages(library(RKorvane))

status <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(sub("^[^0-9]*([0-9]+).*$", "\\1", line)) * 1024
}

set.seed(2)
columns <- lapply(seq_len(d), function(j) stats::rnorm(n) + sample(0:4, n, TRUE) * 4)
variables <- lapply(columns, function(v) korvaneVariable(v, id = "x", listMissing = list()))
invisible(gc())
model <- korvaneModel(strategy = korvaneStrategy(nbIter = 2L, nbBurnInIter = 0L, nbTrialInInit = 1L,
                                                 nbEMIter = 0L, seed = 1L))
dataBytes <- n * d * 8
before <- status("VmRSS")
resetPeak <- tryCatch({ writeLines("5", "/proc/self/clear_refs"); TRUE }, error = function(e) FALSE)
elapsed <- system.time(
  .Call("RKorvane_korvaneClusterQuiet", variables, model, K, PACKAGE = "RKorvane"))[["elapsed"]]
peak <- status("VmHWM")
cat(sprintf("routine, n = %g, d = %d, K = %d (%.1f s): data %.0f MB; peak extra %.0f MB (%.2f x the data; tik and its R copy are %.2f x)%s\n",
            n, d, K, elapsed, dataBytes / 2^20, (peak - before) / 2^20, (peak - before) / dataBytes,
            2 * K / d, if (resetPeak) "" else " [peak not reset]"))
