# make bench-defaults: the answers of korvane()'s default call over many
# seeds, on data sets that ship with R and its recommended packages, mclust's
# diabetes data when mclust is installed, and simulations.
#
#   Rscript tools/bench-defaults.R <library> [<output folder>]
#
# For every data set and K:
#   reach  the seeds (of BENCH_SEEDS, default 20) whose objective is within
#          0.05 of the best known: the penalized log-likelihood under the
#          default prior (the largest over our runs), the log-likelihood
#          without one (the largest over our runs and mclust's
#          Mclust(..., modelNames = "VVI" or "V")) -- the latter for a library
#          of a version before the prior, or with BENCH_PRIOR=none;
#   reach.2rows  the same among the estimates whose every cluster holds 2
#          rows or more (smallest: the fewest rows a cluster held in any run);
#   tries  the mean and the largest number of tries a run used;
#   failed runs that ended with no estimate (the K lost);
# and for every data set the K chosen by ICL and by BIC over every seed
# (K:count), beside mclust's choice by BIC, the (seed, K) pairs lost and the
# seconds the calls took. runs.csv holds every run's objective, so that two
# builds can be judged against the best known of both. Runs go to parallel::mclapply over BENCH_CORES
# processes (default 8); each call itself is single-threaded. BENCH_SETS
# (a regular expression) keeps the data sets whose names it matches.
args <- commandArgs(trailingOnly = TRUE)
lib <- args[1]
out <- if (length(args) >= 2L) args[2] else tempfile("bench-defaults")
dir.create(out, showWarnings = FALSE, recursive = TRUE)
.libPaths(c(lib, .libPaths()))
suppressPackageStartupMessages(library(RKorvane))
nbSeed <- as.integer(Sys.getenv("BENCH_SEEDS", "20"))
cores <- as.integer(Sys.getenv("BENCH_CORES", "8"))
haveMclust <- suppressPackageStartupMessages(require("mclust", quietly = TRUE))
hasPrior <- "prior" %in% names(formals(korvaneStrategy))
strategy <- if (hasPrior && identical(Sys.getenv("BENCH_PRIOR"), "none")) {
  korvaneStrategy(prior = "none")
} else {
  korvaneStrategy()
}
penalized <- hasPrior && length(strategy@prior) > 0L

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

# Everyday data with ties and few values: a Gaussian column 30% of whose
# values are one value, one rounded to whole numbers, a mixed set of counts,
# levels and reals, and latent-class data.
tied <- function(seed, n = 300L) {
  set.seed(seed)
  z <- sample.int(2L, n, replace = TRUE)
  x <- rnorm(n, c(0, 4)[z])
  x[sample.int(n, 0.3 * n)] <- 1.5
  data.frame(x = x, y = rnorm(n, c(0, 2)[z]))
}
rounded <- function(seed, n = 300L) {
  set.seed(seed)
  z <- sample.int(3L, n, replace = TRUE)
  data.frame(a = round(rnorm(n, c(0, 3, 6)[z], 1.2)), b = rnorm(n, c(0, 2, 0)[z]))
}
latentClass <- function(seed, sizes = c(300, 300, 400), nbLevels = c(3, 4, 5, 3, 4, 5)) {
  set.seed(seed)
  truth <- rep(seq_along(sizes), sizes)
  as.data.frame(lapply(seq_along(nbLevels), function(j) {
    L <- nbLevels[j]
    codes <- vapply(truth, function(k) {
      p <- rep(0.25 / (L - 1), L)
      p[(k + j - 2) %% L + 1] <- 0.75
      sample.int(L, 1L, prob = p)
    }, integer(1))
    factor(letters[codes], levels = letters[seq_len(L)])
  }), col.names = paste0("v", seq_along(nbLevels)))
}
mixedWithNA <- function(seed, n = 400L) {
  set.seed(seed)
  z <- sample.int(2L, n, replace = TRUE)
  frame <- data.frame(x = rnorm(n, c(0, 3)[z]), count = rpois(n, c(2, 7)[z]),
                      level = factor(ifelse(runif(n) < c(0.7, 0.2)[z], "a", "b")))
  frame$x[sample.int(n, 40)] <- NA
  frame
}
# An exact mixture of 3 clusters over a Gamma, a Poisson, a factor and a
# Gaussian column, at n large: above K = 3 a MAP estimate may empty a cluster.
mixedLarge <- function(seed, n = 1e5) {
  set.seed(seed)
  z <- sample.int(3L, n, replace = TRUE)
  data.frame(g = rgamma(n, shape = c(2, 5, 9)[z], scale = c(1, 1.5, 1)[z]),
             p = rpois(n, c(1, 4, 9)[z]),
             f = factor(c("a", "b", "c")[ifelse(runif(n) < 0.7, z, sample.int(3L, n, TRUE))]),
             x = rnorm(n, c(0, 2, 4)[z]))
}
# Four groups at the corners of a 4 x 3.6 rectangle: at K = 2 the split
# along the longer side is better than the other, a competing maximum.
competingSplits <- function(seed, n = 800L) {
  set.seed(seed)
  corner <- sample.int(4L, n, replace = TRUE)
  data.frame(x = rnorm(n, c(0, 4, 0, 4)[corner]), y = rnorm(n, c(0, 0, 3.6, 3.6)[corner]))
}

