# make bench-peers: SEM and EM iterations of RKorvane timed
# beside the packages users would pick instead, on the same simulated data
# and in the same run.
#
#   Rscript tools/bench-peers.R <library> [<cache folder>]            the ratio table
#   Rscript tools/bench-peers.R <library> <cache folder> --scaling    time per iteration
#                                                                      against n, K and d
#
# A time per iteration is the difference of two calls on the same data with
# different iteration counts, divided by the difference of the counts, so
# that reading the data, the initialisation and writing the results are not
# counted. BENCH_REPS (default 5) repetitions are taken, the competitors of
# one table taking turns within each repetition; every ratio is taken
# within one repetition, and the table prints the minimum and the median of
# those ratios. Machines are shared and noisy: only ratios measured in one
# run mean anything, and a target is "met" only when the median meets it.
# The whole calls are timed by tools/bench-whole-call.R, which the make
# target runs next.
#
# References: mclust's EM of the diagonal model with unequal variances
# (meVVI, single-threaded, a fixed number of iterations with tol = 0; it
# still stops once the log-likelihood is stationary, so the iterations it
# ran are printed), mixtools' gammamixEM (a tolerance nothing reaches; its
# iterations do not all cost the same, so it is timed after its second; at
# n = 1e6 it starts from given values and is timed over its 3rd and 4th),
# and a hand-written loop of our Gaussian arithmetic threaded with OpenMP
# over the same blocks of rows (tools/bench-peers-loop.cpp), compiled with
# the flags R gives packages and at -O3 as the toolkit's benchmarks are.
# The peak memory of one call is measured in a child R process whose peak
# resident size is reset just before the call.
args <- commandArgs(trailingOnly = TRUE)
lib <- args[1]
cacheDir <- if (length(args) >= 2L) args[2] else tempfile("bench-peers")
.libPaths(c(lib, .libPaths()))
suppressPackageStartupMessages(library(RKorvane))
reps <- as.integer(Sys.getenv("BENCH_REPS", "5"))

# ---- data -------------------------------------------------------------------

