# A fixed set of seeded fits, for checking that a change of the code leaves
# every result unchanged to the bit: every model, the user call and the low
# level routine, missing cells sampled, prediction, one and several threads.
#
#   Rscript tools/seeded-fits.R <library> <out.rds>              # record
#   Rscript tools/seeded-fits.R <library> <out.rds> <reference.rds>  # and compare
#
# With RKORVANE_SEEDED_PRIOR=none every strategy is made with prior = "none"
# (the maximum-likelihood M-steps), to compare with a recording made before
# the prior existed; what a newer version adds (the prior's slots and the
# penalized log-likelihood of the criteria) is left out of the comparison.
#
# The comparison prints one line per case (identical() or not) and exits
# with status 1 when any case differs.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 2L) stop("usage: seeded-fits.R <library> <out.rds> [reference.rds]")
.libPaths(c(args[1], .libPaths()))
suppressPackageStartupMessages(library(RKorvane))

# The call a fit records names this script's objects: only the results count.
strip <- function(fit) {
  if (methods::is(fit, "KorvaneFit")) fit@call <- quote(korvane())
  fit
}

set.seed(11)
n <- 400
labels <- rep(1:2, each = n / 2)
gamma <- cbind(rgamma(n, shape = c(2, 9)[labels], scale = 1),
               rgamma(n, shape = c(5, 3)[labels], scale = c(1, 4)[labels]))
gaussianWithNA <- cbind(rnorm(n, c(-2, 2)[labels]), rnorm(n))
gaussianWithNA[c(3, 25, 101), 1] <- NA
counts <- rpois(n, c(2, 9)[labels])
levelsOf <- factor(sample(c("a", "b", "c"), n, replace = TRUE, prob = c(0.6, 0.3, 0.1)))
levelsOf[labels == 2 & runif(n) < 0.6] <- "c"
mixed <- data.frame(x = rnorm(n, c(0, 3)[labels]), n = counts, f = levelsOf)

prior <- Sys.getenv("RKORVANE_SEEDED_PRIOR", "")
strategyOf <- function(...) {
  if (nzchar(prior) && "prior" %in% names(formals(korvaneStrategy))) {
    korvaneStrategy(..., prior = prior)
  } else {
    korvaneStrategy(...)
  }
}

lowLevel <- function(model, data, K, missing = "error", seed = 5L) {
  variables <- lapply(seq_len(ncol(data)), function(j) {
    korvaneVariable(data[, j], id = "x", model = model)
  })
  # The routine prints its data map and estimates: not part of the results.
  utils::capture.output(
    fit <- korvaneCluster(variables, K, strategyOf(seed = seed, missing = missing)))
  fit
}

