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

# korvane() over K = 2:6 on a data frame of the same size: the peak extra
# resident memory of the call and the size of the fit it returns, beside
# the size of the data. The strategy is short: neither figure depends on the
# number of iterations.
rm(short, long, vars)
set.seed(2)
labels <- sample.int(K, n, replace = TRUE)
frame <- as.data.frame(lapply(seq_len(d), function(j) centres[labels, j] + stats::rnorm(n)))
rm(labels)
invisible(gc())
quick <- korvaneStrategy(nbIter = 2L, nbBurnInIter = 0L, nbTrialInInit = 1L, nbEMIter = 0L)
rssBefore <- status("VmRSS")
if (resetPeak) writeLines("5", "/proc/self/clear_refs")
fit <- suppressWarnings(korvane(frame, 2:6, strategy = quick))
peak <- status("VmHWM")
fitBytes <- as.numeric(utils::object.size(fit))
cat(sprintf("korvane(X, 2:6), n = %g, d = %d, keep = \"chosen\" (K = %d chosen)\n", n, d,
            fit@nbCluster))
cat(sprintf("  peak extra resident memory: %.0f MB (%.2f x the data)%s\n",
            (peak - rssBefore) / 2^20, (peak - rssBefore) / dataBytes,
            if (resetPeak) "" else " [peak not reset]"))
cat(sprintf("  returned fit: %.0f MB (%.2f x the data; the data plus one n x K matrix: %.2f x)\n",
            fitBytes / 2^20, fitBytes / dataBytes, (dataBytes + n * fit@nbCluster * 8) / dataBytes))
