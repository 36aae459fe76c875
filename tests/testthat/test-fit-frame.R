# The memberships of every K, predict() on the scale the clusters were
# fitted on, narrow interval cells, named bounds, and failures in the
# user's words.

# A two-group data frame with one column per model: Gaussian (two), Gamma,
# Poisson and categorical.
mixedFixture <- function(n = 80L) {
  set.seed(11)
  g <- rep(1:2, length.out = n)
  data.frame(a = rnorm(n, c(0, 3)[g]), b = rnorm(n, c(1, -1)[g], 0.7),
             gam = rgamma(n, c(3, 12)[g], scale = 0.5), cnt = as.integer(rpois(n, c(2, 9)[g])),
             cat = factor(c("u", "v", "w")[ifelse(runif(n) < 0.8, g, 3L)]))
}

test_that("fitted(), predict() and the plot give every K the routine's own memberships", {
  data <- mixedFixture()
  n <- nrow(data)
  holes <- data
  holes[c(2, 9, 30), "a"] <- NA
  holes[c(4, 17), "gam"] <- NA
  holes[c(5, 40), "cnt"] <- NA
  holes[c(6, 50), "cat"] <- NA
  # Interval cells of every model that takes them: wide, one-sided and
  # narrow (fitted at their midpoint) ones.
  lower <- upper <- matrix(NA_real_, n, ncol(data), dimnames = list(NULL, names(data)))
  censored <- data
  censored[c(3, 12, 21), "a"] <- NA
  lower[c(3, 12, 21), "a"] <- c(-Inf, data$a[12] - 0.5, data$a[21])
  upper[c(3, 12, 21), "a"] <- c(data$a[3] + 0.2, data$a[12] + 0.5, data$a[21] + 1e-9)
  censored[c(7, 33), "gam"] <- NA
  lower[c(7, 33), "gam"] <- c(0, data$gam[33] - 0.1)
  upper[c(7, 33), "gam"] <- c(data$gam[7] + 1, data$gam[33] + 0.1)
  censored[c(8, 44), "cnt"] <- NA
  lower[c(8, 44), "cnt"] <- c(data$cnt[8], 5)
  upper[c(8, 44), "cnt"] <- c(data$cnt[8], Inf)
  sample <- quickStrategy(missing = "sample", seed = 4L)
  cases <- list(
    list(data = data, models = c(b = "Gaussian_s", gam = "Gamma_ajk_bjk", cnt = "Poisson_ljk")),
    list(data = data, models = c(gam = "Gamma_ajk_bj", cnt = "Poisson_ljk")),
    list(data = holes, models = c(gam = "Gamma_ajk_bjk", cnt = "Poisson_ljk")),
    list(data = holes, models = c(b = "Gaussian_s", gam = "Gamma_ajk_bj", cnt = "Poisson_ljk"),
         strategy = sample),
    list(data = censored, models = c(gam = "Gamma_ajk_bjk", cnt = "Poisson_ljk"),
         lower = lower, upper = upper))
  for (case in cases) {
    if (is.null(case$strategy)) case$strategy <- quickStrategy(seed = 4L)
    all <- do.call(korvane, c(case, list(nbCluster = 1:3, keep = "all")))
    chosen <- do.call(korvane, c(case, list(nbCluster = 1:3)))
    for (K in 1:3) {
      expected <- all@fits[[as.character(K)]]@proba
      expect_equal(unname(fitted(chosen, nbCluster = K)), expected, tolerance = 1e-13)
      expect_equal(unname(predict(chosen, nbCluster = K)$proba), expected, tolerance = 1e-13)
    }
  }
  # The plot's classification of a K not kept is that of these memberships.
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_silent(plot(chosen, "classification", nbCluster = 2L))
})

test_that("predict() on the data clustered equals fitted() at any shift and scale", {
  set.seed(5)
  base <- data.frame(x = c(rnorm(40), rnorm(40, 4)), y = c(rgamma(40, 2), rgamma(40, 20)))
  # (the Gamma column is scaled, not shifted: its model has no location)
  for (map in list(c(shift = 0, scale = 1), c(shift = 1e12, scale = 1), c(shift = 1e15, scale = 1),
                   c(shift = 0, scale = 1e300), c(shift = 0, scale = 1e-300))) {
    data <- data.frame(x = base$x * map[["scale"]] + map[["shift"]], y = base$y * map[["scale"]])
    fit <- korvane(data, nbCluster = 2:3, models = c(y = "Gamma_ajk_bjk"),
                   strategy = quickStrategy(seed = 2L))
    for (K in 2:3) {
      expect_lt(max(abs(predict(fit, data, nbCluster = K)$proba - fitted(fit, K))), 1e-12)
    }
  }
})