sets <- list(
  list(name = "iris", data = iris[, 1:4], K = 2:6),
  list(name = "mtcars", data = mtcars, K = 2:6),
  list(name = "airquality", data = airquality, K = 2:6),
  list(name = "tied 30%", data = tied(14), K = 2:6),
  list(name = "rounded", data = rounded(15), K = 2:6),
  list(name = "latent class", data = latentClass(16), K = 2:5),
  list(name = "mixed with NA", data = mixedWithNA(17), K = 2:5,
       models = c(count = "Poisson_ljk")),
  list(name = "competing splits", data = competingSplits(18), K = 2L),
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
  list(name = "sim 50,000 rows, 2 clusters", data = largeTwo(13), K = 2L),
  list(name = "mixed 3 clusters, 1e5 rows", data = mixedLarge(99), K = 2:5,
       models = c(g = "Gamma_ajk_bjk", p = "Poisson_ljk"))
)
if (haveMclust) {
  utils::data("diabetes", package = "mclust", envir = environment())
  sets <- append(sets, list(list(name = "diabetes (mclust)", data = diabetes[, -1], K = 2:6)), 5L)
}
pattern <- Sys.getenv("BENCH_SETS", "")
if (nzchar(pattern)) sets <- Filter(function(s) grepl(pattern, s$name, perl = TRUE), sets)

numericOnly <- function(data) all(vapply(data, is.numeric, logical(1))) && !anyNA(data)
mclustLogLik <- function(data, K) {
  if (!haveMclust || !numericOnly(data)) return(rep(NA_real_, length(K)))
  X <- as.matrix(data)
  model <- if (ncol(X) == 1L) "V" else "VVI"
  vapply(K, function(k) {
    fit <- suppressWarnings(mclust::Mclust(X, G = k, modelNames = model, verbose = FALSE))
    if (is.null(fit)) NA_real_ else fit$loglik
  }, numeric(1))
}
mclustChoice <- function(data, K) {
  if (!haveMclust || !numericOnly(data)) return(NA_integer_)
  X <- as.matrix(data)
  model <- if (ncol(X) == 1L) "V" else "VVI"
  fit <- suppressWarnings(mclust::Mclust(X, G = K, modelNames = model, verbose = FALSE))
  if (is.null(fit)) NA_integer_ else fit$G
}

