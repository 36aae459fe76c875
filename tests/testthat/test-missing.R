# Missing values left out of the likelihood (strategy missing = "marginal",
# the default), drawn inside the mixture ("sample") or refused ("error"), and
# the two models with a shared parameter, through the real routine.

removeCells <- function(x, rate, seed) {
  set.seed(seed)
  x[matrix(stats::runif(length(x)) < rate, nrow(as.matrix(x)))] <- NA
  x
}

test_that("with 10% of the cells missing the partition is recovered and the cells imputed", {
  sim <- simulateMixed()
  x <- removeCells(sim$x, 0.1, seed = 21)
  y <- removeCells(sim$y, 0.1, seed = 22)
  vars <- c(lapply(1:2, function(j) korvaneVariable(x[, j], id = "gauss", model = "Gaussian_sjk")),
            list(korvaneVariable(y, id = "gamma", model = "Gamma_ajk_bjk")))
  run <- function(seed) {
    utils::capture.output(fit <- korvaneCluster(
      vars, 3L, korvaneStrategy(nbIter = 100L, nbBurnInIter = 50L, nbEMIter = 50L, seed = seed,
                                missing = "sample")))
    fit@results
  }
  res <- run(4L)
  expect_identical(res@status, "ok")
  expect_gte(adjustedRand(res@partition, sim$truth), 0.9)

  # One row per missing cell, in the order the cells were found (by variable,
  # then row), each value finite.
  imputed <- res@imputed
  # The data sets in the order of their ids: "gamma" before "gauss".
  expected <- rbind(cbind(which(is.na(y)), 3L), which(is.na(x), arr.ind = TRUE))
  expect_identical(unname(as.matrix(imputed[, c("row", "position")])), unname(expected))
  expect_true(all(is.finite(imputed$value)))
  expect_true(all(imputed$value[imputed$position == 3L] > 0))

  # The Gaussian block is well separated: the imputed values are closer to
  # the removed truth than the column means are.
  g <- imputed[imputed$position <= 2L, ]
  truth <- sim$x[cbind(g$row, g$position)]
  means <- colMeans(x, na.rm = TRUE)[g$position]
  expect_lt(sqrt(mean((g$value - truth)^2)), sqrt(mean((means - truth)^2)))

  expect_identical(run(4L), res)
})

test_that("missing = \"error\" refuses NA for every model, naming the data set and the row", {
  x <- c(1, NA, 3, 4, 5, 6)
  for (model in c("Gaussian_sjk", "Gaussian_s", "Gamma_ajk_bjk", "Gamma_ajk_bj", "Poisson_ljk")) {
    vars <- list(korvaneVariable(x, id = "g", model = model),
                 korvaneVariable(c(2, 1, 4, 3, 6, 8), id = "g", model = model))
    expect_error(quietly(korvaneCluster(vars, 2L, korvaneStrategy(seed = 1L, missing = "error"))),
                 paste0("element 1 of the list of variables \\(id \"g\"\\): the value at row 2 is NA;",
                        ".*korvaneStrategy\\(missing = \"marginal\"\\)"), info = model)
  }
  # A class object made without korvaneStrategy() refuses them as well.
  m <- korvaneModel()
  m@strategy <- methods::new("KorvaneStrategy")
  expect_error(quietly(callRoutine(list(korvaneVariable(x, id = "g")), m, 2L)), "row 2 is NA")
})

test_that("a variable without any value, an unknown mode and a row without any value are refused", {
  empty <- list(korvaneVariable(c(1, 2, 3, 4, 5, 6), id = "g"),
                korvaneVariable(rep(NA_real_, 6), id = "g"))
  for (missing in c("sample", "marginal")) {
    expect_error(quietly(korvaneCluster(empty, 2L, korvaneStrategy(missing = missing))),
                 "element 2 of the list of variables \\(id \"g\"\\): every value is missing",
                 info = missing)
  }
  expect_error(korvaneStrategy(missing = "impute"),
               "'missing' must be one of \"marginal\", \"error\", \"sample\"", fixed = TRUE)
  m <- korvaneModel()
  methods::slot(m@strategy, "missing", check = FALSE) <- "drop"
  expect_error(quietly(callRoutine(list(korvaneVariable(c(1, 2, 4), id = "g")), m, 2L)),
               "slot 'missing' of the strategy must be \"marginal\", \"error\" or \"sample\", not \"drop\"")
  # Row 3 has no observed cell in any data set.
  vars <- list(korvaneVariable(c(1, 2, NA, 4, 5, 7), id = "a"),
               korvaneVariable(c(2, 1, NA, 3, 6, 9), id = "b", model = "Gamma_ajk_bjk"))
  expect_error(quietly(korvaneCluster(vars, 2L, korvaneStrategy(seed = 1L))),
               "row 3 has no observed value in any variable")
  x <- iris[, 1:4]
  x[7, ] <- NA
  expect_error(korvane(x, 2), "row 7 of 'data' has no observed value", fixed = TRUE)
})