# The log-likelihood of `fit` recomputed from coef() and the data: the
# interval cells of a Gaussian column `a` by the density at the midpoint
# times the width with its second Taylor term, or by the difference of cdfs
# when wide.
recomputedLnL <- function(fit, data, lower, upper, gamma = FALSE) {
  p <- fit@results@proportions
  set <- fit@results@parameters[[1L]]
  other <- fit@results@parameters[[length(fit@results@parameters)]]
  first <- if (gamma) c("shape", "scale") else c("mean", "sigma")
  total <- 0
  for (i in seq_len(nrow(data))) {
    f <- 0
    for (k in seq_along(p)) {
      u <- set[[first[1L]]][k, 1L]
      v <- set[[first[2L]]][k, 1L]
      cell <- if (is.na(data$a[i])) {
        lo <- lower[i, 1L]
        hi <- upper[i, 1L]
        w <- hi - lo
        m <- lo + w / 2
        if (gamma && w / m >= 1e-3) {
          pgamma(hi, shape = u, scale = v) - pgamma(lo, shape = u, scale = v)
        } else if (gamma) {
          d1 <- (u - 1) / m - 1 / v
          d2 <- -(u - 1) / m^2
          w * dgamma(m, shape = u, scale = v) * (1 + (w / 2)^2 * (d1^2 + d2) / 6)
        } else if (w / v < 1e-3) {
          z <- (m - u) / v
          w * dnorm(m, u, v) * (1 + (w / 2 / v)^2 * (z^2 - 1) / 6)
        } else {
          pnorm(hi, u, v) - pnorm(lo, u, v)
        }
      } else if (gamma) {
        dgamma(data$a[i], shape = u, scale = v)
      } else {
        dnorm(data$a[i], u, v)
      }
      last <- ncol(other$mean)
      f <- f + p[k] * cell * dnorm(data$b[i], other$mean[k, last], other$sigma[k, last])
    }
    total <- total + log(f)
  }
  unname(total)
}

test_that("narrow interval cells keep their probability, and their imputed value stays inside", {
  set.seed(8)
  base <- data.frame(a = c(rgamma(40, 4, scale = 0.3), rgamma(40, 15, scale = 0.2)),
                     b = c(rnorm(40), rnorm(40, 3)))
  cells <- c(5, 60)
  for (gamma in c(FALSE, TRUE)) {
    for (w in 10^-c(1, 3, 6, 9, 12, 15)) {
      data <- base
      data$a[cells] <- NA
      lower <- upper <- matrix(NA_real_, nrow(data), 2L, dimnames = list(NULL, c("a", "b")))
      lower[cells, 1L] <- c(1, 3)
      upper[cells, 1L] <- c(1 + w, 3 + 3 * w)
      fit <- korvane(data, 2L, models = c(a = if (gamma) "Gamma_ajk_bjk" else "Gaussian_sjk"),
                     lower = lower, upper = upper, strategy = quickStrategy(seed = 1L))
      expected <- recomputedLnL(fit, data, lower, upper, gamma)
      expect_equal(fit@results@lnlikelihood, expected, tolerance = 1e-11 * abs(expected),
                   info = sprintf("gamma = %s, width %g", gamma, w))
      imputed <- fit@results@imputed
      lo <- lower[cbind(imputed$row, imputed$position)]
      hi <- upper[cbind(imputed$row, imputed$position)]
      expect_true(all(imputed$value >= lo & imputed$value <= hi))
      if (w <= 1e-3) expect_true(all(abs(imputed$value - (lo + hi) / 2) <= 0.01 * (hi - lo) + 1e-15 * hi))
    }
  }
  # Bounds that fall on one double after standardisation: a column near 1e8
  # whose interval is two ulps wide.
  data <- data.frame(a = 1e8 + c(rnorm(30), rnorm(30, 5)), b = rnorm(60))
  data$a[4] <- NA
  lower <- upper <- matrix(NA_real_, 60, 2L, dimnames = list(NULL, c("a", "b")))
  lower[4, 1L] <- 1e8
  upper[4, 1L] <- 1e8 + 2 * 2^-26 * 1
  fit <- korvane(data, 2L, lower = lower, upper = upper, strategy = quickStrategy(seed = 1L))
  expect_equal(fit@results@lnlikelihood, recomputedLnL(fit, data, lower, upper), tolerance = 1e-9)
  # A count interval [v, v] imputes v itself.
  counts <- data.frame(c = as.integer(c(rpois(30, 2), rpois(30, 12))), b = rnorm(60))
  counts$c[c(3, 40)] <- NA
  lower <- upper <- matrix(NA_real_, 60, 2L, dimnames = list(NULL, c("c", "b")))
  lower[c(3, 40), 1L] <- upper[c(3, 40), 1L] <- c(2, 11)
  fit <- korvane(counts, 2L, models = c(c = "Poisson_ljk"), lower = lower, upper = upper,
                 strategy = quickStrategy(seed = 1L))
  expect_identical(fit@results@imputed$value, c(2, 11))
})

