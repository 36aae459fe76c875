# korvane() does not hold the memberships of the best K so far while the
# next K runs: it recomputes them at the end from the estimate, by one
# E-step of the routine. That is only sound if the E-step gives back the
# run's own values to the bit.

recompute <- function(variables, model, K, parameters, proportions) {
  .Call("RKorvane_korvaneMemberships", variables, model, K, parameters, proportions,
        PACKAGE = "RKorvane")
}

columnsOf <- function(x, model) {
  lapply(seq_len(ncol(x)), function(j) {
    if (model == "Categorical_pjk") {
      korvaneVariable(x[, j], id = "x", model = model, type = "categorical")
    } else {
      korvaneVariable(x[, j], id = "x", model = model)
    }
  })
}

test_that("one E-step from a run's estimate gives back its memberships to the bit", {
  set.seed(21)
  labels <- rep(1:2, each = 150)
  positive <- cbind(rgamma(300, shape = c(2, 9)[labels]), rgamma(300, shape = c(6, 2)[labels]))
  holes <- as.matrix(iris[, 1:4])
  holes[c(4, 70, 120), 3] <- NA
  levelCodes <- cbind(as.integer(iris$Species),
                      ifelse(iris$Petal.Width > 1.7, 1L, ifelse(iris$Sepal.Width > 3, 2L, 3L)))
  counts <- cbind(rpois(300, c(0.01, 6)[labels]), rpois(300, c(9, 2)[labels]))
  cases <- list(
    list("Gaussian_sjk", as.matrix(iris[, 1:4]), 3L, "marginal", 1L, 1L),
    list("Gaussian_s", as.matrix(iris[, 1:4]), 3L, "marginal", 1L, 1L),
    list("Gamma_ajk_bjk", positive, 2L, "marginal", 1L, 1L),
    list("Gamma_ajk_bj", positive, 2L, "marginal", 1L, 1L),
    # The table models, whose start import would move the estimate: a level
    # or a rate near 0 is taken back as it is.
    list("Categorical_pjk", levelCodes, 3L, "marginal", 1L, 1L),
    list("Poisson_ljk", counts, 3L, "marginal", 1L, 1L),
    # Missing cells left out of the likelihood.
    list("Gaussian_sjk", holes, 3L, "marginal", 1L, 1L),
    # The E-step's threads do not change its bits.
    list("Gaussian_sjk", as.matrix(iris[, 1:4]), 4L, "marginal", 1L, 3L),
    # No missing cell: nothing is drawn, so the routine's data do not change.
    list("Gamma_ajk_bjk", positive, 3L, "sample", 2L, 1L)
  )
  for (case in cases) {
    label <- paste(case[[1]], "K =", case[[3]], case[[4]], "threads", case[[6]])
    variables <- columnsOf(case[[2]], case[[1]])
    run <- korvaneModel(strategy = korvaneStrategy(seed = 7L, missing = case[[4]],
                                                   threads = case[[5]]))
    .Call("RKorvane_korvaneClusterQuiet", variables, run, case[[3]], PACKAGE = "RKorvane")
    expect_identical(run@results@status, "ok", info = label)
    again <- korvaneModel(strategy = korvaneStrategy(missing = case[[4]], threads = case[[6]]))
    lnL <- recompute(variables, again, case[[3]], run@results@parameters,
                     run@results@proportions)
    expect_identical(lnL, run@results@lnlikelihood, info = label)
    expect_identical(again@results@proba, run@results@proba, info = label)
    expect_identical(again@results@partition, run@results@partition, info = label)
  }
})

test_that("korvane() gives the chosen K its own memberships when later K ran after it", {
  set.seed(5)
  conc <- cbind(a = c(rgamma(100, 3), rgamma(100, 20, scale = 0.5)),
                b = c(rgamma(100, 8, scale = 0.5), rgamma(100, 2, scale = 2)))
  below <- conc < 1.5
  two <- cbind(x = stats::rnorm(300, rep(c(0, 6), each = 150)), y = stats::rnorm(300))
  short <- korvaneStrategy(nbIter = 2L, nbBurnInIter = 0L, nbEMIter = 0L, nbTrialInInit = 1L)
  cases <- list(
    gaussian = function(keep) korvane(iris[, 1:4], 1:6, strategy = short, keep = keep),
    # Categorical and count columns beside real ones.
    mixed = function(keep) {
      korvane(data.frame(iris[, 1:2], Species = iris$Species, n = rpois(150, c(1, 4, 9)[iris$Species])),
              1:4, strategy = short, keep = keep)
    },
    gaussianRuns = function(keep) {
      korvane(two, 1:4, nbRun = 2L, strategy = quickStrategy(), keep = keep)
    },
    # Interval cells, whose probabilities enter the E-step.
    censored = function(keep) {
      korvane(replace(conc, below, NA), 1:4, models = "Gamma_ajk_bjk",
              lower = ifelse(below, 0, NA), upper = ifelse(below, 1.5, NA),
              strategy = quickStrategy(), keep = keep)
    }
  )
  for (name in names(cases)) {
    set.seed(3)
    chosen <- suppressWarnings(cases[[name]]("chosen"))
    set.seed(3)
    all <- suppressWarnings(cases[[name]]("all"))
    # A later K ran after the chosen one, whose memberships were then dropped.
    expect_lt(chosen@nbCluster, max(chosen@criteria$K), label = name)
    K <- as.character(chosen@nbCluster)
    expect_identical(chosen@results, all@results, info = name)
    expect_identical(chosen@fits[[K]], all@fits[[K]], info = name)
    expect_identical(chosen@classification, all@classification, info = name)
    expect_identical(chosen@criteria, all@criteria, info = name)
  }
})

