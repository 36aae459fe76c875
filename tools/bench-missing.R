# make bench-missing: recovery of simulated mixtures with missing and
# censored cells, over several seeds.
#
#   Rscript tools/bench-missing.R <library>
#
# Recovery: a mixture of K = 3 clusters over three Gaussian columns and one
# Gamma column (n = 600), with 10%, 30% and 50% of the cells removed
# completely at random (a row keeps at least one cell). Each seed is fitted
#   marginal  korvane(missing = "marginal"): missing cells out of the likelihood;
#   sample    korvane(missing = "sample"): cells filled and drawn by the SEM;
#   drop      korvane() on the complete rows only, every row then classified
#             by predict() (which leaves the missing cells out);
# and, once per seed, on the full data. For every rate and method:
#   ARI       mean adjusted Rand index of the rows against the truth (the
#             full data's beside it);
#   |z| max   the largest |estimate - truth| / SE over the parameters (means
#             and standard deviations of the Gaussian columns, shape and
#             scale of the Gamma column, cluster by cluster) and seeds, SE
#             being the standard deviation of that estimate over the seeds
#             of the full-data fits times sqrt(1 / (1 - rate)) (the
#             information lost to the missing cells);
#   bias z    the largest |mean over seeds of (estimate - truth)| / (SE / sqrt(seeds));
#   RMSE      root mean square error of the imputed values of the Gaussian
#             cells against the removed truth (marginal: the conditional
#             expectation sum_k t_ik mu_kj; sample: the final draw).
# The clusters of a fit are matched to the truth by the mean of column x1.
#
# Censoring: every value of a column below its 20th percentile given only as
# the interval [-Inf, limit] (Gaussian) or [0, limit] (Gamma), and every
# count at or above its 80th percentile as [limit, Inf) (Poisson), K = 2,
# d = 2, n = 1000. Fitted with the intervals (korvane(lower =, upper =)) and with the
# limit taken as the value (substitution); the table gives, per parameter,
# the mean estimate over the seeds, the truth and the largest |z| (SE from
# the spread over the seeds of the interval fits), and the number of seeds
# whose fit succeeded (a Gamma cluster on the substituted point mass fails).
#
# BENCH_SEEDS (default 20) seeds per case.
args <- commandArgs(trailingOnly = TRUE)
lib <- args[1]
.libPaths(c(lib, .libPaths()))
suppressPackageStartupMessages(library(RKorvane))
nbSeed <- as.integer(Sys.getenv("BENCH_SEEDS", "20"))

ari <- function(a, b) {
  tab <- table(a, b)
  pairs <- function(x) sum(choose(x, 2))
  index <- pairs(tab)
  expected <- pairs(rowSums(tab)) * pairs(colSums(tab)) / choose(length(a), 2)
  top <- (pairs(rowSums(tab)) + pairs(colSums(tab))) / 2
  (index - expected) / (top - expected)
}

truth <- list(mean = rbind(c(-3, 0, 2), c(0, 3, -2), c(3, 0, 0)),
              sigma = rbind(c(1, 1.2, 0.8), c(1.1, 0.9, 1), c(0.9, 1, 1.3)),
              shape = c(4, 12, 30), scale = c(0.5, 0.4, 0.2), prop = c(0.3, 0.3, 0.4))

simulate <- function(seed, n = 600) {
  set.seed(seed)
  z <- sample.int(3, n, replace = TRUE, prob = truth$prop)
  x <- sapply(1:3, function(j) rnorm(n, truth$mean[z, j], truth$sigma[z, j]))
  x <- cbind(x, rgamma(n, truth$shape[z], scale = truth$scale[z]))
  colnames(x) <- c("x1", "x2", "x3", "y")
  list(x = x, z = z)
}

removeCells <- function(x, rate, seed) {
  set.seed(seed + 1000)
  drop <- matrix(runif(length(x)) < rate, nrow(x))
  drop[cbind(which(rowSums(drop) == ncol(x)), sample.int(ncol(x), sum(rowSums(drop) == ncol(x)), TRUE))] <- FALSE
  replace(x, drop, NA)
}

models <- c(rep("Gaussian_sjk", 3), "Gamma_ajk_bjk")
strategy <- function(seed, missing) korvaneStrategy(seed = seed, missing = missing)

# The estimates as one named vector, clusters ordered by the mean of x1.
estimates <- function(fit) {
  cf <- coef(fit)
  o <- order(cf$Gaussian_sjk$mean[, "x1"])
  c(mean = as.vector(cf$Gaussian_sjk$mean[o, ]), sigma = as.vector(cf$Gaussian_sjk$sigma[o, ]),
    shape = cf$Gamma_ajk_bjk$shape[o, "y"], scale = cf$Gamma_ajk_bjk$scale[o, "y"])
}
truthVector <- c(mean = as.vector(truth$mean), sigma = as.vector(truth$sigma),
                 shape = truth$shape, scale = truth$scale)

