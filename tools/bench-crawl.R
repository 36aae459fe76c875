# The accelerated EM's climb seed by seed: korvane(X, 2:6) with its defaults
# on one thread, on the data of tools/bench-whole-call.R (d = 10, five
# overlapping clusters), for each seed of BENCH_SEEDS (default "1:12"), set
# by set.seed() before the call, at n = BENCH_SIZES (default "1e5"). Where
# whole-call timings are noisy, the E-steps are the firm measure of the K = 6
# crawl (a component draining into a near twin along a flat ridge): per seed
# and K, the E-steps on every row and on subsamples and the objective EM
# climbs (the penalized log-likelihood).
#
#   Rscript tools/bench-crawl.R <library>
#   BENCH_REFERENCE=<library>  the same seeds on another build, interleaved
#     (each call in its own process), with the per-seed differences of the
#     objective, after minus before
#   BENCH_SEEDS="1:12"  an R expression for the seeds
args <- commandArgs(trailingOnly = TRUE)
lib <- normalizePath(args[1])
reference <- Sys.getenv("BENCH_REFERENCE")
seeds <- eval(parse(text = Sys.getenv("BENCH_SEEDS", "1:12")))
sizes <- as.numeric(strsplit(Sys.getenv("BENCH_SIZES", "1e5"), " ")[[1]])
builds <- c(ours = lib, if (nzchar(reference)) c(ref = normalizePath(reference)))
G <- 2:6

simulate <- function(n, d = 10L, K = 5L, seed = 1L) {
  set.seed(seed)
  centres <- matrix(rnorm(K * d), K, d)
  z <- sample.int(K, n, replace = TRUE)
  centres[z, , drop = FALSE] + matrix(rnorm(n * d), n, d)
}

# The child prints "time <s>", "chosen <K>" and per K
# "K <K> <objective> <E-steps on every row> <E-steps on subsamples>".
child <- '
args <- commandArgs(trailingOnly = TRUE)
.libPaths(c(args[2], .libPaths()))
suppressPackageStartupMessages(library(RKorvane))
X <- readRDS(args[1])
set.seed(as.integer(args[3]))
time <- system.time(fit <- korvane(X, 2:6, threads = 1L))[["elapsed"]]
cat("time", time, "\n")
cat("chosen", fit@nbCluster, "\n")
for (i in seq_len(nrow(fit@runs))) {
  K <- fit@runs$K[i]
  sub <- fit@fits[[as.character(K)]]@nbEStep[["subsample"]]
  cat("K", K, format(fit@runs$penalizedLogLik[i], digits = 15), fit@runs$eSteps[i],
      if (is.na(sub)) 0L else sub, "\n")
}
'
script <- tempfile("child", fileext = ".R")
writeLines(child, script)

runChild <- function(build, rds, seed) {
  out <- system2("env", c("OMP_NUM_THREADS=1", "OPENBLAS_NUM_THREADS=1", "Rscript", "--vanilla",
                          script, rds, build, seed), stdout = TRUE)
  fields <- strsplit(trimws(out), " +")
  first <- vapply(fields, `[`, "", 1)
  perK <- do.call(rbind, lapply(fields[first == "K"], function(f) as.numeric(f[2:5])))
  colnames(perK) <- c("K", "objective", "eSteps", "subsample")
  list(time = as.numeric(fields[[which(first == "time")]][2]),
       chosen = as.integer(fields[[which(first == "chosen")]][2]), perK = perK)
}

for (n in sizes) {
  rds <- tempfile("data", fileext = ".rds")
  saveRDS(simulate(n), rds, compress = FALSE)
  res <- list()
  for (s in seeds) {
    order <- if (s %% 2L == 0L) rev(names(builds)) else names(builds)
    for (who in order) res[[who]][[as.character(s)]] <- runChild(builds[[who]], rds, s)
  }
  unlink(rds)
  cat(sprintf("\nn = %.0e, d = 10, korvane(X, 2:6), one thread, seeds %s\n", n,
              paste(range(seeds), collapse = "-")))
  for (who in names(builds)) {
    r <- res[[who]]
    cat(sprintf("%s (%s)\n", who, builds[[who]]))
    cat("  seed  time  chosen  E-steps on every row at K = 2..6 (+ on subsamples)  objective at K = 6\n")
    for (s in names(r)) {
      p <- r[[s]]$perK
      cat(sprintf("  %4s %5.2f  %d  %s  %.4f\n", s, r[[s]]$time, r[[s]]$chosen,
                  paste(sprintf("%d(+%d)", p[, "eSteps"], p[, "subsample"]), collapse = " "),
                  p[p[, "K"] == 6, "objective"]))
    }
    steps <- sapply(r, function(x) x$perK[, "eSteps"])
    cat(sprintf("  E-steps on every row summed over the seeds, K = 2..6: %s; time min %.2f median %.2f s\n",
                paste(rowSums(steps), collapse = " / "), min(sapply(r, `[[`, "time")),
                stats::median(sapply(r, `[[`, "time"))))
  }
  if (length(builds) == 2L) {
    diff <- sapply(names(res$ours), function(s) res$ours[[s]]$perK[, "objective"] -
                                                   res$ref[[s]]$perK[, "objective"])
    rownames(diff) <- paste0("K=", G)
    cat("  objective, ours minus ref (rows K, columns seeds):\n")
    print(round(diff, 4))
    cat(sprintf("  seeds lower by more than 1e-3 at some K: %d of %d\n",
                sum(apply(diff < -1e-3, 2, any)), ncol(diff)))
  }
}