test_that("Gaussian_s and Gamma_ajk_bj recover their shared parameters", {
  set.seed(31)
  n <- 2000
  z <- rep(1:2, each = n / 2)
  # One standard deviation, 1.5, for every variable and cluster.
  xs <- cbind(stats::rnorm(n, c(-3, 3)[z], 1.5), stats::rnorm(n, c(0, 6)[z], 1.5))
  # Shapes per variable and cluster, one scale per variable: 0.8 and 2.
  ys <- cbind(stats::rgamma(n, c(3, 30)[z], scale = 0.8), stats::rgamma(n, c(5, 40)[z], scale = 2))
  fit <- function(values, model) {
    vars <- lapply(1:2, function(j) korvaneVariable(values[, j], id = "v", model = model))
    utils::capture.output(f <- korvaneCluster(vars, 2L, korvaneStrategy(seed = 5L, nbEMIter = 100L)))
    f@results
  }
  s <- fit(xs, "Gaussian_s")
  expect_identical(s@status, "ok")
  expect_gte(adjustedRand(s@partition, z), 0.95)
  sigma <- s@parameters$v$sigma
  expect_true(all(sigma == sigma[1]))
  # Standard error of the pooled standard deviation: 1.5 / sqrt(2 n d).
  expect_lt(abs(sigma[1] - 1.5), 4 * 1.5 / sqrt(2 * n * 2))
  expect_identical(s@nbFreeParameter, 1L + 2L * 2L + 1L)

  b <- fit(ys, "Gamma_ajk_bj")
  expect_identical(b@status, "ok")
  expect_gte(adjustedRand(b@partition, z), 0.95)
  scale <- b@parameters$v$scale
  expect_true(all(scale[1, ] == scale[2, ]))
  # About 4 standard errors at this size (from refits of simulated data).
  expect_equal(scale[1, ], c(0.8, 2), tolerance = 0.12)
  expect_identical(b@nbFreeParameter, 1L + 2L * 2L + 2L)
})

test_that("korvane() takes NA when the strategy draws missing values", {
  x <- iris[, 1:4]
  x$Petal.Length[c(3, 60, 120)] <- NA
  strategy <- korvaneStrategy(nbIter = 50L, nbBurnInIter = 20L, nbEMIter = 50L, missing = "sample")
  set.seed(2)
  fit <- korvane(x, nbCluster = 3, strategy = strategy)
  expect_identical(fit@results@status, "ok")
  expect_identical(fit@results@imputed$row, c(3L, 60L, 120L))
  expect_identical(unique(fit@results@imputed$position), 3L)
  x$Sepal.Width <- NA_real_
  expect_error(korvane(x, nbCluster = 3, strategy = strategy),
               "column 'Sepal.Width' of 'data' has no value: every row is missing", fixed = TRUE)
})

# The observed-data log-likelihood of a fit, from coef(): for every row, the
# log of sum_k p_k prod_j f_kj(x_ij) over the row's observed cells.
observedLogLik <- function(fit, x) {
  cf <- coef(fit)
  K <- length(cf$proportions)
  terms <- matrix(log(cf$proportions), nrow(x), K, byrow = TRUE)
  for (model in setdiff(names(cf), "proportions")) {
    p <- cf[[model]]
    columns <- if (model == "Categorical_pjk") names(p$proba) else colnames(p[[1L]])
    for (k in seq_len(K)) {
      for (column in columns) {
        v <- x[, column]
        d <- switch(model,
                    Categorical_pjk = log(p$proba[[column]][k, ][match(v, colnames(p$proba[[column]]))]),
                    Gaussian_sjk = , Gaussian_s = stats::dnorm(v, p$mean[k, column], p$sigma[k, column], log = TRUE),
                    Gamma_ajk_bjk = , Gamma_ajk_bj = stats::dgamma(v, shape = p$shape[k, column],
                                                                   scale = p$scale[k, column], log = TRUE),
                    Poisson_ljk = stats::dpois(v, p$lambda[k, column], log = TRUE))
        terms[, k] <- terms[, k] + ifelse(is.na(v), 0, d)
      }
    }
  }
  top <- apply(terms, 1L, max)
  sum(top + log(rowSums(exp(terms - top))))
}

