# Split-and-merge moves after a try's EM, seen from korvane(): they reach a
# higher maximum above the data's K where more starts do not, they never end
# lower than the same call without them, and the strategy's switch is checked.

# Three Gaussian groups in 3 columns: at K = 4 every seed's start leads EM to
# a small cluster of 17 rows; the highest maximum known holds one of 6 rows
# elsewhere, which the moves (a clump cut out of the middle group) reach.
threeGroups <- function() {
  set.seed(11)
  z <- sample.int(3L, 600L, replace = TRUE)
  means <- c(-3, 0, 3)[z]
  sds <- c(1, 0.7, 1.3)[z]
  as.data.frame(sapply(1:3, function(j) rnorm(600L, means * (j != 3L), sds)))
}

objective <- function(data, K, splitMerge, seed, models = NULL) {
  set.seed(seed)
  fit <- korvane(data, K, models = models, strategy = korvaneStrategy(splitMerge = splitMerge))
  fit@criteria[fit@criteria$K == K, c("penalizedLogLik", "status")]
}

test_that("the moves reach the higher maximum at K = 4 of three groups in every seed", {
  data <- threeGroups()
  for (seed in 1:3) {
    without <- objective(data, 4L, FALSE, seed)
    with <- objective(data, 4L, TRUE, seed)
    expect_identical(with$status, "ok")
    expect_gt(with$penalizedLogLik, without$penalizedLogLik + 1)
    expect_lt(abs(with$penalizedLogLik - -3093.724), 1e-3)
  }
})

test_that("with the moves a fit never ends lower than without them, on every model kind", {
  set.seed(3)
  n <- 240L
  z <- rep(1:4, each = n / 4L)
  mixed <- data.frame(g = rnorm(n, c(0, 2, 4, 9)[z]), gamma = rgamma(n, 3, scale = c(1, 2, 4, 8)[z]),
                      count = rpois(n, c(1, 4, 9, 20)[z]),
                      level = factor(ifelse(runif(n) < 0.7, z, sample.int(4L, n, TRUE))))
  cases <- list(
    list(data = iris[, 1:4], K = 4L, models = NULL),
    list(data = iris[, 1:4], K = 5L, models = "Gaussian_s"),
    list(data = faithful, K = 4L, models = "Gamma_ajk_bjk"),
    list(data = faithful, K = 3L, models = "Gamma_ajk_bj"),
    list(data = mixed, K = 5L, models = NULL))
  for (case in cases) {
    for (seed in 1:2) {
      label <- paste(nrow(case$data), "rows, K =", case$K, paste(case$models, collapse = ""), seed)
      without <- objective(case$data, case$K, FALSE, seed, case$models)
      with <- objective(case$data, case$K, TRUE, seed, case$models)
      expect_identical(with$status, "ok", label = label)
      expect_gte(with$penalizedLogLik, without$penalizedLogLik - 1e-8, label = label)
    }
  }
})

test_that("the strategy's splitMerge is TRUE or FALSE, on by default, off in the bare class", {
  expect_true(korvaneStrategy()@splitMerge)
  expect_false(methods::new("KorvaneStrategy")@splitMerge)
  expect_false(korvaneStrategy(splitMerge = FALSE)@splitMerge)
  for (bad in list(NA, "yes", c(TRUE, FALSE), 1)) {
    expect_error(korvaneStrategy(splitMerge = bad), "'splitMerge' must be TRUE or FALSE")
  }
  strategy <- korvaneStrategy()
  strategy@splitMerge <- NA
  expect_error(methods::validObject(strategy), "slot 'splitMerge'")
  expect_output(show(korvaneStrategy()), "split-and-merge moves")
})
