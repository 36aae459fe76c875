# The whole user call timed against the peers', in one run: korvane(X, 2:6)
# with its defaults (on 1 and on 8 threads) against mclust's Mclust(X, G =
# 2:6, modelNames = "VVI") (the function users call: it runs mclustBIC()
# and then refits the best model) and scikit-learn's
# GaussianMixture(covariance_type = "diag") fitted at K = 2..6 with its
# defaults, the K of smallest BIC kept, on one thread. The same simulated
# data (d = 10, five overlapping clusters) at n = BENCH_SIZES (default
# "1e4 1e5 1e6").
#
# Every call runs in its own process (a fresh R, or python3), which reads the
# data from a file and times the call alone; the calls take turns BENCH_REPS
# times (default 5), the order rotating, so that a drifting machine hurts
# them alike. Printed per size: the min and median of each time and of the
# per-repetition ratio of ours to each peer, each K's log-likelihood beside
# the peers' (mclust's recovered from its BIC and parameter count), the K
# each chose, and for ours the tries and the E-steps on every row (one per
# iteration of every phase) each K took in every repetition.
#
#   Rscript tools/bench-whole-call.R <library>
#   BENCH_CALLS="ours1 ours8 mclust sklearn"  the calls timed (default all four)
#   BENCH_REFERENCE=<library>  also times the same calls of another build of
#     the package ("ref1", "ref8"), interleaved with the others: a before and
#     after in one run of a shared, drifting machine
args <- commandArgs(trailingOnly = TRUE)
lib <- normalizePath(args[1])
reference <- Sys.getenv("BENCH_REFERENCE")
reps <- as.integer(Sys.getenv("BENCH_REPS", "5"))
sizes <- as.numeric(strsplit(Sys.getenv("BENCH_SIZES", "1e4 1e5 1e6"), " ")[[1]])
calls <- strsplit(Sys.getenv("BENCH_CALLS", paste(if (nzchar(reference)) "ref1 ref8",
                                                  "ours1 ours8 mclust sklearn")), " ")[[1]]
ourKind <- function(who) startsWith(who, "ours") || startsWith(who, "ref")
G <- 2:6
python <- if (file.exists("/usr/bin/python3")) "/usr/bin/python3" else "python3"
if ("sklearn" %in% calls &&
    system2(python, c("-c", shQuote("import sklearn")), stdout = FALSE, stderr = FALSE) != 0L) {
  message("scikit-learn is not importable by ", python, " (tools/setup --peers): left out")
  calls <- setdiff(calls, "sklearn")
}
if ("mclust" %in% calls && !requireNamespace("mclust", quietly = TRUE)) {
  message("mclust is not installed (tools/setup --peers): left out")
  calls <- setdiff(calls, "mclust")
}

simulate <- function(n, d = 10L, K = 5L, seed = 1L) {
  set.seed(seed)
  centres <- matrix(rnorm(K * d), K, d)
  z <- sample.int(K, n, replace = TRUE)
  centres[z, , drop = FALSE] + matrix(rnorm(n * d), n, d)
}

# The child programs: each prints one line "time <s>" and one line per K
# "K <K> <logLik> <tries> <E-steps> <iterations>" and "chosen <K>".
rChild <- '
args <- commandArgs(trailingOnly = TRUE)
X <- readRDS(args[1]); who <- args[2]; rep <- as.integer(args[3]); G <- 2:6
if (startsWith(who, "ours") || startsWith(who, "ref")) {
  .libPaths(c(args[4], .libPaths()))
  suppressPackageStartupMessages(library(RKorvane))
  threads <- as.integer(sub("ours|ref", "", who))
  set.seed(rep)
  time <- system.time(fit <- korvane(X, G, threads = threads))[["elapsed"]]
  cat("time", time, "\n")
  for (i in seq_along(G)) {
    cat("K", G[i], format(fit@criteria$logLik[i], digits = 15), fit@runs$tries[i],
        fit@runs$eSteps[i], NA, "\n")
  }
  cat("chosen", fit@nbCluster, "\n")
} else {
  suppressPackageStartupMessages(library(mclust))
  time <- system.time(fit <- Mclust(X, G = G, modelNames = "VVI", verbose = FALSE))[["elapsed"]]
  cat("time", time, "\n")
  bic <- fit$BIC[, "VVI"]
  npar <- vapply(G, function(g) mclust::nMclustParams("VVI", ncol(X), g), numeric(1))
  lnL <- (bic + npar * log(nrow(X))) / 2
  for (i in seq_along(G)) cat("K", G[i], format(lnL[i], digits = 15), NA, NA, NA, "\n")
  cat("chosen", fit$G, "\n")
}
'
pyChild <- '
import sys, time
import numpy as np
from sklearn.mixture import GaussianMixture
path, n, d, rep = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
X = np.fromfile(path, dtype=np.float64).reshape((d, n)).T.copy()
start = time.perf_counter()
fits = []
for K in range(2, 7):
    gm = GaussianMixture(n_components=K, covariance_type="diag", random_state=rep).fit(X)
    fits.append((K, gm.score(X) * n, gm.bic(X), gm.n_iter_))