gaussianData <- function(n, d, K, seed = 1L, spread = 1) {
  set.seed(seed)
  # spread 1: overlapping clusters, on which EM does not converge early
  centres <- matrix(rnorm(K * d, sd = spread), K, d)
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

oursCall <- function(vars, K, nbIter, threads = 1L, em = FALSE) {
  strategy <- korvaneStrategy(initMethod = "randomClassInit",
                              nbIter = if (em) 0L else as.integer(nbIter),
                              nbBurnInIter = 0L, nbTrialInInit = 1L, seed = 3L,
                              nbEMIter = if (em) as.integer(nbIter) else 0L, threads = threads)
  fit <- NULL
  time <- system.time(utils::capture.output(fit <- korvaneCluster(vars, K, strategy)))[["elapsed"]]
  status <- fit@results@status
  if (!identical(status, "ok")) warning("RKorvane: ", status, call. = FALSE)
  time
}

mclustIterations <- new.env()
mclustCall <- function(X, z, nbIter) {
  control <- mclust::emControl(itmax = c(nbIter, nbIter), tol = c(0, 0))
  fit <- NULL
  time <- system.time(fit <- suppressWarnings(mclust::meVVI(X, z, control = control)))[["elapsed"]]
  done <- abs(attr(fit, "info")[["iterations"]])
  assign(as.character(nbIter), done, envir = mclustIterations)
  if (!isTRUE(done == nbIter)) warning("meVVI ran ", done, " iterations, not ", nbIter, call. = FALSE)
  time
}

# given: start values (no moment start, whose own EM of several hundred
# iterations costs minutes at n = 1e6).
mixtoolsCall <- function(x, nbIter, given = FALSE) {
  set.seed(4L)  # the same random start at every count
  fit <- NULL
  time <- system.time(utils::capture.output(
    fit <- if (given) {
      mixtools::gammamixEM(x, lambda = c(0.5, 0.5), alpha = c(1.5, 7), beta = c(1.2, 0.6), k = 2,
                           mom.start = FALSE, epsilon = 1e-300, maxit = nbIter)
    } else {
      mixtools::gammamixEM(x, k = 2, epsilon = 1e-300, maxit = nbIter)
    }))[["elapsed"]]
  done <- length(fit$all.loglik) - 1L
  if (!isTRUE(done == nbIter)) warning("gammamixEM ran ", done, " iterations, not ", nbIter, call. = FALSE)
  time
}

handCall <- function(loop, X, z, K, nbIter, threads, em) {
  system.time(loop(X, z, K, as.integer(nbIter), 5L, em, as.integer(threads)))[["elapsed"]]
}

# ---- per-iteration times ------------------------------------------------------

# calls: a named list of functions of the iteration count; counts: the two
# counts of each, by name. Returns the seconds per iteration, one row per
# repetition, one column per call; the calls take turns in a rotating order.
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
  times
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

# ours, refTime: one time per repetition (the same repetitions). target NA: a
# row for information, which the issue sets no target for.
row <- function(case, ours, reference, refTime, target = NA_real_) {
  ratio <- ours / refTime
  data.frame(case = case, ours = stats::median(ours), reference = reference,
             ref = stats::median(refTime), min = min(ratio), median = stats::median(ratio),
             target = target, stringsAsFactors = FALSE)
}

printTable <- function(rows, unit = "ms/it", scale = 1e3) {
  cat(sprintf("%-34s %11s   %-24s %11s %7s %7s   %-8s\n", "case", paste("ours", unit),
              "reference", paste("ref", unit), "min", "median", "target"))
  for (i in seq_len(nrow(rows))) {
    r <- rows[i, ]
    verdict <- if (is.na(r$target)) "-" else
      sprintf("<= %-5.2f %s", r$target, if (r$median <= r$target) "met" else "NOT MET")
    cat(sprintf("%-34s %11.3f   %-24s %11.3f %7.3f %7.3f   %s\n", r$case, scale * r$ours,
                r$reference, scale * r$ref, r$min, r$median, verdict))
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
    grid$ms[i] <- 1e3 * stats::median(perIteration(list(ours = function(it) oursCall(vars, g$K, it)),
                                                   list(ours = c(few, many)))[, "ours"])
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
# The loop twice: with R's flags, and at -O3 (R_MAKEVARS_USER replaces the
# user's Makevars for that build only). Each build from its own copy of the
# file, so that both stay loaded.
buildLoop <- function(tag, makevars = NULL) {
  dir <- file.path(cacheDir, tag)
  dir.create(dir, showWarnings = FALSE, recursive = TRUE)
  file <- file.path(dir, paste0("loop_", tag, ".cpp"))
  file.copy(loopFile, file, overwrite = TRUE)
  env <- new.env()
  if (!is.null(makevars)) {
    mk <- file.path(dir, "Makevars")
    writeLines(makevars, mk)
    old <- Sys.getenv("R_MAKEVARS_USER", NA)
    Sys.setenv(R_MAKEVARS_USER = mk)
    on.exit(if (is.na(old)) Sys.unsetenv("R_MAKEVARS_USER") else Sys.setenv(R_MAKEVARS_USER = old))
  }
  openmp <- "-fopenmp"  # R's SHLIB_OPENMP_CXXFLAGS with GCC
  Sys.setenv(PKG_CXXFLAGS = openmp, PKG_LIBS = openmp)
  Rcpp::sourceCpp(file, cacheDir = dir, env = env, rebuild = TRUE)
  env$handLoop
}
loopR <- buildLoop("rflags")
loopO3 <- buildLoop("O3", c("CXXFLAGS = -O3 -DNDEBUG", "CXX17FLAGS = -O3 -DNDEBUG"))
cat(sprintf("RKorvane %s, mclust %s, mixtools %s; %d interleaved repetitions, %d processors\n\n",
            packageVersion("RKorvane"), packageVersion("mclust"), packageVersion("mixtools"), reps,
            parallel::detectCores()))

threadCounts <- c(1L, 2L, 4L, 8L)
targets <- list(SEM = c(`1` = 0.45, `8` = 0.10), EM = c(`1` = 0.60, `8` = 0.12))

rows <- NULL
K <- 5L
n <- as.numeric(Sys.getenv("BENCH_N", "1e6"))  # smaller for a trial run only
X <- gaussianData(n, 10L, K)
vars <- asVariables(X, "Gaussian_sjk")
set.seed(5L)
start <- sample.int(K, n, replace = TRUE)
z <- mclust::unmap(start)
counts <- c(5L, 25L)
calls <- list(mclust = function(it) mclustCall(X, z, it))
for (t in threadCounts) {
  for (algo in c("SEM", "EM")) {
    em <- algo == "EM"
    local({
      t <- t; em <- em
      calls[[sprintf("ours %s %d", algo, t)]] <<- function(it) oursCall(vars, K, it, t, em)
      calls[[sprintf("O3 %s %d", algo, t)]] <<- function(it) handCall(loopO3, X, start, K, it, t, em)
      calls[[sprintf("R %s %d", algo, t)]] <<- function(it) handCall(loopR, X, start, K, it, t, em)
    })
  }
}
times <- perIteration(calls, stats::setNames(rep(list(counts), length(calls)), names(calls)))
for (algo in c("SEM", "EM")) {
  for (t in threadCounts) {
    ours <- times[, sprintf("ours %s %d", algo, t)]
    case <- sprintf("%s n=%g d=10 K=5, %d thr", algo, n, t)
    target <- targets[[algo]][as.character(t)]
    rows <- rbind(rows,
                  row(case, ours, "mclust meVVI (1 thr)", times[, "mclust"], unname(target)),
                  row(case, ours, sprintf("loop -O3, %d thr", t), times[, sprintf("O3 %s %d", algo, t)], 1.3),
                  row(case, ours, sprintf("loop R flags, %d thr", t), times[, sprintf("R %s %d", algo, t)]))
  }
}
printTable(rows)
cat(sprintf("meVVI ran %s iterations for itmax = %s\n", paste(mget(as.character(counts), envir = mclustIterations), collapse = " and "),
            paste(counts, collapse = " and ")))
rm(X, vars, z); invisible(gc())

# ---- Gamma -----------------------------------------------------------------------

rows <- NULL
x <- gammaData(1e4)
vars <- asVariables(x, "Gamma_ajk_bjk")
t <- perIteration(list(ours = function(it) oursCall(vars, 2L, it),
                       mixtools = function(it) mixtoolsCall(x, it)),
                  list(ours = c(10L, 1010L), mixtools = c(12L, 112L)))
rows <- rbind(rows, row("Gamma_ajk_bjk n=1e4 d=1 K=2", t[, "ours"], "mixtools gammamixEM",
                        t[, "mixtools"], 0.01))
x <- gammaData(1e6)
vars <- asVariables(x, "Gamma_ajk_bjk")
t <- perIteration(list(one = function(it) oursCall(vars, 2L, it, 1L),
                       eight = function(it) oursCall(vars, 2L, it, 8L),
                       mixtools = function(it) mixtoolsCall(x, it, given = TRUE)),
                  list(one = c(5L, 45L), eight = c(5L, 45L), mixtools = c(2L, 4L)))
rows <- rbind(rows,
              row("Gamma_ajk_bjk n=1e6 d=1 K=2, 1 thr", t[, "one"], "mixtools gammamixEM", t[, "mixtools"]),
              row("Gamma_ajk_bjk n=1e6 d=1 K=2, 8 thr", t[, "eight"], "mixtools gammamixEM", t[, "mixtools"]),
              row("Gamma_ajk_bjk n=1e6 d=1 K=2, 8 thr", t[, "eight"], "ours, 1 thr", t[, "one"]))
rm(x, vars); invisible(gc())
cat("\n")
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