test_that("named bounds are matched by name, and an unknown name is refused by name", {
  set.seed(3)
  data <- data.frame(a = c(rnorm(30), rnorm(30, 4)), b = c(rnorm(30), rnorm(30, 4)))
  data$b[c(2, 50)] <- NA
  named <- matrix(NA_real_, 60, 1L, dimnames = list(NULL, "b"))
  named[c(2, 50), 1L] <- c(-1, 3)
  upper <- named + 1
  fit <- korvane(data, 2L, lower = named, upper = upper, strategy = quickStrategy(seed = 1L))
  imputed <- fit@results@imputed
  expect_identical(imputed$position, c(2L, 2L))
  expect_true(all(imputed$value >= c(-1, 3) & imputed$value <= c(0, 4)))
  wrong <- named
  colnames(wrong) <- "z"
  expect_error(korvane(data, 2L, lower = wrong, upper = upper, strategy = quickStrategy()),
               "'lower' has the column 'z', which is not a column of 'data'")
  expect_error(korvane(data, 2L, lower = named, upper = as.data.frame(upper)[c("b", "b")],
                       strategy = quickStrategy()), "'upper' has the column 'b.1'")
})

test_that("a law reached with a zero spread ends a try, which the next try follows", {
  # Three distinct rows repeated: at K = 3 a cluster of the maximum
  # likelihood estimate soon sits on one row, whose normal density then has
  # a standard deviation of 0 and a NaN mean.
  data <- data.frame(a = rep(c(0, 1, 2), 20), b = rep(c(5, 3, 1), 20))
  set.seed(1)
  run <- collectWarnings(korvane(data, 1:3, strategy = korvaneStrategy(nbTry = 3L, prior = "none")))
  lost <- run$value@runs[run$value@runs$K == 3, ]
  expect_identical(lost$tries, 3L)
  expect_match(lost$status, "degenerate")
  expect_length(run$warnings, 1L)
  expect_match(run$warnings, "K = 3: every try ended with a cluster of fewer than 2 rows")
  expect_match(run$warnings, "the data have 3 distinct rows")
  expect_match(run$warnings, "column 'a' takes 3 values")
})

test_that("failures reach the user in the user's terms", {
  internal <- "cStep fail|Estimation fail|mStep fail|\\[in |BrentMethod|list of variables|of data set '"
  set.seed(2)
  g <- rgamma(60, 3)
  g[1] <- 1e4
  # (the maximum likelihood estimates, which these data break)
  none <- korvaneStrategy(prior = "none")
  cases <- list(
    list(data = mtcars[, c(1:7, 10:11)], nbCluster = 1:4, pattern = "column 'cyl' takes 3 values"),
    list(data = data.frame(g = g, h = rgamma(60, 2)), nbCluster = 1:3, models = "Gamma_ajk_bjk",
         pattern = "column 'g' has a value .* times as far from its median"),
    list(data = data.frame(a = rnorm(6), b = rnorm(6)), nbCluster = 1:5,
         pattern = "free parameters for 6 rows"))
  for (case in cases) {
    pattern <- case$pattern
    case$pattern <- NULL
    set.seed(1)
    run <- collectWarnings(do.call(korvane, c(case, list(strategy = none))))
    run$warnings <- grep("^no run succeeded", run$warnings, value = TRUE)
    expect_length(run$warnings, 1L)
    expect_match(run$warnings, pattern)
    expect_match(run$warnings, "Fit fewer clusters")
    expect_no_match(run$warnings, internal)
  }
  expect_error(korvane(data.frame(a = rep(c(0, 10, 20), 4)), 3, strategy = none),
               "no K could be fitted: K = 3: ")
  expect_error(korvaneStrategy(nbTrialInInit = 0), "'nbTrialInInit' must be one whole number >= 1")
  strategy <- korvaneStrategy()
  strategy@nbTrialInInit <- 0L
  expect_error(korvane(iris[, 1:4], 2, strategy = strategy), "slot 'nbTrialInInit' must be >= 1")
  expect_error(korvane(data.frame(a = c(3, NA, NA, NA), b = 1:4 + 0.5), 1),
               "column 'a' of 'data' has a single observed value \\(3 in row 1")
  expect_error(korvane(data.frame(a = c(5e-324, rgamma(20, 2))), 1, models = "Gamma_ajk_bjk"),
               "column 'a' of 'data' has the value 4.940656e-324 in row 1, too small")
})