test_that("an E-step that does not give the run's log-likelihood is replaced by the run", {
  variables <- columnsOf(as.matrix(iris[, 1:4]), "Gaussian_sjk")
  run <- korvaneModel(strategy = korvaneStrategy(seed = 2L))
  .Call("RKorvane_korvaneClusterQuiet", variables, run, 2L, PACKAGE = "RKorvane")
  results <- withoutMemberships(run@results)
  estimate <- list(parameters = run@results@parameters,
                   lnlikelihood = run@results@lnlikelihood)
  rerun <- function() "the run made again"
  same <- recomputedMemberships(results, estimate, variables, korvaneStrategy(), 1L, rerun)
  expect_identical(same, run@results)
  estimate$lnlikelihood <- estimate$lnlikelihood + 1e-9
  expect_identical(recomputedMemberships(results, estimate, variables, korvaneStrategy(), 1L,
                                         rerun), "the run made again")
})

test_that("the routine refuses estimates that are not this data's, with what is wrong", {
  gaussian <- columnsOf(as.matrix(iris[, 1:2]), "Gaussian_sjk")
  run <- korvaneModel(strategy = korvaneStrategy(seed = 3L))
  .Call("RKorvane_korvaneClusterQuiet", gaussian, run, 2L, PACKAGE = "RKorvane")
  parameters <- run@results@parameters
  proportions <- run@results@proportions
  withNA <- gaussian
  withNA[[1]] <- korvaneVariable(replace(iris[, 1], 3, NA), id = "x")
  renamed <- parameters
  renamed[[1]]$id <- "y"
  narrow <- parameters
  narrow[[1]]$mean <- narrow[[1]]$mean[, 1, drop = FALSE]
  cases <- list(
    list(withNA, parameters, proportions, "its missing cells are drawn", "sample"),
    list(gaussian, renamed, proportions, "they are those of another data set"),
    list(gaussian, narrow, proportions, "K rows and d columns"),
    list(gaussian, parameters, proportions[1], "the proportions have 1 values for 2 clusters"),
    list(gaussian, list(parameters[[1]], parameters[[1]]), proportions,
         "the parameters have 2 data sets, the data 1")
  )
  for (case in cases) {
    missing <- if (length(case) > 4L) case[[5]] else "marginal"
    model <- korvaneModel(strategy = korvaneStrategy(missing = missing))
    expect_error(recompute(case[[1]], model, 2L, case[[2]], case[[3]]), case[[4]], fixed = TRUE)
  }
})

test_that("the checks of large data go column by column and say the same", {
  # 1e6 cells take the path that checks one column at a time.
  n <- 1e5
  set.seed(8)
  x <- as.data.frame(matrix(stats::rnorm(n * 10), n, 10))
  x$V7 <- 2
  expect_error(korvane(x, 2), "column 'V7' of 'data' has a single distinct value (2)", fixed = TRUE)
  x$V7 <- stats::rgamma(n, 2)
  x$V7[12345] <- -1
  expect_error(korvane(x, 2, models = c(V7 = "Gamma_ajk_bjk")),
               "column 'V7' of 'data' has the value -1 in row 12345", fixed = TRUE)
})

test_that("the fit's data matrix is the matrix the checks made, integer columns included", {
  frame <- data.frame(a = c(1.5, NA, 3), b = c(2L, 4L, NA), c = c(-1, 0, 1e300))
  expect_identical(dataMatrix(frame, names(frame)), asMixedData(frame, allowMissing = TRUE)$x)
  whole <- data.frame(a = 1:3, b = c(4L, NA, 6L))
  expect_identical(dataMatrix(whole, names(whole)), asMixedData(whole, allowMissing = TRUE)$x)
})
