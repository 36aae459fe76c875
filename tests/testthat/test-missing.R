# Missing values drawn inside the mixture (strategy missing = "sample"), and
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

test_that("missing values are an error by default, and a variable without any value always", {
  x <- c(1.5, NA, 3, 4, 5, 6)
  vars <- list(korvaneVariable(x, id = "g"))
  expect_error(quietly(korvaneCluster(vars, 2L, korvaneStrategy(seed = 1L))),
               "row 2 is NA.*korvaneStrategy\\(missing = \"sample\"\\)")
  empty <- list(korvaneVariable(c(1, 2, 3, 4, 5, 6), id = "g"),
                korvaneVariable(rep(NA_real_, 6), id = "g"))
  expect_error(quietly(korvaneCluster(empty, 2L, korvaneStrategy(missing = "sample"))),
               "element 2 of the list of variables \\(id \"g\"\\): every value is missing")
  expect_error(korvaneStrategy(missing = "impute"), "'missing' must be one of \"error\", \"sample\"", fixed = TRUE)
  m <- korvaneModel()
  methods::slot(m@strategy, "missing", check = FALSE) <- "drop"
  expect_error(quietly(callRoutine(vars, m, 2L)),
               "slot 'missing' of the strategy must be \"error\" or \"sample\", not \"drop\"")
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
