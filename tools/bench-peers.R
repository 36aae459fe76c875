# make bench-peers: one SEM iteration of RKorvane timed beside the packages
# users would pick instead, on the same simulated data and in the same run.
#
#   Rscript tools/bench-peers.R <library> [<cache folder>]            the ratio table
#   Rscript tools/bench-peers.R <library> <cache folder> --scaling    time per iteration
#                                                                      against n, K and d
#
# A time per iteration is the difference of two calls on the same data with
# different iteration counts, divided by the difference of the counts, so
# that reading the data, the initialisation and writing the results are not
# counted. Each time is the median of BENCH_REPS (default 3) repetitions, the
# competitors of one row taking turns within each repetition: machines are
# shared and noisy, and only ratios measured in one run mean anything.
#
# mixtools' iterations do not all cost the same (measured here: about 12 ms
# each over its iterations 2 to 12, 30 to 50 ms later on), so it is timed
# over 100 of them after the 12th.
#
# References: mclust's EM of the diagonal model with unequal variances
# (meVVI, a fixed number of iterations, no tolerance stop), mixtools'
# gammamixEM (a tolerance nothing reaches), and a hand-written C++ loop of
# our Gaussian arithmetic (tools/bench-peers-loop.cpp, compiled here with
# the flags R gives packages). The peak memory of one call is measured in a
# child R process whose peak resident size is reset just before the call.
args <- commandArgs(trailingOnly = TRUE)
lib <- args[1]
cacheDir <- if (length(args) >= 2L) args[2] else tempfile("bench-peers")
.libPaths(c(lib, .libPaths()))
suppressPackageStartupMessages(library(RKorvane))
reps <- as.integer(Sys.getenv("BENCH_REPS", "3"))

# ---- data -------------------------------------------------------------------

gaussianData <- function(n, d, K, seed = 1L) {
  set.seed(seed)
  centres <- matrix(rnorm(K * d), K, d)  # overlapping: EM does not converge early
  z <- sample.int(K, n, replace = TRUE)
  centres[z, , drop = FALSE] + matrix(rnorm(n * d), n, d)
}

gammaData <- function(n, seed = 2L) {
  set.seed(seed)
  first <- seq_len(n) <= n %/% 2L
  rgamma(n, shape = ifelse(first, 2, 9), scale = ifelse(first, 1, 0.5))
}

asVariables <- function(X, model) {
  X <- as.matrix(X)
  lapply(seq_len(ncol(X)), function(j) korvaneVariable(X[, j], id = "set", model = model))
}

# ---- one call of each competitor, elapsed seconds ---------------------------

oursCall <- function(vars, K, nbIter) {
  strategy <- korvaneStrategy(initMethod = "randomClassInit", nbIter = as.integer(nbIter),
                              nbBurnInIter = 0L, nbTrialInInit = 1L, seed = 3L, nbEMIter = 0L)
  fit <- NULL
  time <- system.time(utils::capture.output(fit <- korvaneCluster(vars, K, strategy)))[["elapsed"]]
  status <- fit@results@status
  if (!identical(status, "ok")) warning("RKorvane: ", status, call. = FALSE)
  time
}

mclustCall <- function(X, z, nbIter) {
  control <- mclust::emControl(itmax = c(nbIter, nbIter), tol = c(0, 0))
  fit <- NULL
  time <- system.time(fit <- suppressWarnings(mclust::meVVI(X, z, control = control)))[["elapsed"]]
  done <- abs(attr(fit, "info")[["iterations"]])
  if (!isTRUE(done == nbIter)) warning("meVVI ran ", done, " iterations, not ", nbIter, call. = FALSE)
  time
}

mixtoolsCall <- function(x, nbIter) {
  set.seed(4L)  # the same random start at every count
  fit <- NULL
  time <- system.time(utils::capture.output(
    fit <- mixtools::gammamixEM(x, k = 2, epsilon = 1e-300, maxit = nbIter)))[["elapsed"]]
  done <- length(fit$all.loglik) - 1L
  if (!isTRUE(done == nbIter)) warning("gammamixEM ran ", done, " iterations, not ", nbIter, call. = FALSE)
  time
}

handCall <- function(X, z, K, nbIter) {
  system.time(handSem(X, z, K, as.integer(nbIter), 5L))[["elapsed"]]
}

# ---- per-iteration times ------------------------------------------------------

