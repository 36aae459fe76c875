# The threads of a clustering change its speed, never its result: identical()
# results on 1, 2 and 8 threads for the same seed, through the real routine.

# 6000 rows (three blocks of rows), one data set of each model; with
# `missing`, some cells of two data sets are removed and drawn by the run.
threadData <- function(missing = FALSE) {
  set.seed(11)
  sizes <- c(2000, 1500, 2500)
  truth <- rep(1:3, sizes)
  x <- sapply(1:2, function(j) rnorm(length(truth), c(-4, 0, 4)[truth] * j, 1))
  s <- rnorm(length(truth), c(0, 3, 6)[truth], 1)
  y <- rgamma(length(truth), shape = c(2, 30, 8)[truth], scale = c(0.5, 0.3, 3)[truth])
  b <- rgamma(length(truth), shape = c(3, 9, 5)[truth], scale = 0.7)
  if (missing) {
    x[seq(7, length(x), by = 97)] <- NA
    y[seq(5, length(y), by = 131)] <- NA
  }
  c(lapply(1:2, function(j) korvaneVariable(x[, j], id = "gauss", model = "Gaussian_sjk")),
    list(korvaneVariable(s, id = "shared", model = "Gaussian_s"),
         korvaneVariable(y, id = "gamma", model = "Gamma_ajk_bjk"),
         korvaneVariable(b, id = "scale", model = "Gamma_ajk_bj")))
}

test_that("1, 2 and 8 threads give identical results for every start, with and without missing values", {
  for (missing in c(FALSE, TRUE)) {
    vars <- threadData(missing)
    for (init in c("randomClassInit", "randomInit", "randomFuzzyInit")) {
      fit <- function(threads) {
        strategy <- korvaneStrategy(initMethod = init, nbIter = 10L, nbBurnInIter = 5L,
                                    nbTrialInInit = 2L, nbEMIter = 5L, seed = 17L,
                                    missing = if (missing) "sample" else "error",
                                    threads = threads)
        utils::capture.output(f <- korvaneCluster(vars, 3L, strategy))
        f@results
      }
      one <- fit(1L)
      info <- paste(init, if (missing) "with missing values" else "complete")
      expect_identical(one@status, "ok", info = info)
      expect_identical(fit(2L), one, info = info)
      expect_identical(fit(8L), one, info = info)
    }
  }
})

test_that("korvane() gives identical fits whatever its threads", {
  set.seed(3)
  x <- data.frame(a = c(rnorm(3000), rnorm(3000, 5)), b = c(rnorm(3000, 2), rnorm(3000, -3)))
  run <- function(threads) {
    set.seed(5)
    suppressMessages(korvane(x, nbCluster = 2:3, strategy = quickStrategy(), threads = threads))
  }
  one <- run(1L)
  many <- run(4L)
  many@call <- one@call
  expect_identical(many, one)
})

test_that("threads are checked by name and lowered with a message", {
  expect_error(korvaneStrategy(threads = 0), "'threads' must be one whole number >= 1")
  expect_error(korvane(iris[, 1:4], 2, threads = 1.5), "'threads' must be one whole number >= 1")
  expect_error(methods::validObject(methods::new("KorvaneStrategy", threads = -1L)), "slot 'threads'")
  many <- 100000L
  expect_message(korvane(iris[, 1:4], 2, strategy = quickStrategy(), threads = many),
                 "lowered to [0-9]+, the number of processors")
  # Two (K, run) pairs keep the two processes, whose threads are lowered.
  expect_message(korvane(iris[, 1:4], 2:3, strategy = quickStrategy(), threads = 2L, cores = 2L),
                 "lowered to 1: with cores = 2")
  # The default is quiet, and the option sets it.
  expect_silent(korvane(iris[, 1:4], 2, strategy = quickStrategy()))
  old <- options(RKorvane.threads = 3L)
  on.exit(options(old), add = TRUE)
  expect_identical(callThreads(NA_integer_), min(3L, detectedProcessors()))
  options(RKorvane.threads = 0L)
  expect_error(callThreads(NA_integer_), "option RKorvane.threads")
})
