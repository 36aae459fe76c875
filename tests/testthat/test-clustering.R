# Complete clusterings through the real routine: recovery of a known
# partition and parameters, the results written, what is printed, failures
# reported as warnings, seeds, and the data the models cannot take.

test_that("a Gaussian and a Gamma block together recover the partition and the parameters", {
  sim <- simulateMixed()
  printed <- utils::capture.output(
    fit <- korvaneCluster(mixedVariables(sim), 3L,
                          korvaneStrategy(nbIter = 100L, nbBurnInIter = 50L, seed = 11L,
                                          nbEMIter = 100L)))
  res <- fit@results
  expect_identical(res@status, "ok")
  expect_gte(adjustedRand(res@partition, sim$truth), 0.95)

  # Estimated cluster k is the true cluster most of its samples come from.
  match <- apply(table(res@partition, sim$truth), 1, which.max)
  expect_setequal(match, 1:3)
  n <- tabulate(sim$truth)[match]
  gauss <- res@parameters$gauss
  gamma <- res@parameters$gamma
  expect_identical(gauss$positions, 1:2)
  expect_identical(gamma$positions, 3L)
  # Means within 4 standard errors, standard deviations within 4 of theirs
  # (sigma / sqrt(2 n)); for Gamma the mean shape * scale within 4 standard
  # errors (sqrt(shape) * scale / sqrt(n)).
  expect_true(all(abs(gauss$mean - sim$mean[match, ]) < 4 * sim$sigma[match, ] / sqrt(n)))
  expect_true(all(abs(gauss$sigma - sim$sigma[match, ]) < 4 * sim$sigma[match, ] / sqrt(2 * n)))
  trueMean <- sim$shape[match] * sim$scale[match]
  expect_true(all(abs(gamma$shape * gamma$scale - trueMean) <
                    4 * sqrt(sim$shape[match]) * sim$scale[match] / sqrt(n)))
  expect_equal(res@proportions, n / sum(n), tolerance = 0.05)
})

test_that("the results have the documented types and shapes, and a second call overwrites them", {
  sim <- simulateMixed(sizes = c(40, 40, 40))
  vars <- mixedVariables(sim)
  m <- modelWith(nbIter = 20L, nbBurnInIter = 10L, seed = 3L)
  first <- runRoutine(vars, m, 3L)$model@results
  firstLnLikelihood <- first@lnlikelihood
  expect_identical(first@nbCluster, 3L)
  expect_true(is.double(first@partition) && !is.integer(first@partition))
  expect_true(all(first@partition %in% 1:3))
  expect_identical(dim(first@proba), c(120L, 3L))
  expect_lt(max(abs(rowSums(first@proba) - 1)), 1e-12)
  expect_true(is.finite(first@lnlikelihood))
  expect_equal(sum(first@proportions), 1, tolerance = 1e-12)
  expect_identical(first@seed, 3L)

  # The bare routine writes in place: the same object, called again with two
  # clusters, has all five slots replaced.
  second <- runRoutine(vars, m, 2L)$model@results
  expect_identical(second@nbCluster, 2L)
  expect_length(second@proportions, 2L)
  expect_identical(dim(second@proba), c(120L, 2L))
  expect_true(all(second@partition %in% 1:2))
  expect_false(identical(second@lnlikelihood, firstLnLikelihood))
})

test_that("the routine prints the model names, the data map and the parameters, nothing else", {
  sim <- simulateMixed(sizes = c(30, 30, 30))
  out <- runRoutine(mixedVariables(sim), modelWith(nbIter = 5L, nbBurnInIter = 5L, seed = 1L),
                    3L)$output
  expect_identical(out[1:2], c("name: gamma, model: Gamma_ajk_bjk",
                               "name: gauss, model: Gaussian_sjk"))
  expect_identical(out[3], "Position of data in input: ")
  parameters <- which(startsWith(out, "Composer lnLikelihood = "))
  expect_length(parameters, 1L)
  expect_true(all(grepl("^\t", out[4:(parameters - 1)])))
  rest <- out[parameters:length(out)]
  expect_identical(grep("^Parameters of the ingredient:", rest, value = TRUE),
                   c("Parameters of the ingredient:gamma", "Parameters of the ingredient:gauss"))
  expect_length(grep("^---> Component ", rest), 6L)
  expect_identical(startsWith(rest[2:3], c("Composer nbFreeParameter = ",
                                           "Composer proportions = ")), c(TRUE, TRUE))
})

test_that("runs without iterations, or without a try, still write results", {
  sim <- simulateMixed(sizes = c(30, 30, 30))
  vars <- mixedVariables(sim)
  none <- runRoutine(vars, modelWith(nbIter = 0L, nbBurnInIter = 0L, seed = 2L), 3L)
  expect_length(none$warnings, 0L)
  expect_identical(none$model@results@status, "ok")
  expect_identical(dim(none$model@results@proba), c(90L, 3L))

  # A strategy without a start is refused when it is made; the routine,
  # given one anyway, still writes its results.
  expect_error(korvaneStrategy(nbTrialInInit = 0L), "'nbTrialInInit' must be one whole number >= 1")
  noStart <- modelWith(nbIter = 5L, nbBurnInIter = 5L, seed = 2L)
  noStart@strategy@nbTrialInInit <- 0L
  noTry <- runRoutine(vars, noStart, 3L)
  expect_length(noTry$warnings, 1L)
  expect_match(noTry$warnings, "the initialization failed: All initialization failed.",
               fixed = TRUE)
  expect_match(noTry$model@results@status, "^the initialization failed")
  expect_identical(noTry$model@results@nbCluster, 3L)
  expect_length(noTry$model@results@partition, 90L)
})

