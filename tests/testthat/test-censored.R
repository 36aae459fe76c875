# Cells known only to lie in an interval (below a detection limit): used by
# the marginal likelihood of the Gaussian and Gamma models, refused elsewhere
# (counts: test-known-sets.R).

censoredData <- function(seed, gamma = FALSE, n = 400) {
  set.seed(seed)
  z <- sample.int(2, n, replace = TRUE)
  x <- if (gamma) {
    cbind(a = stats::rgamma(n, c(3, 20)[z], scale = c(1, 0.5)[z]), b = stats::rgamma(n, c(8, 2)[z], scale = c(0.5, 2)[z]))
  } else {
    cbind(a = stats::rnorm(n, c(0, 4)[z], c(1, 1.5)[z]), b = stats::rnorm(n, c(2, -2)[z], c(1.2, 0.8)[z]))
  }
  limit <- apply(x, 2, stats::quantile, 0.2)
  below <- sweep(x, 2, limit, "<")
  list(x = replace(x, below, NA), full = x, z = z,
       lower = ifelse(below, if (gamma) 0 else -Inf, NA), upper = ifelse(below, rep(limit, each = n), NA))
}

# The log-likelihood from coef(): observed cells by their density, interval
# cells by their probability, with R's own dnorm / pnorm and dgamma / pgamma.
censoredLogLik <- function(fit, d, model) {
  cf <- coef(fit)
  p <- cf[[model]]
  K <- length(cf$proportions)
  terms <- matrix(log(cf$proportions), nrow(d$x), K, byrow = TRUE)
  for (k in seq_len(K)) {
    for (j in colnames(d$x)) {
      v <- d$x[, j]
      interval <- !is.na(d$upper[, j])
      if (model == "Gaussian_sjk") {
        dens <- stats::dnorm(v, p$mean[k, j], p$sigma[k, j], log = TRUE)
        prob <- log(stats::pnorm(d$upper[, j], p$mean[k, j], p$sigma[k, j]))
      } else {
        dens <- stats::dgamma(v, shape = p$shape[k, j], scale = p$scale[k, j], log = TRUE)
        prob <- stats::pgamma(d$upper[, j], shape = p$shape[k, j], scale = p$scale[k, j], log.p = TRUE)
      }
      terms[, k] <- terms[, k] + ifelse(interval, prob, ifelse(is.na(v), 0, dens))
    }
  }
  top <- apply(terms, 1L, max)
  sum(top + log(rowSums(exp(terms - top))))
}

test_that("censored cells enter the likelihood by their probability and recover the truth", {
  for (model in c("Gaussian_sjk", "Gamma_ajk_bjk")) {
    d <- censoredData(5, gamma = model == "Gamma_ajk_bjk")
    fit <- korvane(d$x, 2, models = model, lower = d$lower, upper = d$upper,
                   strategy = korvaneStrategy(seed = 2L))
    expect_identical(fit@results@status, "ok", info = model)
    expected <- censoredLogLik(fit, d, model)
    expect_lt(abs(as.numeric(logLik(fit)) - expected), 1e-10 * abs(expected), label = model)
    expect_gte(adjustedRand(fit@results@partition, d$z), 0.8)
    # Each interval cell's conditional expectation lies in its interval.
    imp <- fit@results@imputed
    expect_identical(nrow(imp), sum(!is.na(d$upper)))
    expect_true(all(imp$value <= d$upper[cbind(imp$row, imp$position)]), info = model)
  }
  # Against the limit taken as the value: the censored fit's standard
  # deviations are those of the data, the substituted fit's are shrunk.
  d <- censoredData(6)
  fit <- korvane(d$x, 2, lower = d$lower, upper = d$upper, strategy = korvaneStrategy(seed = 1L))
  limit <- korvane(ifelse(is.na(d$x), d$upper, d$x), 2, strategy = korvaneStrategy(seed = 1L))
  truth <- c(1, 1.5)
  byMean <- function(f) order(coef(f)$Gaussian_sjk$mean[, "a"])
  expect_lt(max(abs(coef(fit)$Gaussian_sjk$sigma[byMean(fit), "a"] - truth)), 0.2)
  expect_gt(max(abs(coef(limit)$Gaussian_sjk$sigma[byMean(limit), "a"] - truth)), 0.25)
})

test_that("interval cells that cannot be used are refused by name", {
  d <- censoredData(7)
  bad <- d$upper
  bad[which(!is.na(d$x[, "a"]))[1L], "a"] <- 10
  expect_error(korvane(d$x, 2, upper = bad), "must be NA in 'data'")
  expect_error(korvane(d$x, 2, lower = d$upper + 1, upper = d$upper), "the lower bound is above the upper bound")
  expect_error(korvane(d$x, 2, lower = d$upper, upper = d$upper), "the lower and upper bounds are equal")
  expect_error(korvane(d$x, 2, upper = d$upper, strategy = korvaneStrategy(missing = "sample")),
               "used only under the marginal likelihood")
  expect_error(korvane(d$x, 2, upper = unname(d$upper[, 1, drop = FALSE])), "'upper' has 1 columns, but 'data' has 2")
  expect_error(korvane(d$x, 2, upper = cbind(z = d$upper[, 1])),
               "'upper' has the column 'z', which is not a column of 'data'")
  # Named columns may be some of those of the data.
  named <- korvane(d$x, 2, upper = d$upper[, "a", drop = FALSE], strategy = korvaneStrategy(seed = 1L))
  expect_identical(sort(unique(named@results@imputed$position)), 1:2)
  colours <- data.frame(a = factor(c(NA, rep(c("x", "y"), 10))), g = stats::rnorm(21))
  expect_error(korvane(colours, 2, upper = data.frame(a = c(2, rep(NA, 20)))),
               "column 'a' of 'data' has interval cells, which the model Categorical_pjk does not take")
  expect_error(korvane(d$x, 2, models = "Gamma_ajk_bjk", upper = ifelse(is.na(d$x), -1, NA)),
               "column 'a' of 'data'")
  # Through the list of variables: intervals outside the marginal mode.
  x <- c(1.2, NA, 3.1, 4.4, 2.2, 5.1)
  interval <- list(korvaneVariable(x, id = "g", listIntervals = list(list(pos = 2, listvals = c(-Inf, 1)))))
  expect_error(quietly(korvaneCluster(interval, 2L, korvaneStrategy(missing = "error"))),
               "used only under the marginal likelihood")
  valued <- list(korvaneVariable(x, id = "g", listIntervals = list(list(pos = 1, listvals = c(-Inf, 1)))))
  expect_error(quietly(korvaneCluster(valued, 2L)), "row 1 has the value 1.2 and an interval")
  point <- list(korvaneVariable(x, id = "g", listIntervals = list(list(pos = 2, listvals = c(1, 1)))))
  expect_error(quietly(korvaneCluster(point, 2L)), "the interval of row 2 is the single value 1")
  expect_identical(quietly(korvaneCluster(interval, 2L, korvaneStrategy(seed = 1L)))@results@status, "ok")
  listed <- list(korvaneVariable(x, id = "g", listMissing = list(2, 4)))
  expect_error(quietly(korvaneCluster(listed, 2L)), "row 4 is listed in 'listMissing' but has the value 4.4")
})
