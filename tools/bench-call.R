# One complete clustering from R on n = 1e6 samples, d = 10 Gaussian
# variables, K = 5: the time per SEM iteration (from two runs of different
# lengths on the same data, so the set-up is not counted) and the peak
# resident memory of the call beside the size of the data.
#   Rscript tools/bench-call.R <library> [n]
args <- commandArgs(trailingOnly = TRUE)
if (length(args) > 0L) .libPaths(c(args[1], .libPaths()))
n <- if (length(args) > 1L) as.numeric(args[2]) else 1e6
d <- 10L
K <- 5L
library(RKorvane)

status <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(sub("^[^0-9]*([0-9]+).*$", "\\1", line)) * 1024
}

set.seed(1)
centres <- matrix(stats::rnorm(K * d, sd = 4), K, d)
labels <- sample.int(K, n, replace = TRUE)
vars <- lapply(seq_len(d), function(j)
  korvaneVariable(centres[labels, j] + stats::rnorm(n), id = "x", model = "Gaussian_sjk"))
rm(labels)
invisible(gc())
dataBytes <- n * d * 8

run <- function(nbIter) {
  strategy <- korvaneStrategy(nbIter = nbIter, nbBurnInIter = 0L, nbTrialInInit = 1L, seed = 1L)
  elapsed <- system.time(utils::capture.output(fit <- korvaneCluster(vars, K, strategy)))[["elapsed"]]
  list(elapsed = elapsed, fit = fit)
}

# The high-water mark of the resident memory, reset just before the call
# (writing 5 to clear_refs), gives the peak of the call itself.
rssBefore <- status("VmRSS")
resetPeak <- tryCatch({ writeLines("5", "/proc/self/clear_refs"); TRUE }, error = function(e) FALSE)
short <- run(2L)
peak <- status("VmHWM")
long <- run(12L)
perIteration <- (long$elapsed - short$elapsed) / 10

cat(sprintf("complete call, n = %g, d = %d, K = %d (Gaussian_sjk)\n", n, d, K))
cat(sprintf("  time per SEM iteration: %.1f ms (runs of 2 and 12 iterations: %.2f s, %.2f s)\n",
            1000 * perIteration, short$elapsed, long$elapsed))
cat(sprintf("  data: %.0f MB; peak extra resident memory of one call: %.0f MB (%.2f x the data)%s\n",
            dataBytes / 2^20, (peak - rssBefore) / 2^20, (peak - rssBefore) / dataBytes,
            if (resetPeak) "" else " [peak not reset: includes the data's creation]"))