test_that("a long run that empties a cluster is a warning with the toolkit's text", {
  # Two distinct values and four clusters: an S-step soon leaves a cluster
  # empty, which the SEM runs cannot recover from.
  vars <- list(korvaneVariable(rep(c(0, 10), 10), id = "x"))
  run <- runRoutine(vars, modelWith(nbIter = 50L, nbBurnInIter = 0L, seed = 5L), 4L)
  expect_length(run$warnings, 1L)
  expect_match(run$warnings, "did not succeed")
  expect_false(identical(run$model@results@status, "ok"))
  expect_identical(run$model@results@nbCluster, 4L)
})

test_that("equal seeds give identical results, different seeds usually differ", {
  sim <- simulateMixed(sizes = c(50, 50, 50))
  vars <- mixedVariables(sim)
  for (init in c("randomClassInit", "randomInit", "randomFuzzyInit")) {
    fit <- function(seed) {
      runRoutine(vars, modelWith(initMethod = init, nbIter = 10L, nbBurnInIter = 5L,
                                 seed = seed), 3L)$model@results
    }
    expect_identical(fit(123L), fit(123L), info = init)
    # Well separated clusters: two seeds may end on the same estimate, not
    # three in a row.
    others <- vapply(124:126, function(seed) identical(fit(123L)@proba, fit(seed)@proba), TRUE)
    expect_false(all(others), info = init)
  }
  # Through the R function, set.seed() fixes the seed drawn for the run.
  quiet <- function() {
    utils::capture.output(f <- korvaneCluster(vars, 3L, korvaneStrategy(nbIter = 5L)))
    f@results
  }
  set.seed(9); a <- quiet()
  set.seed(9); b <- quiet()
  expect_identical(a, b)
  expect_false(is.na(a@seed))
})

test_that("data the models cannot take are refused before estimation, naming where", {
  x <- c(1.5, 2.5, 3.5, 4.5, 5.5, 6.5)
  gauss <- function(v) korvaneVariable(v, id = "g", model = "Gaussian_sjk", listMissing = list())
  gamma <- function(v) korvaneVariable(v, id = "p", model = "Gamma_ajk_bjk", listMissing = list())
  cases <- list(
    list(name = "NA", vars = list(gauss(x), gauss(replace(x, 4, NA))),
         pattern = "element 2 of the list of variables \\(id \"g\"\\).*row 4 is NA"),
    list(name = "NaN", vars = list(gauss(replace(x, 2, NaN))), pattern = "row 2 is NaN"),
    list(name = "Inf", vars = list(gauss(replace(x, 6, -Inf))), pattern = "row 6 is -Inf"),
    list(name = "Gamma zero", vars = list(gauss(x), gamma(replace(x, 3, 0))),
         pattern = "id \"p\".*row 3 is 0; the model Gamma_ajk_bjk needs values > 0"),
    list(name = "Gamma negative", vars = list(gamma(replace(x, 1, -2))), pattern = "row 1 is -2"),
    list(name = "Gamma constant", vars = list(gamma(rep(2, 6))),
         pattern = "every value is 2.*single distinct value"),
    list(name = "more clusters than samples", vars = list(gauss(x)), K = 7L,
         pattern = "nbCluster is 7 but there are only 6 samples"),
    # Refused before the K components are built: 2^31 - 1 of them do not fit
    # in memory, and a few million take gigabytes and seconds first.
    list(name = "more clusters than memory", vars = list(gauss(x)), K = .Machine$integer.max,
         pattern = "nbCluster is 2147483647 but there are only 6 samples")
  )
  # NA and NaN are refused under missing = "error" (the marginal default
  # leaves them out: test-missing.R).
  for (case in cases) {
    m <- modelWith(missing = "error")
    expect_error(quietly(callRoutine(case$vars, m, if (is.null(case$K)) 2L else case$K)),
                 case$pattern, info = case$name)
    expect_identical(m@results@nbCluster, 0L, info = case$name)
  }
})

test_that("a user interrupt stops a long run and leaves R usable", {
  skip_if_not_installed("callr")
  started <- tempfile()
  p <- callr::r_bg(function(lib, started) {
    .libPaths(lib)
    library(RKorvane)
    vars <- list(korvaneVariable(stats::rnorm(2e5), id = "x"))
    result <- tryCatch({
      writeLines("started", started)
      utils::capture.output(korvaneCluster(vars, 3L, korvaneStrategy(nbIter = 1e6L, seed = 1L)))
      "finished"
    }, interrupt = function(e) "interrupted")
    c(result, "alive")
  }, args = list(lib = .libPaths(), started = started))
  for (wait in 1:600) if (file.exists(started) || !p$is_alive()) break else Sys.sleep(0.1)
  Sys.sleep(1)
  p$interrupt()
  p$wait(30000)
  expect_false(p$is_alive())
  expect_identical(p$get_result(), c("interrupted", "alive"))
})

test_that("a start from random parameters is what the runs and the results start from", {
  # The random start draws parameters only; the runs begin with an S-step,
  # which draws the partition from the posterior probabilities, and a run of
  # no iterations writes them: they must be those of the drawn parameters,
  # not the uniform ones the composer was created with.
  sim <- simulateMixed(sizes = c(30, 30, 30))
  res <- runRoutine(mixedVariables(sim),
                    modelWith(initMethod = "randomInit", nbIter = 0L, nbBurnInIter = 0L,
                              seed = 4L), 3L)$model@results
  expect_identical(res@status, "ok")
  expect_true(is.finite(res@lnlikelihood))
  expect_false(isTRUE(all.equal(res@proba, matrix(1 / 3, 90, 3))))
  expect_lt(max(abs(rowSums(res@proba) - 1)), 1e-12)
  expect_identical(res@partition, as.numeric(max.col(res@proba, ties.method = "first")))
})
