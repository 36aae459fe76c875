# The answers of the default strategy: failed tries tried again, degenerate
# estimates never kept, a start that breaks the symmetry of many rows, and a
# reported log-likelihood that R recomputes from coef() and the data.

# The log-likelihood of the fit's mixture computed here from coef(): the sum
# over rows of log sum_k p_k prod_j f_kj(x_ij), with dnorm() and dgamma().
recomputedLogLik <- function(fit) {
  x <- fit@data
  parameters <- coef(fit)
  p <- parameters$proportions
  logf <- matrix(log(p), nrow(x), length(p), byrow = TRUE)
  for (model in unique(fit@models)) {
    columns <- names(fit@models)[fit@models == model]
    set <- parameters[[model]]
    for (k in seq_along(p)) {
      for (j in columns) {
        logf[, k] <- logf[, k] + if (startsWith(model, "Gaussian")) {
          dnorm(x[, j], set$mean[k, j], set$sigma[k, j], log = TRUE)
        } else {
          dgamma(x[, j], shape = set$shape[k, j], scale = set$scale[k, j], log = TRUE)
        }
      }
    }
  }
  top <- apply(logf, 1, max)
  sum(top + log(rowSums(exp(logf - top))))
}

test_that("the log-likelihood reported is the one recomputed from coef() and the data, for every model", {
  cases <- list(
    list(data = iris[, 1:4], models = "Gaussian_sjk", K = 3),
    list(data = iris[, 1:4], models = "Gaussian_s", K = 3),
    list(data = faithful, models = "Gamma_ajk_bjk", K = 2),
    list(data = faithful, models = "Gamma_ajk_bj", K = 2),
    list(data = iris[, 1:4], models = c(Petal.Length = "Gamma_ajk_bjk"), K = 3))
  for (case in cases) {
    set.seed(4)
    fit <- korvane(case$data, case$K, models = case$models)
    label <- paste(case$models, collapse = "+")
    expect_identical(fit@results@status, "ok", label = label)
    expect_equal(recomputedLogLik(fit), fit@results@lnlikelihood, tolerance = 1e-8, label = label)
  }
})

test_that("a failed try is tried again from a new start drawn from the same stream", {
  # Twenty-four rows fitted with four clusters from a random partition, with
  # maximum-likelihood estimates: the first try of these seeds ends
  # degenerate (seed 16) or with a draw that empties a cluster (seed 8); the
  # second succeeds.
  set.seed(3)
  vars <- list(korvaneVariable(round(c(rnorm(12), rnorm(12, 5)), 3), id = "x"))
  for (seed in c(16L, 8L)) {
    try <- function(nbTry) {
      strategy <- korvaneStrategy(initMethod = "randomClassInit", nbTrialInInit = 1L,
                                  nbBurnInIter = 10L, nbIter = 30L, nbTry = nbTry, seed = seed,
                                  prior = "none")
      suppressWarnings(utils::capture.output(fit <- korvaneCluster(vars, 4L, strategy)))
      fit@results
    }
    once <- try(1L)
    again <- try(10L)
    expect_false(identical(once@status, "ok"), label = paste("seed", seed))
    expect_identical(once@nbTry, 1L)
    expect_identical(again@status, "ok", label = paste("seed", seed))
    expect_identical(again@nbTry, 2L)
  }
})

test_that("a K that cannot be fitted without a degenerate cluster is lost, with NA criteria and a warning naming it", {
  set.seed(1)
  run <- collectWarnings(korvane(data.frame(x = c(1, 2, 10)), nbCluster = 1:2))
  fit <- run$value
  lost <- fit@criteria[fit@criteria$K == 2, ]
  expect_match(lost$status, "every start ended degenerate: cluster [12] holds 1 row")
  expect_true(is.na(lost$logLik) && is.na(lost$BIC) && is.na(lost$ICL))
  expect_identical(fit@runs$tries[fit@runs$K == 2], 5L)
  # Each dead try ends at the iteration its cluster collapses: the five tries
  # of up to 70 short runs each take about 750 E-steps; run to their ends,
  # the tries of 50 short runs of 20 iterations took 5252.
  expect_lt(fit@runs$eSteps[fit@runs$K == 2], 1000L)
  expect_true(all(fit@runs$eSteps > 0L))
  expect_identical(fit@nbCluster, 1L)
  expect_length(run$warnings, 1L)
  expect_match(run$warnings, "no run succeeded for K = 2, which cannot be chosen")

  # The routine itself never reports such an estimate as a success, even
  # with the bare one-try strategy of the class.
  vars <- list(korvaneVariable(c(1, 1.1, 1.2, 1.3, 10), id = "x"))
  bare <- methods::new("KorvaneStrategy", nbBurnInIter = 0L, nbIter = 0L, nbEMIter = 200L, seed = 1L)
  suppressWarnings(utils::capture.output(m <- korvaneCluster(vars, 2L, bare)))
  expect_match(m@results@status, "degenerate: cluster [12] holds 1 row")
})

