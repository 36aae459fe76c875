# The default MAP estimates: everyday data with ties and few values fit at
# every K, the log-likelihood reported is still the data's at the estimate
# (recomputed from coef()), the penalized log-likelihood is reported beside
# it, and the prior is chosen and refused by name.

# The log-likelihood of a fit of numeric, count and factor columns, from
# coef() and the data: dnorm, dgamma, dpois and the level tables.
logLikOfCoef <- function(fit) {
  x <- fit@data
  parameters <- coef(fit)
  K <- fit@nbCluster
  terms <- matrix(log(parameters$proportions), nrow(x), K, byrow = TRUE)
  for (column in colnames(x)) {
    model <- fit@models[[column]]
    set <- parameters[[model]]
    for (k in seq_len(K)) {
      value <- x[, column]
      # A missing cell is left out of the likelihood (missing = "marginal").
      terms[, k] <- terms[, k] + ifelse(is.na(value), 0, switch(model,
        Gaussian_sjk = , Gaussian_s = dnorm(value, set$mean[k, column], set$sigma[k, column], log = TRUE),
        Gamma_ajk_bjk = , Gamma_ajk_bj = dgamma(value, shape = set$shape[k, column],
                                                scale = set$scale[k, column], log = TRUE),
        Poisson_ljk = dpois(value, set$lambda[k, column], log = TRUE),
        Categorical_pjk = log(set$proba[[column]][k, value])))
    }
  }
  top <- apply(terms, 1L, max)
  sum(top + log(rowSums(exp(terms - top))))
}

test_that("everyday data with ties, few values and 0/1 columns fit at every K", {
  set.seed(1)
  n <- 200
  tied <- c(rnorm(140, 10, 2), rep(7.5, 60))               # 30% at one value
  cases <- list(
    mtcars = mtcars,
    airquality = airquality,
    tied = data.frame(tied = tied, y = rnorm(n)),
    rounded = data.frame(a = round(rnorm(n, 5, 2)), b = rnorm(n)),
    binary = data.frame(a = rbinom(n, 1, 0.3), b = sample(1:3, n, TRUE), c = rnorm(n)),
    gammaTies = data.frame(g = c(rgamma(140, 4, scale = 2), rep(5, 60))))
  models <- list(gammaTies = "Gamma_ajk_bjk")
  for (name in names(cases)) {
    for (seed in 1:2) {
      set.seed(seed)
      # (mtcars at K >= 3 has more parameters than rows: said, not a failure)
      fit <- suppressMessages(withCallingHandlers(
        korvane(cases[[name]], 2:6, models = models[[name]]),
        warning = function(w) {
          if (!grepl("more free parameters than", conditionMessage(w))) {
            stop("warning for ", name, ": ", conditionMessage(w))
          }
          invokeRestart("muffleWarning")
        }))
      label <- paste(name, "seed", seed)
      expect_identical(fit@criteria$status, rep("ok", 5L), label = label)
      # The MAP log-likelihood is the data's: R recomputes it from coef().
      expect_equal(fit@results@lnlikelihood, logLikOfCoef(fit), tolerance = 1e-8, label = label)
    }
  }
})

test_that("the penalized log-likelihood is reported beside the log-likelihood", {
  set.seed(3)
  fit <- korvane(iris[, 1:4], 2:3)
  expect_equal(fit@criteria$penalizedLogLik,
               vapply(fit@fits, function(r) r@lnlikelihood + r@lnPrior, numeric(1)),
               ignore_attr = TRUE)
  expect_true(all(is.finite(fit@criteria$penalizedLogLik)))
  # BIC is made from the log-likelihood, not from the penalized one.
  expect_equal(fit@criteria$BIC, -2 * fit@criteria$logLik + fit@criteria$nbFreeParameter * log(150))
  set.seed(3)
  plain <- korvane(iris[, 1:4], 2:3, strategy = korvaneStrategy(prior = "none"))
  expect_identical(plain@criteria$penalizedLogLik, plain@criteria$logLik)
  expect_identical(plain@results@lnPrior, 0)
})

test_that("the prior is weak on clusters of many rows", {
  # Two clusters of 80 rows four standard deviations apart.
  set.seed(8)
  x <- data.frame(x = c(rnorm(80, 0, 1), rnorm(80, 4, 1)))
  sigmaOf <- function(prior) {
    set.seed(8)
    fit <- korvane(x, 2, strategy = korvaneStrategy(prior = prior))
    unname(sort(coef(fit)$Gaussian_sjk$sigma[, 1]))
  }
  none <- sigmaOf("none")
  expect_equal(sigmaOf("default"), none, tolerance = 0.05)
})

test_that("the prior is given by name and its strengths are checked", {
  expect_identical(korvaneStrategy()@prior,
                   c(shrinkage = 0.01, dof = 3, scale = 1, rows = 0.01, proportions = 1))
  expect_length(korvaneStrategy(prior = "none")@prior, 0L)
  expect_identical(korvaneStrategy(prior = list(sc = 2, rows = 1))@prior,
                   c(shrinkage = 0.01, dof = 3, scale = 2, rows = 1, proportions = 1))
  expect_error(korvaneStrategy(prior = "flat"), "'prior' must be one of")
  expect_error(korvaneStrategy(prior = list(width = 2)),
               "'prior' has no strength called 'width'; the strengths are shrinkage, dof, scale, rows, proportions",
               fixed = TRUE)
  expect_error(korvaneStrategy(prior = list(dof = 0)), "dof > 0")
  expect_error(korvaneStrategy(prior = c(1, 2)), "named strengths")
  bad <- korvaneStrategy()
  bad@prior <- c(1, 2, 3)
  expect_error(validObject(bad), "slot 'prior' must be empty or 5 finite strengths")
})

test_that("identifier columns are left out, two-valued columns named, K beyond the rows said", {
  cars <- MASS::Cars93[, c("Model", "Make", "Price", "MPG.city", "Type", "AirBags")]
  set.seed(1)
  result <- collectWarnings(korvane(cars, 2:3))
  expect_match(result$warnings[1L], paste0("columns 'Model', 'Make' of 'data' name the rows rather ",
                                          "than describe them"), fixed = TRUE)
  expect_identical(colnames(result$value@data), c("Price", "MPG.city", "Type", "AirBags"))
  # predict() takes the data as they came, identifiers and all.
  expect_identical(unname(predict(result$value, cars[1:5, ])$classification),
                   result$value@classification[1:5])
  expect_error(korvane(cars[, c("Model", "Make")], 2), "there is nothing to cluster")

  set.seed(2)
  expect_message(korvane(mtcars[, c("mpg", "vs", "am")], 2),
                 "columns 'vs', 'am' of 'data' take two values only and are modelled as Gaussian")
  # 32 rows, K = 6 over 11 Gaussian columns: 137 free parameters.
  set.seed(3)
  fit <- suppressMessages(withCallingHandlers(
    korvane(mtcars, 5:6),
    warning = function(w) {
      expect_match(conditionMessage(w), "K = 5, K = 6: more free parameters than the 32 rows")
      invokeRestart("muffleWarning")
    }))
  expect_true(all(fit@criteria$nbFreeParameter > 32))
})
