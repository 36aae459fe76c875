# Cells known only to be one of a few values (listFiniteValues), for every
# model, and interval cells of counts: used by the marginal likelihood,
# refused under the other modes and where they make no sense.

# The log-likelihood of a korvaneCluster() fit from its parameters, with R's
# own densities: an observed cell by its density, a cell of a finite set by
# log sum_v f_k(v), an interval cell of counts by log P(lower <= X <= upper)
# (ppois), a missing cell not at all.
knownLogLik <- function(res, vars) {
  K <- length(res@proportions)
  n <- length(vars[[1L]]@augData$data)
  terms <- matrix(log(res@proportions), n, K, byrow = TRUE)
  for (e in seq_along(vars)) {
    v <- vars[[e]]
    p <- res@parameters[[v@id]]
    j <- match(e, p$positions)
    x <- v@augData$data
    for (k in seq_len(K)) {
      lnf <- switch(v@model,
        Gaussian_sjk = , Gaussian_s = function(y) stats::dnorm(y, p$mean[k, j], p$sigma[k, j], log = TRUE),
        Gamma_ajk_bjk = , Gamma_ajk_bj = function(y) stats::dgamma(y, shape = p$shape[k, j], scale = p$scale[k, j], log = TRUE),
        Poisson_ljk = function(y) stats::dpois(y, p$lambda[k, j], log = TRUE),
        Categorical_pjk = function(y) log(p$proba[k, y]))
      cell <- ifelse(is.na(x), 0, lnf(ifelse(is.na(x), 1, x)))
      for (s in v@augData$listFiniteValues) cell[s$pos] <- log(sum(exp(lnf(s$listvals))))
      for (s in v@augData$listIntervals) {
        b <- s$listvals
        cell[s$pos] <- log(stats::ppois(floor(b[2L]), p$lambda[k, j]) - stats::ppois(ceiling(b[1L]) - 1, p$lambda[k, j]))
      }
      terms[, k] <- terms[, k] + cell
    }
  }
  top <- apply(terms, 1L, max)
  sum(top + log(rowSums(exp(terms - top))))
}

knownSetData <- function(seed, n = 300) {
  set.seed(seed)
  z <- rep(1:2, c(120, n - 120))
  list(z = z,
       real = stats::rnorm(n, c(0, 4)[z]), other = stats::rnorm(n, c(1, -2)[z]),
       positive = stats::rgamma(n, c(3, 15)[z], scale = 0.5),
       counts = stats::rpois(n, c(3, 12)[z]),
       colour = factor(c("red", "green", "blue")[ifelse(stats::runif(n) < 0.8, c(1, 3)[z], 2)]))
}

test_that("finite value sets enter the likelihood as log sum_v f_k(v), for every model", {
  d <- knownSetData(11)
  rows <- 1:12
  around <- function(x, step) lapply(rows, function(i) list(pos = i, listvals = x[i] + c(-step, 0, step)))
  # A Gaussian or Gamma value known to the nearest 0.5, a count to within
  # one, a colour known to be red or blue.
  cases <- list(
    list(model = "Gaussian_sjk", x = d$real, sets = around(round(d$real * 2) / 2, 0.5)),
    list(model = "Gaussian_s", x = d$real, sets = around(round(d$real * 2) / 2, 0.5)),
    list(model = "Gamma_ajk_bjk", x = d$positive, sets = around(round(d$positive) + 1, 0.5)),
    list(model = "Gamma_ajk_bj", x = d$positive, sets = around(round(d$positive) + 1, 0.5)),
    list(model = "Poisson_ljk", x = d$counts, sets = around(d$counts + 1, 1)),
    list(model = "Categorical_pjk", x = d$colour,
         sets = lapply(rows, function(i) list(pos = i, listvals = c("red", "blue")))))
  for (case in cases) {
    x <- case$x
    x[rows] <- NA
    partner <- if (case$model == "Categorical_pjk") d$other else NULL
    vars <- list(korvaneVariable(x, id = "v", model = case$model, listFiniteValues = case$sets))
    if (case$model %in% c("Gaussian_sjk", "Gaussian_s")) {
      vars[[2L]] <- korvaneVariable(d$other, id = "v", model = case$model)
    } else {
      vars[[2L]] <- korvaneVariable(d$other, id = "g", model = "Gaussian_sjk")
    }
    fit <- quietly(korvaneCluster(vars, 2L, korvaneStrategy(seed = 4L)))
    res <- fit@results
    expect_identical(res@status, "ok", info = case$model)
    expected <- knownLogLik(res, vars)
    expect_lt(abs(res@lnlikelihood - expected), 1e-10 * abs(expected), label = case$model)
    # Each such cell's conditional expectation lies within its set (for a
    # categorical cell: it is one of the set's levels).
    imp <- res@imputed[res@imputed$position == 1L, ]
    expect_identical(imp$row, rows, info = case$model)
    codes <- vars[[1L]]@augData$listFiniteValues
    lo <- vapply(codes, function(s) min(s$listvals), 0)
    hi <- vapply(codes, function(s) max(s$listvals), 0)
    expect_true(all(imp$value >= lo & imp$value <= hi), info = case$model)
    if (case$model == "Categorical_pjk") expect_true(all(imp$value %in% c(1, 3)))
  }
})

