# The user layer under data it cannot take as they come: rows far from every
# cluster, point masses, and data at the ends of the range of doubles.

set.seed(1)
threeFit <- korvane(iris[, 1:4], 3, strategy = quickStrategy())

test_that("predict() gives the limit for rows too far from every cluster for a density", {
  # Far out along a ray, the posterior no longer changes: at 1e6 R's own
  # densities are still finite and already give it; at 1e155 and beyond
  # every density underflows.
  cases <- list(list("all columns", rep(1, 4)), list("one column", c(0, 0, 1, 0)),
                list("mixed signs", c(1, -1, 1, -1)), list("negative", rep(-1, 4)))
  for (case in cases) {
    direction <- case[[2]]
    reference <- predict(threeFit, rbind(colMeans(iris[, 1:4]) + 1e6 * direction))$proba
    expect_true(all(is.finite(reference)), info = case[[1]])
    for (far in c(1e155, 1e200, 1e300)) {
      p <- expect_silent(predict(threeFit, rbind(far * direction)))
      expect_identical(p$proba, reference, info = paste(case[[1]], far))
    }
  }
  # Rows in range keep their probabilities beside a far row.
  x <- iris[1:3, 1:4]
  x[2, ] <- 1e155
  p <- predict(threeFit, x)
  expect_lt(max(abs(p$proba[-2, ] - threeFit@results@proba[c(1, 3), ])), 1e-12)
  expect_false(anyNA(p$classification))
})

test_that("a zero standard deviation is a point mass; where the limit is undefined, NA and a warning", {
  fit <- threeFit
  results <- fit@fits[["3"]]
  sigma <- results@parameters[[1L]]$sigma
  mean <- results@parameters[[1L]]$mean
  sigma[1, 1] <- 0
  results@parameters[[1L]]$sigma <- sigma
  fit@fits[["3"]] <- results
  atMass <- iris[1:2, 1:4]
  atMass[1, 1] <- mean[1, 1]
  p <- expect_silent(predict(fit, atMass))
  # Row 1 sits on cluster 1's point mass; row 2 is off it, where cluster 1
  # has density 0 and the others share the probability as usual.
  expect_identical(p$proba[1, ], c(1, 0, 0))
  expect_equal(p$proba[2, 1], 0)
  expect_equal(sum(p$proba[2, ]), 1, tolerance = 1e-12)

  # Two point masses at the same value: nothing decides between them.
  sigma[2, 1] <- 0
  results@parameters[[1L]]$mean[2, 1] <- mean[1, 1]
  results@parameters[[1L]]$sigma <- sigma
  fit@fits[["3"]] <- results
  run <- collectWarnings(predict(fit, atMass))
  expect_identical(run$value$proba[1, ], rep(NA_real_, 3))
  expect_true(all(is.finite(run$value$proba[2, ])))
  expect_identical(run$warnings, paste0(
    "predict(): the posterior probabilities of 1 row(s) (1) cannot be computed: the row is too ",
    "far from every cluster (or has a combination of levels no cluster has), or at a point mass ",
    "of two clusters, for the parameters to decide; ",
    "they are NA"))
})

