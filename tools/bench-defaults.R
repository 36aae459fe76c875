# make bench-defaults: the answers of korvane()'s default call over many
# seeds, on data sets that ship with R and its recommended packages, mclust's
# diabetes data when mclust is installed, and simulations.
#
#   Rscript tools/bench-defaults.R <library> [<output folder>]
#
# For every data set and K:
#   reach  the seeds (of BENCH_SEEDS, default 20) whose log-likelihood is
#          within 0.05 of the best maximum known (the largest over our runs
#          and mclust's Mclust(..., modelNames = "VVI" or "V"));
#   tries  the mean and the largest number of tries a run used;
#   failed runs that ended with no estimate (the K lost);
# and for every data set the K chosen by ICL and by BIC over the first 10
# seeds, beside mclust's choice by BIC. Runs go to parallel::mclapply over
# BENCH_CORES processes (default 8); each call itself is single-threaded.
args <- commandArgs(trailingOnly = TRUE)
lib <- args[1]
out <- if (length(args) >= 2L) args[2] else tempfile("bench-defaults")
dir.create(out, showWarnings = FALSE, recursive = TRUE)
.libPaths(c(lib, .libPaths()))
suppressPackageStartupMessages(library(RKorvane))
nbSeed <- as.integer(Sys.getenv("BENCH_SEEDS", "20"))
cores <- as.integer(Sys.getenv("BENCH_CORES", "8"))
haveMclust <- suppressPackageStartupMessages(require("mclust", quietly = TRUE))

simulated <- function(seed, n, means, sds, d = 2L) {
  set.seed(seed)
  z <- sample.int(length(means), n, replace = TRUE)
  X <- sapply(seq_len(d), function(j) rnorm(n, means[z] * (j == 1L | j %% 2L == 0L), sds[z]))
  colnames(X) <- paste0("x", seq_len(d))
  as.data.frame(X)
}
simulatedGamma <- function(seed, n) {
  set.seed(seed)
  z <- sample.int(2L, n, replace = TRUE)
  data.frame(x = rgamma(n, shape = c(2, 5)[z], scale = c(1, 3)[z]))
}
largeTwo <- function(seed, n = 50000L) {
  set.seed(seed)
  z <- sample.int(2L, n, replace = TRUE)
  data.frame(signal = rnorm(n, c(0, 4)[z]), noise = rnorm(n))
}

sets <- list(
  list(name = "iris", data = iris[, 1:4], K = 2:6),
  list(name = "faithful", data = faithful, K = 2:6),
  list(name = "precip", data = data.frame(precip = as.numeric(precip)), K = 2:6),
  list(name = "rivers (log)", data = data.frame(log.rivers = log(rivers)), K = 2:6),
  list(name = "geyser", data = MASS::geyser, K = 2:6),
  list(name = "sim 3 clusters, d = 3", data = simulated(11, 600, c(-3, 0, 3), c(1, 0.7, 1.3), 3L),
       K = 2:6),
  list(name = "waiting (Gamma)", data = data.frame(waiting = as.numeric(faithful$waiting)),
       K = 2:4, models = "Gamma_ajk_bjk"),
  list(name = "precip (Gamma)", data = data.frame(precip = as.numeric(precip)), K = 2:4,
       models = "Gamma_ajk_bjk"),
  list(name = "sim Gamma shapes 2, 5", data = simulatedGamma(12, 800), K = 2:4,
       models = "Gamma_ajk_bjk"),
  list(name = "sim 50,000 rows, 2 clusters", data = largeTwo(13), K = 2L)
)
if (haveMclust) {
  utils::data("diabetes", package = "mclust", envir = environment())
  sets <- append(sets, list(list(name = "diabetes (mclust)", data = diabetes[, -1], K = 2:6)), 5L)
}

mclustLogLik <- function(data, K) {
  if (!haveMclust) return(rep(NA_real_, length(K)))
  X <- as.matrix(data)
  model <- if (ncol(X) == 1L) "V" else "VVI"
  vapply(K, function(k) {
    fit <- suppressWarnings(mclust::Mclust(X, G = k, modelNames = model, verbose = FALSE))
    if (is.null(fit)) NA_real_ else fit$loglik
  }, numeric(1))
}
mclustChoice <- function(data, K) {
  if (!haveMclust) return(NA_integer_)
  X <- as.matrix(data)
  model <- if (ncol(X) == 1L) "V" else "VVI"
  fit <- suppressWarnings(mclust::Mclust(X, G = K, modelNames = model, verbose = FALSE))
  if (is.null(fit)) NA_integer_ else fit$G
}

rows <- list()
choices <- list()
for (s in sets) {
  started <- Sys.time()
  calls <- parallel::mclapply(seq_len(nbSeed), function(seed) {
    set.seed(seed)
    fit <- tryCatch(suppressWarnings(korvane(s$data, s$K, models = s$models)),
                    error = function(e) conditionMessage(e))
    if (is.character(fit)) return(list(error = fit))
    bic <- fit@criteria$K[which.min(fit@criteria$BIC)]
    list(runs = fit@runs, icl = if (fit@criterion == "ICL") fit@nbCluster else NA, bic = bic)
  }, mc.cores = cores)
  elapsed <- as.numeric(Sys.time() - started, units = "secs")
  errors <- vapply(calls, function(r) !is.null(r$error), logical(1))
  runs <- do.call(rbind, lapply(which(!errors), function(i) cbind(seed = i, calls[[i]]$runs)))
  peer <- if (is.null(s$models)) mclustLogLik(s$data, s$K) else rep(NA_real_, length(s$K))
  for (j in seq_along(s$K)) {
    K <- s$K[j]
    r <- runs[runs$K == K, ]
    best <- max(c(r$logLik, peer[j]), na.rm = TRUE)
    rows[[length(rows) + 1L]] <- data.frame(
      data = s$name, K = K, reach = sprintf("%d/%d", sum(r$logLik >= best - 0.05, na.rm = TRUE),
                                            nbSeed),
      best = round(best, 3), mclust = round(peer[j], 3),
      tries = sprintf("%.2f (max %d)", mean(r$tries), max(r$tries)),
      failed = sum(is.na(r$logLik)) + sum(errors))
  }
  ten <- seq_len(min(10L, nbSeed))
  icl <- vapply(calls[ten], function(r) if (is.null(r$error)) as.integer(r$icl) else NA_integer_,
                integer(1))
  bic <- vapply(calls[ten], function(r) if (is.null(r$error)) as.integer(r$bic) else NA_integer_,
                integer(1))
  tally <- function(x) paste(names(table(x)), table(x), sep = ":", collapse = " ")
  choices[[length(choices) + 1L]] <- data.frame(
    data = s$name, K = paste(range(s$K), collapse = "-"), ICL = tally(icl), BIC = tally(bic),
    mclust.BIC = if (is.null(s$models)) mclustChoice(s$data, s$K) else NA,
    seconds = round(elapsed, 1))
  message(s$name, " done in ", round(elapsed, 1), " s")
}
reach <- do.call(rbind, rows)
chosen <- do.call(rbind, choices)
options(width = 200)
cat("\nReach of the best maximum known (within 0.05), over", nbSeed, "seeds\n")
print(reach, row.names = FALSE)
cat("\nK chosen over 10 seeds (K:count), and mclust's BIC choice\n")
print(chosen, row.names = FALSE)
utils::write.csv(reach, file.path(out, "reach.csv"), row.names = FALSE)
utils::write.csv(chosen, file.path(out, "chosen.csv"), row.names = FALSE)
