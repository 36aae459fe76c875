# korvane() over K = 2:6 on a data frame of n = 1e6 rows and d = 10
# columns: the peak extra resident memory of the call and the memory the
# returned fit holds, beside the size of the data. Run in a process of its
# own, so that no memory freed earlier is reused unseen by the peak. The
# strategy is short: neither figure depends on the number of iterations.
# With "mixed", two of the columns are a factor of 4 levels and a count;
# with "matrix", the same numbers as a double matrix.
#   Rscript tools/bench-korvane.R <library> [n] [keep] [mixed | matrix]
args <- commandArgs(trailingOnly = TRUE)
if (length(args) > 0L) .libPaths(c(args[1], .libPaths()))
n <- if (length(args) > 1L) as.numeric(args[2]) else 1e6
keep <- if (length(args) > 2L) args[3] else "chosen"
mixed <- length(args) > 3L && args[4] == "mixed"
asMatrix <- length(args) > 3L && args[4] == "matrix"
d <- 10L
library(RKorvane)

status <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(sub("^[^0-9]*([0-9]+).*$", "\\1", line)) * 1024
}

set.seed(2)
centres <- matrix(stats::rnorm(5L * d, sd = 4), 5L, d)
labels <- sample.int(5L, n, replace = TRUE)
frame <- as.data.frame(lapply(seq_len(d), function(j) centres[labels, j] + stats::rnorm(n)))
if (mixed) {
  frame[[d - 1L]] <- factor(c("a", "b", "c", "d")[ifelse(stats::runif(n) < 0.7, (labels - 1L) %% 4L + 1L,
                                                        sample.int(4L, n, replace = TRUE))])
  frame[[d]] <- stats::rpois(n, c(1, 3, 6, 10, 15)[labels])
}
rm(labels)
if (asMatrix) frame <- as.matrix(frame)
invisible(gc())
dataBytes <- if (mixed) as.numeric(utils::object.size(frame)) else n * d * 8
quick <- korvaneStrategy(nbIter = 2L, nbBurnInIter = 0L, nbTrialInInit = 1L, nbEMIter = 0L)
rssBefore <- status("VmRSS")
resetPeak <- tryCatch({ writeLines("5", "/proc/self/clear_refs"); TRUE }, error = function(e) FALSE)
elapsed <- system.time(fit <- suppressWarnings(korvane(frame, 2:6, strategy = quick,
                                                       keep = keep)))[["elapsed"]]
peak <- status("VmHWM")
# The slot `results` and the chosen element of `fits` are one object.
fitBytes <- as.numeric(utils::object.size(fit)) -
  as.numeric(utils::object.size(fit@results))
K <- fit@nbCluster
cat(sprintf("korvane(X, 2:6)%s%s, n = %g, d = %d, keep = \"%s\" (K = %d chosen; %.1f s)\n",
            if (mixed) " on mixed data (a factor and a count column)" else "",
            if (asMatrix) " on a numeric matrix" else "", n, d,
            keep, K, elapsed))
cat(sprintf("  data: %.0f MB; peak extra resident memory: %.0f MB (%.2f x the data)%s\n",
            dataBytes / 2^20, (peak - rssBefore) / 2^20, (peak - rssBefore) / dataBytes,
            if (resetPeak) "" else " [peak not reset: includes the data's creation]"))
cat(sprintf(paste0("  returned fit: %.0f MB (%.2f x the data; the data plus one n x K matrix ",
                   "would be %.2f x; the labels, %d values of `partition` and of ",
                   "`classification`, add %.2f x)\n"),
            fitBytes / 2^20, fitBytes / dataBytes, (dataBytes + n * K * 8) / dataBytes, n,
            n * 12 / dataBytes))