test_that("no fit the default call keeps has a degenerate cluster, on data with many ties", {
  sets <- list(precip = data.frame(precip = as.numeric(precip)),
               rivers = data.frame(rivers = log(rivers)),
               rounded = data.frame(eruptions = round(faithful$eruptions, 1),
                                    waiting = faithful$waiting))
  for (name in names(sets)) {
    x <- as.matrix(sets[[name]])
    set.seed(2)
    fit <- suppressWarnings(korvane(sets[[name]], 2:6, keep = "all"))
    for (K in fit@criteria$K[!is.na(fit@criteria$logLik)]) {
      results <- fit@fits[[as.character(K)]]
      sizes <- tabulate(max.col(results@proba, ties.method = "first"), K)
      sigma <- coef(fit, nbCluster = K)$Gaussian_sjk$sigma
      relative <- sweep(sigma, 2, apply(x, 2, function(v) sqrt(mean((v - mean(v))^2))), "/")
      expect_gte(min(sizes), 2, label = paste(name, "K =", K, "smallest cluster"))
      expect_gt(min(relative), 1e-4, label = paste(name, "K =", K, "relative sigma"))
    }
  }
})

test_that("many rows do not stick at the no-split solution", {
  # Two clusters 4 sd apart in one column of 20,000 rows, beside a noise
  # column: a random partition starts both clusters at the overall mean.
  for (seed in 1:3) {
    set.seed(seed)
    z <- sample.int(2L, 20000L, replace = TRUE)
    x <- data.frame(signal = rnorm(20000L, c(0, 4)[z]), noise = rnorm(20000L))
    fit <- korvane(x, 2)
    means <- sort(unname(coef(fit)$Gaussian_sjk$mean[, "signal"]))
    expect_equal(means, c(0, 4), tolerance = 0.05, label = paste("seed", seed))
    expect_gt(adjustedRand(fit@classification, z), 0.9)
  }
})

test_that("a constant column is refused by name, whatever its model", {
  x <- data.frame(a = c(1.5, 2.5, 3, 7), b = 2)
  expect_error(korvane(x, 2), "column 'b' of 'data' has a single distinct value")
  expect_error(korvane(x, 2, models = "Gamma_ajk_bjk"), "column 'b' of 'data' has a single distinct value")
  vars <- list(korvaneVariable(x$a, id = "x"), korvaneVariable(x$b, id = "x"))
  expect_error(utils::capture.output(korvaneCluster(vars, 2L)),
               "element 2 .*every value is 2; the model Gaussian_sjk cannot estimate a standard deviation")
})

test_that("fitted() gives the posterior probabilities of the rows clustered", {
  set.seed(1)
  fit <- korvane(faithful, 2:3)
  proba <- fitted(fit)
  expect_identical(dim(proba), c(nrow(faithful), fit@nbCluster))
  expect_identical(colnames(proba), paste("cluster", seq_len(fit@nbCluster)))
  expect_equal(unname(proba), unname(predict(fit)$proba), tolerance = 1e-10)
  expect_identical(dim(fitted(fit, nbCluster = 2)), c(nrow(faithful), 2L))
})

test_that("the start on a subsample reads data whose cell lists name rows beyond it", {
  # 3000 rows: the start is estimated on a subsample of 1000, whose handler
  # must still accept a listed row of the whole data.
  # (The listed cell is censored: its value NA, known to lie in [5, 7].)
  set.seed(5)
  x <- c(rnorm(1500), rnorm(1500, 6))
  x[2999] <- NA
  vars <- list(korvaneVariable(x, id = "x", listIntervals = list(list(pos = 2999L, listvals = c(5, 7)))))
  utils::capture.output(fit <- korvaneCluster(vars, 2L, korvaneStrategy(seed = 3L)))
  expect_identical(fit@results@status, "ok")
  expect_equal(sort(fit@results@parameters$x$mean[, 1]), c(0, 6), tolerance = 0.05)
  # The interval cell's expected value lies in its interval.
  expect_identical(fit@results@imputed$row, 2999L)
  expect_true(fit@results@imputed$value >= 5 && fit@results@imputed$value <= 7)
})

# Two maxima compete in each case: on iris at K = 3 the one of the largest
# log-likelihood (clusters of 45, 50, 55 rows) is not the one of the largest
# penalized log-likelihood (37, 50, 63), and a start ranked by the former
# reached the latter in 3 of 20 seeds; on three groups on a line at K = 2 the
# first short runs often agree on the worse merge. Every seed now ends on the
# same maximum.
test_that("every seed reaches the same maximum where two maxima compete", {
  set.seed(11)
  z <- sample.int(3L, 600, replace = TRUE)
  line <- sapply(1:3, function(j) rnorm(600, c(-3, 0, 3)[z] * (j != 3L), c(1, 0.7, 1.3)[z]))
  cases <- list(list(data = iris[, 1:4], K = 3L), list(data = line, K = 2L))
  for (case in cases) {
    objective <- vapply(1:6, function(seed) {
      set.seed(seed)
      suppressMessages(korvane(case$data, case$K))@runs$penalizedLogLik
    }, numeric(1))
    expect_lt(diff(range(objective)), 0.05, label = paste("K =", case$K))
  }
})