test_that("arguments given a value outside their choices are refused by name", {
  cases <- list(
    list(quote(plot(threeFit, what = "x")),
         "'what' must be one of \"criteria\", \"classification\", \"density\", \"levels\", not \"x\""),
    list(quote(plot(threeFit, what = NA)), "'what' must be one of"),
    list(quote(predict(threeFit, nbCluster = "three")), "'nbCluster' must be one of the K fitted: 3"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
})

test_that("the routine writes into a copy of a results object that R shares, not into it", {
  r <- korvaneResults()
  m <- korvaneModel(strategy = korvaneStrategy(seed = 1), results = r)
  other <- m
  variables <- list(korvaneVariable(iris$Sepal.Length, id = "x"))
  # (whether this short run succeeds does not matter here)
  capture.output(suppressWarnings(.Call("RKorvane_korvaneCluster", variables, m, 2L,
                                        PACKAGE = "RKorvane")))
  expect_identical(r@nbCluster, 0L)
  expect_identical(m@results@nbCluster, 2L)
  expect_length(m@results@partition, 150L)
  # The quiet routine writes the same results and prints nothing.
  quiet <- korvaneModel(strategy = korvaneStrategy(seed = 1), results = r)
  expect_identical(capture.output(invisible(suppressWarnings(
    .Call("RKorvane_korvaneClusterQuiet", variables, quiet, 2L, PACKAGE = "RKorvane")))),
    character(0))
  expect_identical(quiet@results, m@results)
  expect_identical(r@nbCluster, 0L)
})

test_that("the parameter print-out of many variables has every value, in column order", {
  set.seed(4)
  d <- 3000L
  x <- matrix(rnorm(10 * d), 10, d)
  variables <- lapply(seq_len(d), function(j) korvaneVariable(x[, j], id = "x"))
  strategy <- korvaneStrategy(nbIter = 1L, nbBurnInIter = 0L, nbTrialInInit = 1L, seed = 1)
  printed <- capture.output(fit <- suppressWarnings(korvaneCluster(variables, 1L, strategy)))
  means <- grep("^mean_ = ", printed, value = TRUE)
  expect_length(means, 1L)
  values <- as.numeric(strsplit(sub("^mean_ = ", "", means), " ")[[1L]])
  expect_equal(values, colMeans(x), tolerance = 1e-5)  # 6 significant digits printed
})

test_that("run seeds: the r-th draw of the stream of K, drawn once per K", {
  # The seed of (K, run) as defined one pair at a time.
  onePair <- function(master, K, run) {
    draw <- function(seed, i) {
      set.seed(seed, kind = "Mersenne-Twister", normal.kind = "Inversion",
               sample.kind = "Rejection")
      sample.int(.Machine$integer.max, i, replace = TRUE)[i]
    }
    draw(draw(master, K), run)
  }
  pairs <- expand.grid(run = 1:4, K = c(2L, 5L, 3L))
  seeds <- RKorvane:::withLocalStream(RKorvane:::runSeeds(123L, c(2L, 5L, 3L), 4L))
  reference <- RKorvane:::withLocalStream(mapply(onePair, 123L, pairs$K, pairs$run))
  expect_identical(seeds, reference)
  # A pair's seed is the same whatever the other pairs asked for.
  again <- RKorvane:::withLocalStream(RKorvane:::runSeeds(123L, 5L, 2L))
  expect_identical(again, seeds[pairs$K == 5L][1:2])
})

test_that("cores beyond the (K, run) pairs or the machine are lowered, with a message", {
  strategy <- quickStrategy()
  set.seed(2)
  expect_message(fit <- korvane(iris[, 1:4], 2, cores = 3, strategy = strategy),
                 "'cores' lowered from 3 to 1 (1 (K, run) pairs to run)", fixed = TRUE)
  set.seed(2)
  expect_identical(korvane(iris[, 1:4], 2, strategy = strategy)@results, fit@results)
  available <- parallel::detectCores()
  skip_if(is.na(available))
  set.seed(2)
  expect_message(korvane(iris[1:20, 1:4], 1, nbRun = available + 1L, cores = 10 * available,
                         strategy = strategy),
                 sprintf("'cores' lowered from %d to %d (the machine has %d cores)",
                         10 * available, available, available), fixed = TRUE)
})

# The log-likelihood of a fit recomputed from coef() and the data with R's
# own densities: sum_i log sum_k p_k prod_j f_kj(x_ij).
logLikFromCoef <- function(fit, x) {
  parameters <- coef(fit)
  K <- fit@nbCluster
  terms <- matrix(log(parameters$proportions), nrow(x), K, byrow = TRUE)
  for (model in names(fit@models[!duplicated(fit@models)])) {
    id <- fit@models[[model]]
    set <- parameters[[id]]
    for (k in seq_len(K)) {
      for (column in colnames(set[[1L]])) {
        terms[, k] <- terms[, k] + if (id == "Gaussian_sjk") {
          dnorm(x[, column], set$mean[k, column], set$sigma[k, column], log = TRUE)
        } else {
          dgamma(x[, column], shape = set$shape[k, column], scale = set$scale[k, column], log = TRUE)
        }
      }
    }
  }
  top <- apply(terms, 1L, max)
  sum(top + log(rowSums(exp(terms - top))))
}

test_that("the fit is equivariant: scaled or shifted data give the same partition, scaled parameters", {
  # Whole numbers (iris in millimetres), so that a shift by 1e12 is exact.
  x <- round(as.matrix(iris[, 1:4]) * 10)
  strategy <- korvaneStrategy(nbIter = 50L, nbBurnInIter = 20L, nbEMIter = 200L)
  models <- c(Petal.Length = "Gamma_ajk_bjk", Petal.Width = "Gamma_ajk_bjk")
  fitOf <- function(data, models = NULL) {
    set.seed(3)
    korvane(data, 3, models = models, strategy = strategy)
  }
  reference <- fitOf(x)
  gammaReference <- fitOf(x, models)
  cases <- list(list("x 1e154", 1e154, 0), list("x 1e-300", 1e-300, 0), list("x 1e300", 1e300, 0),
                list("x 1e-250", 1e-250, 0), list("+ 1e12", 1, 1e12), list("x 1e10 + 1e15", 1e10, 1e15))
  for (case in cases) {
    a <- case[[2]]
    b <- case[[3]]
    fit <- expect_silent(fitOf(a * x + b))
    expect_identical(fit@classification, reference@classification, info = case[[1]])
    mine <- coef(fit)$Gaussian_sjk
    theirs <- coef(reference)$Gaussian_sjk
    # 1e-10 relative
    expect_equal(mine$mean, a * theirs$mean + b, tolerance = 1e-10, info = case[[1]])
    expect_equal(mine$sigma, a * theirs$sigma, tolerance = 1e-10, info = case[[1]])
    expect_equal(coef(fit)$proportions, coef(reference)$proportions, tolerance = 1e-10)
    # The log-likelihood is that of the data, as R computes it from coef().
    # A shifted mean holds fewer digits of its deviation, and the MAP means
    # are not a stationary point of the likelihood alone: the rounding of
    # coef() then moves the log-likelihood by 1e-9 relative, to first order.
    expect_equal(logLik(fit)[1], logLikFromCoef(fit, a * x + b),
                 tolerance = if (b == 0) 1e-10 else 1e-8, info = case[[1]])
    if (b == 0) {
      gamma <- expect_silent(fitOf(a * x, models))
      expect_identical(gamma@classification, gammaReference@classification, info = case[[1]])
      mine <- coef(gamma)$Gamma_ajk_bjk
      theirs <- coef(gammaReference)$Gamma_ajk_bjk
      expect_equal(mine$shape, theirs$shape, tolerance = 1e-10, info = case[[1]])
      expect_equal(mine$scale, a * theirs$scale, tolerance = 1e-10, info = case[[1]])
      expect_equal(logLik(gamma)[1], logLikFromCoef(gamma, a * x), tolerance = 1e-10,
                   info = case[[1]])
    }
  }
  expect_equal(logLik(reference)[1], logLikFromCoef(reference, x), tolerance = 1e-10)
})

test_that("the fit keeps the probabilities of the chosen K only, unless asked for all", {
  set.seed(6)
  chosen <- korvane(iris[, 1:4], 2:3, strategy = quickStrategy(), nbRun = 2L)
  set.seed(6)
  all <- korvane(iris[, 1:4], 2:3, strategy = quickStrategy(), nbRun = 2L, keep = "all")
  K <- as.character(chosen@nbCluster)
  other <- setdiff(c("2", "3"), K)
  expect_identical(chosen@results, all@results)
  expect_identical(chosen@fits[[K]], all@fits[[K]])
  expect_identical(dim(chosen@fits[[other]]@proba), c(0L, as.integer(other)))
  expect_length(chosen@fits[[other]]@partition, 0L)
  expect_true(methods::validObject(chosen@fits[[other]]))
  expect_identical(chosen@criteria, all@criteria)
  # Predicting the training data under the other K gives the probabilities
  # the routine wrote.
  expect_lt(max(abs(predict(chosen, nbCluster = as.integer(other))$proba -
                      all@fits[[other]]@proba)), 1e-10)
  grDevices::pdf(NULL)
  expect_no_error(plot(chosen, what = "classification", nbCluster = as.integer(other)))
  grDevices::dev.off()
  expect_error(korvane(iris[, 1:4], 2, keep = "none"),
               "'keep' must be one of \"chosen\", \"all\", not \"none\"", fixed = TRUE)
})

test_that("a run that says ok with degenerate parameters is a failed run, which says what", {
  # Three clusters on three distinct values: every maximum-likelihood
  # estimate is degenerate, whether the estimation or the check of its
  # result finds it (the default prior keeps their spreads finite).
  set.seed(2)
  expect_error(korvane(data.frame(a = rep(c(0, 10, 20), 4)), 3,
                       strategy = quickStrategy(prior = "none")),
               "no run succeeded; the first failure \\(K = 3\\): .*(degenerate|collapsed)")
  results <- threeFit@results
  edit <- function(name, row, col, value) {
    r <- results
    r@parameters[[1L]][[name]][row, col] <- value
    r
  }
  columns <- colnames(iris)[1:4]
  cases <- list(
    list(results, ""),
    list(edit("sigma", 2, 3, 0), "degenerate estimate: sigma is 0 for column 'Petal.Length' in cluster 2"),
    list(edit("sigma", 1, 1, -1), "degenerate estimate: sigma is -1 for column 'Sepal.Length' in cluster 1"),
    list(edit("mean", 3, 4, NaN), "degenerate estimate: mean is NaN for column 'Petal.Width' in cluster 3"),
    list(edit("mean", 1, 2, Inf), "degenerate estimate: mean is Inf for column 'Sepal.Width' in cluster 1"),
    list({r <- results; r@proportions <- c(1, 0, 0); r}, "degenerate estimate: a proportion is not > 0"),
    list({r <- results; r@proba[5, 2] <- NaN; r},
         "degenerate estimate: the posterior probabilities are not finite"))
  for (case in cases) {
    expect_identical(RKorvane:::degenerateEstimate(case[[1]], columns), case[[2]])
  }
})

test_that("an invalid strategy is refused by the name of the argument and of the slot", {
  strategy <- quickStrategy()
  methods::slot(strategy, "nbIter", check = FALSE) <- -1L
  expect_error(korvane(iris[, 1:4], 2, strategy = strategy),
               "'strategy' is not a valid KorvaneStrategy: slot 'nbIter' must be one integer >= 0",
               fixed = TRUE)
})

test_that("the routine standardises a variable's copy by its 'standardise' entry, and checks it", {
  values <- c(1, 5, NA, 9)
  v <- korvaneVariable(values, id = "x", listMissing = list())
  v@augData$standardise <- c(2, 1, 4)
  read <- .Call("RKorvane_readDataInternal", list(v), NULL, PACKAGE = "RKorvane")
  expect_identical(read$dataSets$x$data[, 1], (values / 2 - 1) / 4)
  for (bad in list(c(1, 0), c(0, 0, 1), c(1, 0, -1), c(1, NaN, 1), 1:3)) {
    v@augData$standardise <- bad
    expect_error(.Call("RKorvane_readDataInternal", list(v), NULL, PACKAGE = "RKorvane"),
                 "element 1 of the list of variables (id \"x\"): 'augData$standardise' must",
                 fixed = TRUE)
  }
})

test_that("a data frame too large to copy is refused by name, before any copy", {
  n <- .Machine$integer.max
  column <- seq_len(n)  # compact: no memory until written
  huge <- structure(rep(list(column), 100L), names = paste0("v", 1:100), row.names = c(NA, -n),
                    class = "data.frame")
  expect_error(korvane(huge, 2), paste0("'data' has 2147483647 rows and 100 columns: its copy as a ",
                                        "numeric matrix (1600.0 GB) cannot be allocated"),
               fixed = TRUE)
})