test_that("the marginal log-likelihood is that of the observed cells, for every model", {
  set.seed(41)
  n <- 300
  z <- rep(1:2, c(120, 180))
  real <- cbind(a = stats::rgamma(n, c(4, 12)[z], scale = 1), b = stats::rgamma(n, c(9, 3)[z], scale = 0.7),
                c = stats::rgamma(n, c(6, 6)[z], scale = c(1, 2)[z]))
  counts <- cbind(a = stats::rpois(n, c(3, 9)[z]), b = stats::rpois(n, c(12, 5)[z]), c = stats::rpois(n, 6))
  drop <- matrix(stats::runif(3 * n) < 0.15, n)
  real[drop] <- NA
  counts[drop] <- NA
  for (model in c("Gaussian_sjk", "Gaussian_s", "Gamma_ajk_bjk", "Gamma_ajk_bj", "Poisson_ljk")) {
    x <- if (model == "Poisson_ljk") counts else real
    fit <- korvane(x, 2, models = model, strategy = korvaneStrategy(seed = 3L, nbEMIter = 200L))
    expect_identical(fit@results@status, "ok", info = model)
    expected <- observedLogLik(fit, x)
    expect_lt(abs(as.numeric(logLik(fit)) - expected), 1e-10 * abs(expected), label = model)
    # The free parameters are the model's, whatever is missing.
    expect_identical(attr(logLik(fit), "df"),
                     korvane(replace(x, is.na(x), 1), 2, models = model,
                             strategy = korvaneStrategy(seed = 3L, nbEMIter = 0L))@results@nbFreeParameter)
  }
})

test_that("missing levels are left out of the categorical likelihood and predict() takes them", {
  set.seed(43)
  n <- 240
  z <- rep(1:2, c(100, 140))
  x <- data.frame(g = stats::rnorm(n, c(0, 3)[z]),
                  colour = factor(c("red", "green", "blue")[ifelse(stats::runif(n) < 0.8, c(1, 3)[z], 2)]),
                  size = factor(ifelse(stats::runif(n) < c(0.7, 0.2)[z], "small", "large")))
  x$g[stats::runif(n) < 0.1] <- NA
  x$colour[stats::runif(n) < 0.2] <- NA
  x$size[c(1, 2, 150)] <- NA
  x$g[1] <- 0.5  # every row keeps an observed cell
  fit <- korvane(x, 2, strategy = korvaneStrategy(seed = 5L, nbEMIter = 200L))
  expect_identical(fit@results@status, "ok")
  expected <- observedLogLik(fit, x)
  expect_lt(abs(as.numeric(logLik(fit)) - expected), 1e-10 * abs(expected))
  expect_identical(attr(logLik(fit), "df"),
                   korvane(stats::na.omit(x), 2, strategy = korvaneStrategy(seed = 5L, nbEMIter = 0L))@results@nbFreeParameter)
  # A missing level is imputed as its most probable level under tik.
  res <- fit@results
  cf <- coef(fit)$Categorical_pjk$proba
  cells <- res@imputed[res@imputed$position == 2L, ]
  expect_identical(cells$row, which(is.na(x$colour)))
  expect_identical(cells$value, as.numeric(apply(res@proba[cells$row, , drop = FALSE] %*% cf$colour, 1L, which.max)))
  # predict(): a row's NA level is left out of its log-density.
  newdata <- x[c(1, 150, which(is.na(x$colour))[1:3]), ]
  p <- predict(fit, newdata)
  lp <- sapply(1:2, function(k) {
    log(coef(fit)$proportions[k]) +
      ifelse(is.na(newdata$g), 0, stats::dnorm(newdata$g, coef(fit)$Gaussian_sjk$mean[k, "g"],
                                               coef(fit)$Gaussian_sjk$sigma[k, "g"], log = TRUE)) +
      ifelse(is.na(newdata$colour), 0, log(cf$colour[k, match(newdata$colour, colnames(cf$colour))])) +
      ifelse(is.na(newdata$size), 0, log(cf$size[k, match(newdata$size, colnames(cf$size))]))
  })
  expected <- exp(lp - apply(lp, 1, max))
  expect_equal(unname(p$proba), unname(expected / rowSums(expected)), tolerance = 1e-12)
})