rows <- list()
choices <- list()
allRuns <- list()
for (s in sets) {
  started <- Sys.time()
  calls <- parallel::mclapply(seq_len(nbSeed), function(seed) {
    set.seed(seed)
    fit <- tryCatch(suppressMessages(suppressWarnings(
      korvane(s$data, s$K, models = s$models, strategy = strategy, keep = "all"))),
      error = function(e) conditionMessage(e))
    if (is.character(fit)) return(list(error = fit))
    bic <- fit@criteria$K[which.min(fit@criteria$BIC)]
    runs <- fit@runs
    runs$objective <- if (penalized) runs$penalizedLogLik else runs$logLik
    # The rows of the smallest cluster (MAP): under the proportions' prior an
    # estimate may keep a cluster of 0 or 1 row, a fit of fewer clusters.
    runs$smallest <- vapply(as.character(runs$K), function(k) {
      r <- fit@fits[[k]]
      if (is.null(r) || !length(r@partition)) NA_integer_ else min(tabulate(r@partition, r@nbCluster))
    }, integer(1))
    list(runs = runs[, c("K", "run", "status", "tries", "logLik", "objective", "smallest")],
         icl = if (fit@criterion == "ICL") fit@nbCluster else NA, bic = bic)
  }, mc.cores = cores)
  elapsed <- as.numeric(Sys.time() - started, units = "secs")
  errors <- vapply(calls, function(r) !is.null(r$error), logical(1))
  runs <- do.call(rbind, lapply(which(!errors), function(i) cbind(seed = i, calls[[i]]$runs)))
  if (!is.null(runs)) allRuns[[length(allRuns) + 1L]] <- cbind(data = s$name, runs)
  peer <- if (is.null(s$models)) mclustLogLik(s$data, s$K) else rep(NA_real_, length(s$K))
  for (j in seq_along(s$K)) {
    K <- s$K[j]
    r <- runs[runs$K == K, ]
    # mclust's maximum is one of the likelihood alone: no bound on ours under a prior.
    best <- max(c(r$objective, if (!penalized) peer[j]), na.rm = TRUE)
    rows[[length(rows) + 1L]] <- data.frame(
      data = s$name, K = K, reach = sprintf("%d/%d", sum(r$objective >= best - 0.05, na.rm = TRUE),
                                            nbSeed),
      reach.logLik = sprintf("%d/%d", sum(r$logLik >= max(r$logLik, na.rm = TRUE) - 0.05,
                                          na.rm = TRUE), nbSeed),
      # The reach of the best estimate whose every cluster holds 2 rows or more.
      reach.2rows = local({
        kept <- r$objective[!is.na(r$smallest) & r$smallest >= 2L]
        sprintf("%d/%d", sum(kept >= max(kept, -Inf) - 0.05), nbSeed)
      }),
      smallest = min(r$smallest, na.rm = TRUE),
      best = round(best, 3), logLik = round(max(r$logLik, na.rm = TRUE), 3),
      mclust = round(peer[j], 3),
      tries = sprintf("%.2f (max %d)", mean(r$tries), max(r$tries)),
      failed = sum(is.na(r$logLik)) + sum(errors))
  }
  all <- seq_len(nbSeed)
  icl <- vapply(calls[all], function(r) if (is.null(r$error)) as.integer(r$icl) else NA_integer_,
                integer(1))
  bic <- vapply(calls[all], function(r) if (is.null(r$error)) as.integer(r$bic) else NA_integer_,
                integer(1))
  tally <- function(x) paste(names(table(x)), table(x), sep = ":", collapse = " ")
  choices[[length(choices) + 1L]] <- data.frame(
    data = s$name, K = paste(range(s$K), collapse = "-"), ICL = tally(icl), BIC = tally(bic),
    mclust.BIC = if (is.null(s$models)) mclustChoice(s$data, s$K) else NA,
    lost = sum(is.na(runs$logLik)) + sum(errors) * length(s$K), seconds = round(elapsed, 1))
  message(s$name, " done in ", round(elapsed, 1), " s")
}
reach <- do.call(rbind, rows)
chosen <- do.call(rbind, choices)
options(width = 200)
cat("\nReach of the best maximum known (within 0.05) of the",
    if (penalized) "penalized log-likelihood" else "log-likelihood", "over", nbSeed, "seeds\n")
print(reach, row.names = FALSE)
cat("\nK chosen over", nbSeed, "seeds (K:count), mclust's BIC choice, the (seed, K) lost\n")
print(chosen, row.names = FALSE)
utils::write.csv(reach, file.path(out, "reach.csv"), row.names = FALSE)
utils::write.csv(chosen, file.path(out, "chosen.csv"), row.names = FALSE)
# Every run's objective, to judge two builds against the best of both.
utils::write.csv(do.call(rbind, allRuns), file.path(out, "runs.csv"), row.names = FALSE)
