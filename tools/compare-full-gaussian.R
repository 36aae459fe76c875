# The full-covariance models against mclust (run as a black box):
#   1. iris: K and ARI to the species by family (korvane's ICL and BIC, its
#      default prior), beside Mclust's choice;
#   2. reach: over 20 seeds, how often korvane() (prior = "none", K fixed)
#      ends with a log-likelihood at least mclust's Mclust() at that K
#      (1e-6 below counted as reached), on iris, faithful, diabetes and a
#      simulation.
#   Rscript tools/compare-full-gaussian.R [library]
args <- commandArgs(trailingOnly = TRUE)
library(RKorvane, lib.loc = if (length(args) >= 1L) args[1L] else NULL)
suppressPackageStartupMessages(library(mclust))
data(diabetes, package = "mclust")

cat("iris: K and ARI by family\n")
families <- c("Gaussian_sjk", "Gaussian_s", "Gaussian_Ck", "Gaussian_C")
rows <- list()
for (criterion in c("ICL", "BIC")) {
  for (model in families) {
    set.seed(1)
    fit <- korvane(iris[, 1:4], nbCluster = 1:6, models = model, criterion = criterion)
    rows[[length(rows) + 1L]] <- data.frame(
      criterion = criterion, model = model, K = fit@nbCluster,
      ARI = round(adjustedRandIndex(fit@classification, iris$Species), 3),
      ARI.K3 = round(adjustedRandIndex(apply(fitted(fit, nbCluster = 3), 1L, which.max), iris$Species), 3))
  }
  set.seed(1)
  fit <- korvane(iris[, 1:4], nbCluster = 1:6, models = as.list(families), criterion = criterion)
  rows[[length(rows) + 1L]] <- data.frame(
    criterion = criterion, model = paste("chosen:", fit@families$model[fit@families$chosen]),
    K = fit@nbCluster, ARI = round(adjustedRandIndex(fit@classification, iris$Species), 3),
    ARI.K3 = NA)
}
m <- Mclust(iris[, 1:4], verbose = FALSE)
rows[[length(rows) + 1L]] <- data.frame(criterion = "BIC", model = paste("Mclust:", m$modelName),
                                        K = m$G, ARI = round(adjustedRandIndex(m$classification, iris$Species), 3),
                                        ARI.K3 = NA)
print(do.call(rbind, rows), row.names = FALSE)

cat("\nreach over 20 seeds (prior = \"none\")\n")
set.seed(35)
normals <- function(n, mu, S) sweep(matrix(rnorm(n * 3), n) %*% chol(S), 2L, mu, "+")
sim <- rbind(normals(200, c(0, 0, 0), matrix(c(1, 0.8, 0.2, 0.8, 1, 0.1, 0.2, 0.1, 1), 3)),
             normals(150, c(2, -1, 1), diag(3) * 0.5),
             normals(150, c(-1, 2, 2), matrix(c(1, -0.6, 0, -0.6, 1, 0.3, 0, 0.3, 0.7), 3)))
sets <- list(iris = list(as.matrix(iris[, 1:4]), 3), faithful = list(as.matrix(faithful), 2),
             diabetes = list(as.matrix(diabetes[, -1]), 3), simulation = list(sim, 3))
reach <- list()
for (name in names(sets)) {
  x <- sets[[name]][[1L]]
  K <- sets[[name]][[2L]]
  for (model in c("Gaussian_Ck", "Gaussian_C")) {
    peer <- Mclust(x, G = K, modelNames = if (model == "Gaussian_Ck") "VVV" else "EEE", verbose = FALSE)
    ours <- vapply(1:20, function(seed) {
      set.seed(seed)
      as.numeric(logLik(korvane(x, nbCluster = K, models = model, strategy = korvaneStrategy(prior = "none"))))
    }, numeric(1))
    reach[[length(reach) + 1L]] <- data.frame(set = name, model = model, K = K, mclust = round(peer$loglik, 4),
                                              best = round(max(ours), 4), worst = round(min(ours), 4),
                                              reach = sprintf("%d/20", sum(ours >= peer$loglik - 1e-6)))
  }
}
print(do.call(rbind, reach), row.names = FALSE)