recovery <- function() {
  rows <- list()
  full <- lapply(seq_len(nbSeed), function(s) {
    sim <- simulate(s)
    fit <- korvane(sim$x, 3, models = models, strategy = strategy(s, "marginal"))
    list(est = estimates(fit), ari = ari(fit@results@partition, sim$z))
  })
  fullEst <- do.call(rbind, lapply(full, `[[`, "est"))
  se <- apply(fullEst, 2, sd)
  fullAri <- mean(vapply(full, `[[`, numeric(1), "ari"))
  for (rate in c(0.1, 0.3, 0.5)) {
    for (method in c("marginal", "sample", "drop")) {
      out <- lapply(seq_len(nbSeed), function(s) {
        sim <- simulate(s)
        x <- removeCells(sim$x, rate, s)
        res <- tryCatch({
          if (method == "drop") {
            complete <- stats::complete.cases(x)
            fit <- korvane(x[complete, , drop = FALSE], 3, models = models, strategy = strategy(s, "marginal"))
            list(est = estimates(fit), ari = ari(predict(fit, x)$classification, sim$z), rmse = NA_real_)
          } else {
            fit <- korvane(x, 3, models = models, strategy = strategy(s, method))
            imp <- fit@results@imputed
            g <- imp[imp$position <= 3L, ]
            list(est = estimates(fit), ari = ari(fit@results@partition, sim$z),
                 rmse = sqrt(mean((g$value - sim$x[cbind(g$row, g$position)])^2)))
          }
        }, error = function(e) NULL)
        res
      })
      ok <- !vapply(out, is.null, logical(1))
      est <- do.call(rbind, lapply(out[ok], `[[`, "est"))
      seRate <- se * sqrt(1 / (1 - rate))
      z <- sweep(sweep(est, 2, truthVector), 2, seRate, "/")
      bias <- abs(colMeans(est) - truthVector) / (seRate / sqrt(nrow(est)))
      rows[[length(rows) + 1L]] <- data.frame(
        missing = sprintf("%.0f%%", 100 * rate), method = method, fits = sum(ok),
        ARI = mean(vapply(out[ok], `[[`, numeric(1), "ari")), fullARI = fullAri,
        zmax = max(abs(z)), biasz = max(bias),
        RMSE = mean(vapply(out[ok], `[[`, numeric(1), "rmse")))
    }
  }
  do.call(rbind, rows)
}

censoring <- function() {
  if (!"lower" %in% names(formals(korvane))) {
    cat("korvane() takes no interval cells: no censoring table\n")
    return(invisible(NULL))
  }
  cases <- list(
    Gaussian = list(model = "Gaussian_sjk", floor = -Inf,
                    draw = function(n, z) cbind(x1 = rnorm(n, c(0, 4)[z], c(1, 1.5)[z]),
                                                x2 = rnorm(n, c(2, -2)[z], c(1.2, 0.8)[z])),
                    truth = c(mean = c(0, 4, 2, -2), sigma = c(1, 1.5, 1.2, 0.8))),
    Gamma = list(model = "Gamma_ajk_bjk", floor = 0,
                 draw = function(n, z) cbind(x1 = rgamma(n, c(3, 20)[z], scale = c(1, 0.5)[z]),
                                             x2 = rgamma(n, c(8, 2)[z], scale = c(0.5, 2)[z])),
                 truth = c(shape = c(3, 20, 8, 2), scale = c(1, 0.5, 0.5, 2))),
    # Counts censored from above: "the 80th percentile or more".
    Poisson = list(model = "Poisson_ljk", above = TRUE,
                   draw = function(n, z) cbind(x1 = rpois(n, c(3, 12)[z]), x2 = rpois(n, c(8, 2)[z])),
                   truth = c(lambda = c(3, 12, 8, 2))))
  rows <- list()
  for (name in names(cases)) {
    case <- cases[[name]]
    fits <- lapply(seq_len(nbSeed), function(s) {
      set.seed(s)
      n <- 1000
      z <- sample.int(2, n, replace = TRUE)
      x <- case$draw(n, z)
      above <- isTRUE(case$above)
      limit <- apply(x, 2, stats::quantile, if (above) 0.8 else 0.2)
      below <- if (above) sweep(x, 2, limit, ">=") else sweep(x, 2, limit, "<")
      censored <- replace(x, below, NA)
      lower <- ifelse(below, if (above) rep(limit, each = n) else case$floor, NA)
      upper <- ifelse(below, if (above) Inf else rep(limit, each = n), NA)
      substituted <- ifelse(below, rep(limit, each = n), x)
      get <- function(fit) {
        cf <- coef(fit)[[case$model]]
        o <- order(cf[[1L]][, "x1"])
        unlist(lapply(cf, function(m) as.vector(m[o, ])))
      }
      st <- korvaneStrategy(seed = s)
      # A fit that fails (the limit as a value is a point mass a Gamma
      # cluster cannot take) is counted, not kept.
      attempt <- function(expr) tryCatch(get(expr), error = function(e) NULL)
      list(interval = attempt(korvane(censored, 2, models = case$model, lower = lower, upper = upper,
                                      strategy = st)),
           limit = attempt(korvane(substituted, 2, models = case$model, strategy = st)))
    })
    interval <- do.call(rbind, lapply(fits, `[[`, "interval"))
    limit <- do.call(rbind, lapply(fits, `[[`, "limit"))
    se <- apply(interval, 2, sd)
    zmax <- function(est) if (is.null(est)) NA else apply(abs(sweep(est, 2, case$truth)), 2, max) / se
    rows[[name]] <- data.frame(
      data = name, parameter = names(case$truth), truth = case$truth,
      interval = colMeans(interval), interval_zmax = zmax(interval),
      interval_fits = NROW(interval),
      limit = if (is.null(limit)) NA else colMeans(limit), limit_zmax = zmax(limit),
      limit_fits = NROW(limit), row.names = NULL)
  }
  do.call(rbind, rows)
}

cat(sprintf("Recovery with cells missing completely at random, %d seeds\n", nbSeed))
print(format(recovery(), digits = 3), row.names = FALSE)
cat("\n")
cens <- censoring()
if (!is.null(cens)) {
  cat(sprintf("Censoring below the 20th percentile (counts: above the 80th), %d seeds\n", nbSeed))
  print(format(cens, digits = 3), row.names = FALSE)
}
