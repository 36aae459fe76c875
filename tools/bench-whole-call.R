# The whole user call timed against mclust's, in one run: korvane(X, 2:6)
# with its defaults against Mclust(X, G = 2:6, modelNames = "VVI"), ours on
# BENCH_THREADS threads (default 1; mclust runs on one), on the same simulated data (d = 10, five overlapping clusters),
# at n = 1e5 and 1e6 (BENCH_SIZES, e.g. "1e5"). The two calls take turns
# BENCH_REPS times (default 3); printed: the min and median of each time and
# of the per-repetition ratio, and each K's log-likelihood beside mclust's
# (recovered from its BIC and parameter count), so that the speed is read
# together with the maximum reached.
#
#   Rscript tools/bench-whole-call.R <library>
args <- commandArgs(trailingOnly = TRUE)
.libPaths(c(args[1], .libPaths()))
suppressPackageStartupMessages({
  library(RKorvane)
  library(mclust)
})
reps <- as.integer(Sys.getenv("BENCH_REPS", "3"))
sizes <- as.numeric(strsplit(Sys.getenv("BENCH_SIZES", "1e5 1e6"), " ")[[1]])
threads <- as.integer(Sys.getenv("BENCH_THREADS", "1"))
G <- 2:6

simulate <- function(n, d = 10L, K = 5L, seed = 1L) {
  set.seed(seed)
  centres <- matrix(rnorm(K * d), K, d)
  z <- sample.int(K, n, replace = TRUE)
  centres[z, , drop = FALSE] + matrix(rnorm(n * d), n, d)
}

for (n in sizes) {
  X <- simulate(n)
  times <- matrix(NA_real_, reps, 2L, dimnames = list(NULL, c("korvane", "Mclust")))
  ours <- theirs <- NULL
  for (r in seq_len(reps)) {
    # Alternate which goes first: a drifting machine then hurts both alike.
    order <- if (r %% 2L == 1L) c("korvane", "Mclust") else c("Mclust", "korvane")
    for (who in order) {
      invisible(gc())
      times[r, who] <- system.time(if (who == "korvane") {
        set.seed(r)
        ours <- korvane(X, G, threads = threads)
      } else {
        theirs <- mclustBIC(X, G = G, modelNames = "VVI", verbose = FALSE)
      })[["elapsed"]]
    }
  }
  ratio <- times[, "korvane"] / times[, "Mclust"]
  cat(sprintf("\nn = %.0e, d = 10, K = 2:6, korvane on %d thread(s), %d repetitions (seconds)\n",
              n, threads, reps))
  cat(sprintf("  korvane(X, 2:6)                     min %7.2f  median %7.2f\n",
              min(times[, 1]), stats::median(times[, 1])))
  cat(sprintf("  Mclust(X, G = 2:6, modelNames = VVI) min %7.2f  median %7.2f\n",
              min(times[, 2]), stats::median(times[, 2])))
  cat(sprintf("  ratio korvane / Mclust               min %7.3f  median %7.3f  (target <= 1: %s)\n",
              min(ratio), stats::median(ratio), if (stats::median(ratio) <= 1) "met" else "NOT MET"))
  bic <- theirs[, "VVI"]
  npar <- vapply(G, function(g) mclust::nMclustParams("VVI", ncol(X), g), numeric(1))
  peer <- (bic + npar * log(n)) / 2
  cat("  log-likelihood at each K (the last repetition):\n")
  print(data.frame(K = G, korvane = round(ours@criteria$logLik, 2), mclust = round(peer, 2),
                   difference = round(ours@criteria$logLik - peer, 2),
                   tries = ours@runs$tries), row.names = FALSE)
  cat(sprintf("  K chosen: korvane %s by %s (%s by BIC); mclust %d by BIC\n", ours@nbCluster,
              ours@criterion, ours@criteria$K[which.min(ours@criteria$BIC)], G[which.max(bic)]))
  rm(X); invisible(gc())
}