cases <- list(
  "korvane(iris, 2:4)" = function() korvane(iris[, 1:4], 2:4, strategy = strategyOf(seed = 1L)),
  "korvane(faithful, 2:3), 4 threads" = function() {
    korvane(faithful, 2:3, strategy = strategyOf(seed = 2L), threads = 4L)
  },
  "korvane(gamma, 2, Gamma_ajk_bjk)" = function() {
    korvane(gamma, 2, models = "Gamma_ajk_bjk", strategy = strategyOf(seed = 3L))
  },
  "korvane(mixed, 1:3)" = function() korvane(mixed, 1:3, strategy = strategyOf(seed = 4L)),
  "korvane(iris, 3), nbRun 3, keep all" = function() {
    korvane(iris[, 1:4], 3, nbRun = 3L, keep = "all", strategy = strategyOf(seed = 9L))
  },
  "korvaneCluster Gaussian_sjk" = function() lowLevel("Gaussian_sjk", as.matrix(iris[, 1:4]), 3L),
  "korvaneCluster Gaussian_s" = function() lowLevel("Gaussian_s", as.matrix(iris[, 1:4]), 3L),
  "korvaneCluster Gamma_ajk_bjk" = function() lowLevel("Gamma_ajk_bjk", gamma, 2L),
  "korvaneCluster Gamma_ajk_bj" = function() lowLevel("Gamma_ajk_bj", gamma, 2L),
  "korvaneCluster Gaussian_sjk, NA sampled" = function() {
    lowLevel("Gaussian_sjk", gaussianWithNA, 2L, missing = "sample")
  },
  "korvaneCluster Poisson_ljk" = function() lowLevel("Poisson_ljk", cbind(counts), 2L),
  "korvaneCluster Categorical_pjk" = function() {
    lowLevel("Categorical_pjk", cbind(as.integer(levelsOf), as.integer(levelsOf[n:1])), 2L)
  },
  "korvaneCluster Categorical_pjk, NA sampled" = function() {
    lowLevel("Categorical_pjk", cbind(replace(as.integer(levelsOf), c(4, 50, 300), NA)), 2L,
             missing = "sample")
  },
  "korvaneCluster Poisson_ljk, NA sampled" = function() {
    lowLevel("Poisson_ljk", cbind(replace(counts, c(7, 70, 170), NA)), 2L, missing = "sample")
  },
  "korvaneCluster intervals and finite sets" = function() {
    censored <- which(counts >= 8)
    partly <- list(
      korvaneVariable(replace(counts, censored, NA), id = "p", model = "Poisson_ljk",
                      listIntervals = lapply(censored, function(i) list(pos = i, listvals = c(8, Inf)))),
      korvaneVariable(replace(gamma[, 1], 1:5, NA), id = "g", model = "Gamma_ajk_bjk",
                      listIntervals = lapply(1:5, function(i) list(pos = i, listvals = c(0.5, 4)))),
      korvaneVariable(replace(mixed$x, 11:14, NA), id = "x",
                      listIntervals = list(list(pos = 11, listvals = c(-Inf, 0)),
                                           list(pos = 12, listvals = c(1, 2))),
                      listFiniteValues = list(list(pos = 13, listvals = c(0, 3)),
                                              list(pos = 14, listvals = c(-1, 1, 5)))),
      korvaneVariable(replace(as.integer(levelsOf), 21:22, NA), id = "f", model = "Categorical_pjk",
                      type = "categorical",
                      listFiniteValues = list(list(pos = 21, listvals = c(1, 3)),
                                              list(pos = 22, listvals = c(2, 3)))))
    utils::capture.output(
      fit <- korvaneCluster(partly, 2L, strategyOf(seed = 8L, missing = "marginal")))
    fit
  },
  "korvane(mixed with NA, 2:3), sampled, 3 threads" = function() {
    withNA <- mixed
    withNA$x[c(5, 90)] <- NA
    withNA$n[c(17, 230, 231)] <- NA
    withNA$f[c(2, 399)] <- NA
    korvane(withNA, 2:3, strategy = strategyOf(seed = 12L, missing = "sample"), threads = 3L)
  },
  "korvaneCluster Gamma_ajk_bj and Gaussian_s, NA sampled" = function() {
    shared <- list(
      korvaneVariable(replace(gamma[, 1], c(8, 9, 300), NA), id = "g", model = "Gamma_ajk_bj"),
      korvaneVariable(gamma[, 2], id = "g", model = "Gamma_ajk_bj"),
      korvaneVariable(replace(gaussianWithNA[, 2], 44, NA), id = "s", model = "Gaussian_s"),
      korvaneVariable(gaussianWithNA[, 1], id = "s", model = "Gaussian_s"))
    utils::capture.output(
      fit <- korvaneCluster(shared, 2L, strategyOf(seed = 13L, missing = "sample")))
    fit
  },
  "korvaneMPI(mixed, 2:3), one process" = function() {
    korvaneMPI(mixed, 2:3, strategy = strategyOf(seed = 10L), comm = korvaneCommunicator())
  },
  "predict(iris fit)" = function() {
    fit <- korvane(iris[, 1:4], 3, strategy = strategyOf(seed = 6L))
    predict(fit, iris[c(1, 60, 120), 1:4])
  }
)

fits <- lapply(cases, function(f) strip(f()))
saveRDS(fits, args[2])
cat(sprintf("%d seeded fits written to %s\n", length(fits), args[2]))
if (length(args) >= 3L) {
  reference <- readRDS(args[3])
  # Objects as nested lists of their slots, without what newer versions add.
  added <- c("lnPrior", "prior", "penalizedLogLik", "splitMerge")
  plain <- function(x) {
    if (isS4(x)) {
      names <- setdiff(methods::slotNames(x), added)
      return(lapply(stats::setNames(names, names), function(nm) plain(methods::slot(x, nm))))
    }
    if (is.data.frame(x)) return(x[, setdiff(names(x), added), drop = FALSE])
    if (is.list(x)) return(lapply(x, plain))
    x
  }
  same <- vapply(names(fits), function(nm) identical(plain(fits[[nm]]), plain(reference[[nm]])),
                 logical(1))
  for (nm in names(fits)) cat(sprintf("  %-45s %s\n", nm, if (same[[nm]]) "identical" else "DIFFERENT"))
  cat(sprintf("%d of %d identical\n", sum(same), length(same)))
  if (!all(same)) quit(status = 1L)
}