test_that("a set of levels counts as its expected level counts in the M-step", {
  # A level known to be red or blue: the red-blue share of the cluster's
  # table is estimated from the complete cells, and green keeps only the
  # weight of the cells that are green. With every cell of the sets truly
  # red or blue, the fit equals that of the full data far better than when
  # the cells are dropped as missing.
  d <- knownSetData(12, n = 600)
  truth <- d$colour
  rows <- which(truth %in% c("red", "blue"))[1:150]
  x <- replace(truth, rows, NA)
  sets <- lapply(rows, function(i) list(pos = i, listvals = c("red", "blue")))
  fitWith <- function(listFiniteValues) {
    vars <- list(korvaneVariable(x, id = "c", model = "Categorical_pjk", listFiniteValues = listFiniteValues),
                 korvaneVariable(d$other, id = "g"))
    quietly(korvaneCluster(vars, 2L, korvaneStrategy(seed = 6L, nbEMIter = 200L)))@results
  }
  full <- quietly(korvaneCluster(list(korvaneVariable(truth, id = "c", model = "Categorical_pjk"),
                                      korvaneVariable(d$other, id = "g")),
                                 2L, korvaneStrategy(seed = 6L, nbEMIter = 200L)))@results
  known <- fitWith(sets)
  missing <- fitWith(list())
  greenShare <- function(res) {
    k <- order(res@parameters$g$mean[, 1L])
    res@parameters$c$proba[k, 2L]  # levels blue, green, red
  }
  expect_lt(max(abs(greenShare(known) - greenShare(full))), 0.02)
  expect_gt(max(abs(greenShare(missing) - greenShare(full))), 0.03)
})

test_that("counts censored from above are used as intervals and recover the rates", {
  # Counts of 10 or more are reported as "10 or more": the interval
  # [10, Inf). Taking 10 as the value biases the large rate down.
  d <- knownSetData(13, n = 800)
  counts <- d$counts
  censored <- counts >= 10
  x <- replace(counts, censored, NA)
  intervals <- lapply(which(censored), function(i) list(pos = i, listvals = c(10, Inf)))
  vars <- list(korvaneVariable(x, id = "p", model = "Poisson_ljk", listIntervals = intervals),
               korvaneVariable(d$other, id = "g"))
  res <- quietly(korvaneCluster(vars, 2L, korvaneStrategy(seed = 3L, nbEMIter = 200L)))@results
  expect_identical(res@status, "ok")
  expected <- knownLogLik(res, vars)
  expect_lt(abs(res@lnlikelihood - expected), 1e-10 * abs(expected))
  rates <- sort(res@parameters$p$lambda[, 1L])
  # The larger rate, 12 with about 150 rows beside it: within 4 SE.
  expect_lt(abs(rates[2L] - 12), 4 * sqrt(12 / 480))
  limit <- quietly(korvaneCluster(list(korvaneVariable(replace(counts, censored, 10), id = "p", model = "Poisson_ljk"),
                                       korvaneVariable(d$other, id = "g")),
                                  2L, korvaneStrategy(seed = 3L, nbEMIter = 200L)))@results
  expect_lt(max(limit@parameters$p$lambda), 10.5)
  # The same cells through korvane(): lower and upper beside the data.
  fit <- korvane(data.frame(p = x, g = d$other), 2, models = c("Poisson_ljk", "Gaussian_sjk"),
                 lower = data.frame(p = ifelse(censored, 10, NA)), upper = data.frame(p = ifelse(censored, Inf, NA)),
                 strategy = korvaneStrategy(seed = 3L, nbEMIter = 200L))
  expect_lt(abs(max(coef(fit)$Poisson_ljk$lambda) - 12), 4 * sqrt(12 / 480))
})

