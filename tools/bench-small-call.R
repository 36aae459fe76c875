# The whole call on small data (below 1,000 rows) timed against mclust's, in
# one run: korvane(data) with its defaults (K = 2:6, one thread) against
# Mclust(X, G = 2:6, modelNames = "VVI") on the same numbers, on iris's
# measurements, faithful, a Gamma mixture of 400 rows, a Gaussian and
# Poisson mixture of 400 rows and iris with its Species column (mclust fits
# the Gamma and count columns as Gaussian VVI, and iris with Species on the
# four measurements).
#
# Every call runs in its own process (a fresh R), which reads the data from
# a file, loads the package and times the call alone, as a user's first
# call: the calls take turns BENCH_REPS times (default 7), the order
# rotating. Printed per set: the min and median of each time and of the
# per-repetition ratio of ours to Mclust's, and ours' E-steps per call.
#
#   Rscript tools/bench-small-call.R <library>
#   BENCH_REFERENCE=<library>  also times another build ("ref"), interleaved
#   BENCH_SETS="iris faithful"  the sets timed (default all five)
args <- commandArgs(trailingOnly = TRUE)
lib <- normalizePath(args[1])
reference <- Sys.getenv("BENCH_REFERENCE")
reps <- as.integer(Sys.getenv("BENCH_REPS", "7"))
calls <- c(if (nzchar(reference)) "ref", "ours", "mclust")
if (!requireNamespace("mclust", quietly = TRUE)) {
  message("mclust is not installed (tools/setup --peers): left out")
  calls <- setdiff(calls, "mclust")
}

gammaSet <- function(n = 400L, seed = 7L) {
  set.seed(seed)
  z <- sample.int(3L, n, replace = TRUE)
  shape <- c(2, 6, 15)
  scale <- c(1, 0.8, 0.3)
  x <- cbind(rgamma(n, shape[z], scale = scale[z]), rgamma(n, shape[z] / 2, scale = 1))
  data.frame(g1 = x[, 1], g2 = x[, 2])
}
gaussPoissonSet <- function(n = 400L, seed = 8L) {
  set.seed(seed)
  z <- sample.int(3L, n, replace = TRUE)
  data.frame(x1 = rnorm(n, c(-2, 0, 2)[z]), x2 = rnorm(n, c(0, 2, 0)[z]),
             count = rpois(n, c(2, 6, 12)[z]))
}
sets <- list(
  iris = list(data = as.matrix(iris[, 1:4]), models = NULL),
  faithful = list(data = as.matrix(faithful), models = NULL),
  gamma = list(data = gammaSet(), models = "Gamma_ajk_bjk"),
  gaussPoisson = list(data = gaussPoissonSet(), models = c(count = "Poisson_ljk")),
  irisSpecies = list(data = iris, models = NULL))
labels <- c(iris = "iris[, 1:4]", faithful = "faithful", gamma = "Gamma",
            gaussPoisson = "Gaussian + Poisson", irisSpecies = "iris with Species")
chosen <- strsplit(Sys.getenv("BENCH_SETS", paste(names(sets), collapse = " ")), " ")[[1]]

child <- '
args <- commandArgs(trailingOnly = TRUE)
set <- readRDS(args[1]); who <- args[2]; rep <- as.integer(args[3])
if (who == "mclust") {
  suppressPackageStartupMessages(library(mclust))
  X <- as.matrix(Filter(is.numeric, as.data.frame(set$data)))
  time <- system.time(fit <- Mclust(X, G = 2:6, modelNames = "VVI", verbose = FALSE))[["elapsed"]]
  cat("time", time, "\n")
  cat("eSteps NA\n")
} else {
  .libPaths(c(args[4], .libPaths()))
  suppressPackageStartupMessages(library(RKorvane))
  set.seed(rep)
  time <- system.time(fit <- korvane(set$data, models = set$models, threads = 1L))[["elapsed"]]
  cat("time", time, "\n")
  cat("eSteps", sum(fit@runs$eSteps), "\n")
}
'
script <- tempfile("child", fileext = ".R")
writeLines(child, script)
oneThread <- c("OMP_NUM_THREADS=1", "OPENBLAS_NUM_THREADS=1", "MKL_NUM_THREADS=1")
runChild <- function(who, rds, rep) {
  out <- system2("env", c(oneThread, "Rscript", "--vanilla", script, rds, who, rep,
                          if (who == "ref") reference else lib), stdout = TRUE)
  fields <- strsplit(trimws(out), " +")
  value <- function(name) as.numeric(fields[[which(vapply(fields, `[`, "", 1) == name)]][2])
  c(time = value("time"), eSteps = suppressWarnings(value("eSteps")))
}

for (name in chosen) {
  rds <- tempfile("set", fileext = ".rds")
  saveRDS(sets[[name]], rds)
  times <- eSteps <- matrix(NA_real_, reps, length(calls), dimnames = list(NULL, calls))
  for (r in seq_len(reps)) {
    for (who in calls[(seq_along(calls) + r - 2L) %% length(calls) + 1L]) {
      res <- runChild(who, rds, r)
      times[r, who] <- res[["time"]]
      eSteps[r, who] <- res[["eSteps"]]
    }
  }
  unlink(rds)
  cat(sprintf("\n%s, %d rows: %d interleaved repetitions, each call in its own process (seconds)\n",
              labels[[name]], NROW(sets[[name]]$data), reps))
  for (who in calls) {
    cat(sprintf("  %-7s min %6.3f  median %6.3f%s\n", who, min(times[, who]),
                stats::median(times[, who]),
                if (who == "mclust") "" else sprintf("  E-steps per call median %.0f",
                                                     stats::median(eSteps[, who]))))
  }
  for (ours in intersect(c("ours", "ref"), calls)) {
    for (peer in intersect(c("mclust", if (ours == "ours") "ref"), calls)) {
      ratio <- times[, ours] / times[, peer]
      cat(sprintf("  ratio %s / %-6s min %5.2f  median %5.2f\n", ours, peer, min(ratio),
                  stats::median(ratio)))
    }
  }
}
