# Reference tables of the full-covariance Gaussian models (Gaussian_Ck,
# Gaussian_C), from mclust run as a black box:
#   tests/cpp/data/full_gaussian_data.csv   the data sets and their weights;
#   tests/cpp/data/full_gaussian_mstep.csv  one M-step of mclust::mstep()
#     (modelName "VVV" / "EEE") from those weights, without prior and under
#     mclust's conjugate prior given our scale (the biased pooled covariance
#     over K^(2/d); mclust's default divides by n - 1), with the tolerance of
#     each entry.
# Run from the repository's root: Rscript tools/make-full-gaussian-reference.R
suppressPackageStartupMessages(library(mclust))

sets <- list()
# iris: the species as the partition.
sets$iris <- list(x = as.matrix(iris[, 1:4]), z = unmap(as.integer(iris$Species)))
# faithful: soft weights from the eruption time.
w <- stats::plogis(2 * (faithful$eruptions - 3))
sets$faithful <- list(x = as.matrix(faithful), z = cbind(w, 1 - w))
# A simulation: three correlated clusters in three variables, far from 0.
set.seed(35)
sim <- function(n, mu, S) sweep(matrix(stats::rnorm(n * 3), n) %*% chol(S), 2L, mu, "+")
S1 <- matrix(c(1, 0.8, 0.3, 0.8, 1, 0.5, 0.3, 0.5, 2), 3)
S2 <- matrix(c(2, -0.9, 0, -0.9, 1, 0.2, 0, 0.2, 0.5), 3)
S3 <- diag(c(0.3, 0.3, 0.3))
x <- rbind(sim(60, c(1000, 5, -3), S1), sim(50, c(1003, 2, -3), S2), sim(40, c(998, 8, 0), S3))
sets$simulation <- list(x = x, z = unmap(rep(1:3, c(60, 50, 40))))

data <- do.call(rbind, lapply(names(sets), function(name) {
  s <- sets[[name]]
  x <- s$x
  d <- ncol(x)
  out <- data.frame(set = name, row = seq_len(nrow(x)))
  for (j in 1:4) out[[paste0("x", j)]] <- if (j <= d) x[, j] else NA_real_
  for (k in 1:3) out[[paste0("z", k)]] <- if (k <= ncol(s$z)) s$z[, k] else NA_real_
  out
}))

# Entries of one mstep() result: mean (k, j), cov (k, j, l), tolerance
# relative to the entry's scale.
entries <- function(set, model, prior, fit, tolerance) {
  mu <- fit$parameters$mean
  sigma <- fit$parameters$variance$sigma
  K <- ncol(mu)
  d <- nrow(mu)
  rows <- list()
  for (k in seq_len(K)) {
    rows[[length(rows) + 1L]] <- data.frame(set = set, model = model, prior = prior, k = k,
                                            what = "mean", j = seq_len(d), l = 0L, value = mu[, k],
                                            tolerance = tolerance)
    S <- sigma[, , k]
    rows[[length(rows) + 1L]] <- data.frame(set = set, model = model, prior = prior, k = k,
                                            what = "cov", j = rep(seq_len(d), d),
                                            l = rep(seq_len(d), each = d), value = as.vector(S),
                                            tolerance = tolerance)
  }
  do.call(rbind, rows)
}

mstepTable <- do.call(rbind, lapply(names(sets), function(name) {
  s <- sets[[name]]
  K <- ncol(s$z)
  d <- ncol(s$x)
  n <- nrow(s$x)
  biased <- stats::cov(s$x) * (n - 1) / n
  do.call(rbind, lapply(c("VVV", "EEE"), function(model) {
    plain <- mstep(s$x, modelName = model, z = s$z)
    prior <- mstep(s$x, modelName = model, z = s$z,
                   prior = priorControl(scale = biased / K^(2 / d)))
    rbind(entries(name, model, "none", plain, 1e-10), entries(name, model, "default", prior, 1e-10))
  }))
}))

# Numbers with 17 significant digits, NA as NaN, no quotes (the tests'
# reader, tests/cpp/statistics/ReferenceTable.h).
writeTable <- function(table, file) {
  for (name in names(table)) {
    if (is.double(table[[name]])) {
      table[[name]] <- ifelse(is.na(table[[name]]), "NaN", sprintf("%.17g", table[[name]]))
    }
  }
  utils::write.csv(table, file, row.names = FALSE, quote = FALSE)
}
writeTable(data, "tests/cpp/data/full_gaussian_data.csv")
writeTable(mstepTable, "tests/cpp/data/full_gaussian_mstep.csv")
cat("wrote", nrow(data), "data rows and", nrow(mstepTable), "M-step entries\n")
