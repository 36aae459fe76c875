# Time per EM iteration of mclust's meVVV (one thread) on the data of
# tests/cpp/bench/full_gaussian_bench.cpp (n rows, d correlated columns, K
# clusters), from a random partition; the fastest of a few runs of `iter`
# iterations each, over the iterations. The machine may be shared: compare
# ratios taken in the same minute.
#   Rscript tools/bench-full-gaussian.R [n [d [K [iter]]]]
args <- as.numeric(commandArgs(trailingOnly = TRUE))
n <- if (length(args) >= 1L) args[1L] else 1e6
d <- if (length(args) >= 2L) args[2L] else 10
K <- if (length(args) >= 3L) args[3L] else 5
iter <- if (length(args) >= 4L) args[4L] else 5
suppressPackageStartupMessages(library(mclust))
set.seed(1)
x <- matrix(0, n, d)
previous <- numeric(n)
for (j in seq_len(d)) {
  previous <- 0.6 * previous + rnorm(n)
  x[, j] <- previous + 3 * ((seq_len(n) %% K) * (j %% 2))
}
z <- unmap(sample.int(K, n, replace = TRUE))
times <- vapply(1:3, function(r) {
  system.time(meVVV(x, z, control = emControl(itmax = iter, tol = c(0, 0))))[["elapsed"]] / iter
}, numeric(1))
cat(sprintf("mclust meVVV n = %d, d = %d, K = %d: EM iteration %.3f s (fastest of 3 runs of %d)\n",
            n, d, K, min(times), iter))