test_that("partly known cells that cannot be used are refused by name", {
  x <- c(1.2, NA, 3.1, 4.4, 2.2, 5.1)
  one <- function(...) list(korvaneVariable(...))
  expect_error(quietly(korvaneCluster(one(x, id = "g", listFiniteValues = list(list(pos = 2, listvals = c(1, 2)))),
                                      2L, korvaneStrategy(missing = "sample"))),
               "partly known cells ('listFiniteValues') are used only under the marginal likelihood", fixed = TRUE)
  expect_error(quietly(korvaneCluster(one(x, id = "g", listFiniteValues = list(list(pos = 1, listvals = c(1, 2)))), 2L)),
               "row 1 has the value 1.2 and a set of values")
  cases <- list(
    list(model = "Gamma_ajk_bjk", values = c(0, 2), message = "must be values > 0, not 0"),
    list(model = "Poisson_ljk", values = c(1.5, 2), message = "must be counts (whole numbers >= 0), not 1.5"),
    list(model = "Gaussian_sjk", values = c(1, Inf), message = "must be finite values, not Inf"))
  for (case in cases) {
    vars <- one(c(1, NA, 3, 4, 2, 5), id = "g", model = case$model,
                listFiniteValues = list(list(pos = 2, listvals = case$values)))
    expect_error(quietly(korvaneCluster(vars, 2L)), case$message, fixed = TRUE, info = case$model)
  }
  colour <- factor(c("red", NA, "blue", "red", "blue", "red"))
  expect_error(korvaneVariable(colour, id = "c", model = "Categorical_pjk",
                               listFiniteValues = list(list(pos = 2, listvals = c("red", "pink")))),
               "the level \"pink\" of row 2 is not one of the levels of 'data'", fixed = TRUE)
  unseen <- factor(c("red", NA, "red", "blue"), levels = c("blue", "green", "red"))
  expect_error(quietly(korvaneCluster(one(unseen, id = "c", model = "Categorical_pjk",
                                          listFiniteValues = list(list(pos = 2, listvals = "green"))), 2L)),
               "none of the levels of row 2 is taken by any row of the data")
  expect_error(quietly(korvaneCluster(one(colour, id = "c", model = "Categorical_pjk",
                                          listIntervals = list(list(pos = 2, listvals = c(1, 2)))), 2L)),
               "the model Categorical_pjk takes no interval cells")
  expect_error(quietly(korvaneCluster(one(c(1, NA, 3, 4, 2, 5), id = "p", model = "Poisson_ljk",
                                          listIntervals = list(list(pos = 2, listvals = c(2.2, 2.8)))), 2L)),
               "the interval of row 2 holds no count")
  counts <- data.frame(a = c(NA, stats::rpois(19, 3)))
  expect_error(korvane(counts, 2, models = "Poisson_ljk", lower = data.frame(a = c(2.2, rep(NA, 19))),
                       upper = data.frame(a = c(2.8, rep(NA, 19)))),
               "column 'a' of 'data' has an interval cell that holds no count")
})