elapsed = time.perf_counter() - start
print("time", elapsed)
for K, lnL, bic, it in fits:
    print("K", K, repr(lnL), 1, "NA", it)
print("chosen", min(fits, key=lambda f: f[2])[0])
'
rScript <- tempfile("child", fileext = ".R")
pyScript <- tempfile("child", fileext = ".py")
writeLines(rChild, rScript)
writeLines(pyChild, pyScript)
oneThread <- c("OMP_NUM_THREADS=1", "OPENBLAS_NUM_THREADS=1", "MKL_NUM_THREADS=1")

runChild <- function(who, rds, bin, n, d, rep) {
  out <- if (who == "sklearn") {
    system2("env", c(oneThread, python, pyScript, bin, format(n, scientific = FALSE), d, rep),
            stdout = TRUE)
  } else {
    system2("env", c(if (!who %in% c("ours8", "ref8")) oneThread, "Rscript", "--vanilla", rScript,
                     rds, who, rep, if (startsWith(who, "ref")) reference else lib), stdout = TRUE)
  }
  fields <- strsplit(trimws(out), " +")
  time <- as.numeric(fields[[which(vapply(fields, `[`, "", 1) == "time")]][2])
  perK <- do.call(rbind, lapply(fields[vapply(fields, `[`, "", 1) == "K"], function(f) {
    suppressWarnings(as.numeric(f[2:6]))
  }))
  colnames(perK) <- c("K", "logLik", "tries", "eSteps", "iterations")
  chosen <- as.integer(fields[[which(vapply(fields, `[`, "", 1) == "chosen")]][2])
  list(time = time, perK = perK, chosen = chosen)
}

labels <- c(ours1 = "korvane(X, 2:6), 1 thread", ours8 = "korvane(X, 2:6), 8 threads",
            ref1 = "reference build, 1 thread", ref8 = "reference build, 8 threads",
            mclust = "Mclust(X, 2:6, \"VVI\")", sklearn = "scikit-learn diag, K = 2..6")
for (n in sizes) {
  X <- simulate(n)
  rds <- tempfile("data", fileext = ".rds")
  bin <- tempfile("data", fileext = ".bin")
  saveRDS(X, rds, compress = FALSE)
  writeBin(as.vector(X), bin)
  d <- ncol(X)
  rm(X)
  times <- matrix(NA_real_, reps, length(calls), dimnames = list(NULL, calls))
  last <- list()
  work <- list()
  for (r in seq_len(reps)) {
    order <- calls[(seq_along(calls) + r - 2L) %% length(calls) + 1L]
    for (who in order) {
      res <- runChild(who, rds, bin, n, d, r)
      times[r, who] <- res$time
      last[[who]] <- res
      if (ourKind(who)) {
        work[[who]] <- rbind(work[[who]], data.frame(rep = r, K = res$perK[, "K"],
                                                     tries = res$perK[, "tries"],
                                                     eSteps = res$perK[, "eSteps"]))
      }
    }
  }
  unlink(c(rds, bin))
  cat(sprintf("\nn = %.0e, d = 10, K = 2:6, %d interleaved repetitions, each call in its own process (seconds)\n",
              n, reps))
  for (who in calls) {
    cat(sprintf("  %-30s min %7.2f  median %7.2f\n", labels[[who]], min(times[, who]),
                stats::median(times[, who])))
  }
  for (ours in intersect(c("ours1", "ours8", "ref1", "ref8"), calls)) {
    peers <- c("mclust", "sklearn", if (startsWith(ours, "ours")) sub("ours", "ref", ours))
    for (peer in intersect(peers, calls)) {
      ratio <- times[, ours] / times[, peer]
      cat(sprintf("  ratio %s / %-8s min %6.3f  median %6.3f\n", ours, peer, min(ratio),
                  stats::median(ratio)))
    }
  }
  cat("  log-likelihood at each K (the last repetition of each):\n")
  table <- data.frame(K = G)
  for (who in calls) table[[who]] <- round(last[[who]]$perK[, "logLik"], 2)
  if ("sklearn" %in% calls) table$sklearnIter <- last$sklearn$perK[, "iterations"]
  print(table, row.names = FALSE)
  cat("  K chosen:", paste(sprintf("%s %d", calls, vapply(calls, function(w) last[[w]]$chosen,
                                                          integer(1))), collapse = ", "), "\n")
  for (ours in names(work)) {
    w <- work[[ours]]
    cat(sprintf("  %s: tries per K over the repetitions (rows K, columns repetitions); E-steps on every row\n",
                ours))
    print(stats::xtabs(tries ~ K + rep, w))
    print(stats::xtabs(eSteps ~ K + rep, w))
    totals <- tapply(w$eSteps, w$rep, sum)
    cat(sprintf("  E-steps per call: min %d, median %.0f, max %d; tries per call: median %.0f\n",
                min(totals), stats::median(totals), max(totals),
                stats::median(tapply(w$tries, w$rep, sum))))
  }
}