test_that("on data without NA the marginal mode gives the bits of the error mode", {
  fits <- lapply(c("marginal", "error"), function(missing) {
    korvane(iris[, 1:4], 2:3, models = c("Gaussian_s", "Gaussian_sjk", "Gamma_ajk_bj", "Gamma_ajk_bjk"),
            strategy = korvaneStrategy(seed = 8L, missing = missing))
  })
  expect_identical(fits[[1L]]@fits, fits[[2L]]@fits)
})

test_that("imputed holds the conditional expectations and the data keep their NA", {
  sim <- simulateMixed()
  x <- removeCells(sim$x, 0.1, seed = 21)
  both <- which(rowSums(is.na(x)) == 2L)
  x[both, 1] <- sim$x[both, 1]  # every row keeps an observed cell
  fit <- korvane(x, 3, strategy = korvaneStrategy(seed = 2L))
  res <- fit@results
  expect_identical(unname(fit@data), x)
  cf <- coef(fit)
  expected <- rowSums(res@proba[res@imputed$row, , drop = FALSE] *
                        t(cf$Gaussian_sjk$mean[, res@imputed$position, drop = FALSE]))
  expect_identical(res@imputed[, c("position", "row")],
                   data.frame(position = which(is.na(x), arr.ind = TRUE)[, "col"],
                              row = which(is.na(x), arr.ind = TRUE)[, "row"]))
  expect_equal(res@imputed$value, unname(expected), tolerance = 1e-12)
  expect_gte(adjustedRand(res@partition, sim$truth), 0.9)
})

test_that("predict() leaves NA cells out, for fits of every missing mode", {
  x <- as.matrix(iris[, 1:4])
  x[c(3, 60, 120), 3] <- NA
  newdata <- x[c(3, 60, 120, 1), ]
  newdata[4, ] <- NA  # a row without any value gets the proportions
  for (missing in c("marginal", "sample")) {
    fit <- korvane(x, 3, strategy = korvaneStrategy(seed = 4L, missing = missing, nbIter = 50L,
                                                    nbBurnInIter = 20L, nbEMIter = 50L))
    p <- predict(fit, newdata)
    cf <- coef(fit)
    byColumn <- function(v) matrix(v, nrow(newdata), ncol(newdata), byrow = TRUE)
    lp <- sapply(1:3, function(k) {
      log(cf$proportions[k]) +
        rowSums(stats::dnorm(newdata, byColumn(cf$Gaussian_sjk$mean[k, ]),
                             byColumn(cf$Gaussian_sjk$sigma[k, ]), log = TRUE), na.rm = TRUE)
    })
    expected <- exp(lp - apply(lp, 1, max))
    expected <- expected / rowSums(expected)
    expect_equal(unname(p$proba), unname(expected), tolerance = 1e-12, info = missing)
    expect_equal(unname(p$proba[4, ]), unname(cf$proportions), tolerance = 1e-12, info = missing)
    expect_false(anyNA(p$classification))
  }
})

test_that("korvane() leaves NA out by default for every model with a shared parameter too", {
  set.seed(9)
  x <- as.matrix(iris[, 1:4])
  x[matrix(stats::runif(length(x)) < 0.1, nrow(x))] <- NA
  for (model in c("Gaussian_s", "Gamma_ajk_bj")) {
    fit <- korvane(x, 3, models = model, strategy = korvaneStrategy(seed = 1L))
    expect_identical(fit@results@status, "ok", info = model)
    expect_gte(adjustedRand(fit@results@partition, as.integer(iris$Species)), 0.5)
    expect_identical(nrow(fit@results@imputed), sum(is.na(x)))
  }
})