# calls: a named list of functions of the iteration count; counts: the two
# counts of each, by name. Returns the median seconds per iteration by name.
perIteration <- function(calls, counts) {
  times <- matrix(NA_real_, reps, length(calls), dimnames = list(NULL, names(calls)))
  for (r in seq_len(reps)) {
    order <- names(calls)[(seq_along(calls) + r - 2L) %% length(calls) + 1L]
    for (name in order) {
      few <- calls[[name]](counts[[name]][1])
      many <- calls[[name]](counts[[name]][2])
      times[r, name] <- (many - few) / diff(counts[[name]])
    }
  }
  apply(times, 2L, stats::median)
}

# ---- peak memory of one call, in a child process ------------------------------

childMemory <- function(what, n) {
  script <- normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
  out <- system2(file.path(R.home("bin"), "Rscript"),
                 c(shQuote(script), shQuote(lib), shQuote(cacheDir), "--memory", what, format(n, scientific = FALSE)),
                 stdout = TRUE)
  as.numeric(strsplit(tail(out, 1L), " ")[[1]])  # extra bytes, data bytes
}

status <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) * 1024
}

memoryChild <- function(what, n) {
  K <- 5L
  X <- gaussianData(n, 10L, K)
  dataBytes <- 8 * length(X)
  if (what == "ours") {
    vars <- asVariables(X, "Gaussian_sjk")
    rm(X)
    run <- function() oursCall(vars, K, 5L)
  } else {
    z <- mclust::unmap(sample.int(K, n, replace = TRUE))
    run <- function() mclustCall(X, z, 5L)
  }
  invisible(gc())
  before <- status("VmRSS")
  writeLines("5", "/proc/self/clear_refs")  # the peak resident size restarts from now
  run()
  cat(status("VmHWM") - before, dataBytes, "\n")
}

if (length(args) >= 5L && args[3] == "--memory") {
  memoryChild(args[4], as.numeric(args[5]))
  quit(save = "no")
}

# ---- the table -----------------------------------------------------------------

# target NA: a row for information, which the issue sets no target for.
row <- function(case, ours, reference, refTime, target = NA_real_) {
  data.frame(case = case, ours = ours, reference = reference, ref = refTime, ratio = ours / refTime,
             target = target, stringsAsFactors = FALSE)
}

printTable <- function(rows) {
  cat(sprintf("%-32s %11s   %-22s %11s %8s   %-8s\n", "case", "ours ms/it", "reference",
              "ref ms/it", "ratio", "target"))
  for (i in seq_len(nrow(rows))) {
    r <- rows[i, ]
    verdict <- if (is.na(r$target)) "-" else
      sprintf("<= %-5.2f %s", r$target, if (r$ratio <= r$target) "met" else "NOT MET")
    cat(sprintf("%-32s %11.3f   %-22s %11.3f %8.3f   %s\n", r$case, 1e3 * r$ours,
                r$reference, 1e3 * r$ref, r$ratio, verdict))
  }
}

if (length(args) >= 3L && args[3] == "--scaling") {
  K0 <- 5L; d0 <- 10L; n0 <- 1e5
  grid <- rbind(data.frame(n = c(1e4, 3e4, 1e5, 3e5, 1e6), K = K0, d = d0, vary = "n"),
                data.frame(n = n0, K = c(2L, 5L, 10L, 20L), d = d0, vary = "K"),
                data.frame(n = n0, K = K0, d = c(1L, 5L, 10L, 25L, 50L), vary = "d"))
  grid$ms <- NA_real_
  for (i in seq_len(nrow(grid))) {
    g <- grid[i, ]
    vars <- asVariables(gaussianData(g$n, g$d, g$K), "Gaussian_sjk")
    few <- 5L; many <- if (g$n * g$d * g$K >= 5e7) 25L else 45L
    grid$ms[i] <- 1e3 * perIteration(list(ours = function(it) oursCall(vars, g$K, it)),
                                     list(ours = c(few, many)))[["ours"]]
    cat(sprintf("Gaussian_sjk n=%-8.0f K=%-3d d=%-3d %10.3f ms per iteration\n", g$n, g$K, g$d, grid$ms[i]))
  }
  # A cost a + b x has a log-log slope below 1 where a matters (the work per
  # sample that does not depend on K or d): the straight-line fit says how
  # much of the time is fixed, the slope between the two largest sizes how
  # the time grows at the end.
  cat("\nfitted exponents (slope of log time against log size, the others fixed):\n")
  for (v in c("n", "K", "d")) {
    part <- grid[grid$vary == v, ]
    slope <- unname(stats::coef(stats::lm(log(part$ms) ~ log(part[[v]])))[2])
    line <- unname(stats::coef(stats::lm(part$ms ~ part[[v]])))
    top <- part[part[[v]] >= sort(part[[v]], decreasing = TRUE)[2], ]
    local <- diff(log(top$ms)) / diff(log(top[[v]]))
    cat(sprintf("  %s: %.2f over %.0f..%.0f, between the two largest %.2f; time = %.3g + %.3g %s ms\n",
                v, slope, min(part[[v]]), max(part[[v]]), local, line[1], line[2], v))
  }
  quit(save = "no")
}

dir.create(cacheDir, showWarnings = FALSE, recursive = TRUE)
loopFile <- file.path(dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                                      value = TRUE)))),
                      "bench-peers-loop.cpp")
Rcpp::sourceCpp(loopFile, cacheDir = cacheDir)
cat(sprintf("RKorvane %s, mclust %s, mixtools %s; median of %d repetitions\n\n",
            packageVersion("RKorvane"), packageVersion("mclust"), packageVersion("mixtools"), reps))

rows <- NULL
K <- 5L
for (n in c(1e6, 1e5)) {
  X <- gaussianData(n, 10L, K)
  vars <- asVariables(X, "Gaussian_sjk")
  set.seed(5L)
  start <- sample.int(K, n, replace = TRUE)
  z <- mclust::unmap(start)
  counts <- if (n >= 1e6) c(5L, 25L) else c(5L, 45L)
  t <- perIteration(list(ours = function(it) oursCall(vars, K, it),
                         mclust = function(it) mclustCall(X, z, it),
                         hand = function(it) handCall(X, start, K, it)),
                    list(ours = counts, mclust = counts, hand = counts))
  case <- sprintf("Gaussian_sjk n=1e%d d=10 K=5", round(log10(n)))
  targeted <- n >= 1e6  # the targets are set at n = 1e6
  rows <- rbind(rows, row(case, t[["ours"]], "mclust meVVI", t[["mclust"]], if (targeted) 0.5 else NA),
                row(case, t[["ours"]], "hand-written loop", t[["hand"]], if (targeted) 1.3 else NA))
  rm(X, vars, z); invisible(gc())
}

x <- gammaData(1e4)
vars <- asVariables(x, "Gamma_ajk_bjk")
t <- perIteration(list(ours = function(it) oursCall(vars, 2L, it),
                       mixtools = function(it) mixtoolsCall(x, it)),
                  list(ours = c(10L, 1010L), mixtools = c(12L, 112L)))
rows <- rbind(rows, row("Gamma_ajk_bjk n=1e4 d=1 K=2", t[["ours"]], "mixtools gammamixEM",
                        t[["mixtools"]], 0.01))
gamma1e4 <- t[["mixtools"]]

x <- gammaData(1e6)
vars <- asVariables(x, "Gamma_ajk_bjk")
t <- perIteration(list(ours = function(it) oursCall(vars, 2L, it)), list(ours = c(5L, 45L)))
# mixtools is not run at this size (about 100 times its n = 1e4 time):
# the row compares against that linear extrapolation.
rows <- rbind(rows, row("Gamma_ajk_bjk n=1e6 d=1 K=2", t[["ours"]], "mixtools n=1e4 x 100",
                        100 * gamma1e4))
rm(x, vars); invisible(gc())
printTable(rows)

cat("\npeak extra resident memory of one call (child process), Gaussian d=10 K=5:\n")
cat(sprintf("%-32s %11s   %11s %8s   %-8s\n", "case", "extra MB", "data MB", "ratio", "target"))
for (who in c("ours", "mclust")) {
  m <- childMemory(who, 1e6)
  label <- if (who == "ours") "RKorvane n=1e6" else "mclust meVVI n=1e6"
  ratio <- m[1] / m[2]
  cat(sprintf("%-32s %11.1f   %11.1f %8.2f   %s\n", label, m[1] / 2^20, m[2] / 2^20, ratio,
              if (who == "ours") sprintf("<= 2.00 %s", if (ratio <= 2) "met" else "NOT MET") else "-"))
}
