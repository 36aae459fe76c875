# The full-covariance Gaussian models through korvane(): the log-likelihood
# and the imputed cells recomputed from coef() with a multivariate normal
# density written here, the scale of the data, mclust's maximum reached, the
# threads, and the refusals.

# ln N(x_O; mu_O, S_OO) of one row over its observed cells, by solve() and
# determinant() (no Cholesky factor).
handMvn <- function(x, mu, S) {
  o <- which(!is.na(x))
  e <- x[o] - mu[o]
  S <- S[o, o, drop = FALSE]
  -0.5 * sum(e * solve(S, e)) - 0.5 * determinant(S)$modulus[[1L]] - 0.5 * length(o) * log(2 * pi)
}

handLogLik <- function(x, p) {
  K <- length(p$proportions)
  sum(vapply(seq_len(nrow(x)), function(i) {
    terms <- vapply(seq_len(K), function(k) {
      log(p$proportions[[k]]) + handMvn(x[i, ], p[[2L]]$mean[k, ], p[[2L]]$cov[[k]])
    }, numeric(1))
    max(terms) + log(sum(exp(terms - max(terms))))
  }, numeric(1)))
}

irisWithHoles <- function() {
  x <- as.matrix(iris[, 1:4])
  x[cbind(c(3, 10, 50, 77, 120, 121), c(1, 2, 3, 4, 1, 2))] <- NA
  x
}

test_that("the log-likelihood and the imputed cells follow from coef()", {
  x <- irisWithHoles()
  for (model in c("Gaussian_Ck", "Gaussian_C")) {
    set.seed(4)
    fit <- korvane(x, nbCluster = 3, models = model, strategy = quickStrategy())
    p <- coef(fit)
    expect_named(p, c("proportions", model))
    expect_equal(dimnames(p[[model]]$cov[["cluster 2"]]), list(colnames(x), colnames(x)))
    if (model == "Gaussian_C") expect_identical(p[[model]]$cov[[1L]], p[[model]]$cov[[3L]])
    expect_equal(as.numeric(logLik(fit)), handLogLik(x, p), tolerance = 1e-8)
    # Each missing cell: sum_k t_ik E_k[x_ij | the row's observed cells].
    t <- fitted(fit)
    imputed <- fit@results@imputed
    expect_equal(nrow(imputed), 6L)
    for (r in seq_len(nrow(imputed))) {
      i <- imputed$row[r]
      j <- imputed$position[r]
      o <- which(!is.na(x[i, ]))
      expected <- sum(vapply(1:3, function(k) {
        S <- p[[model]]$cov[[k]]
        mu <- p[[model]]$mean[k, ]
        t[i, k] * (mu[j] + S[j, o] %*% solve(S[o, o], x[i, o] - mu[o]))
      }, numeric(1)))
      expect_equal(imputed$value[r], expected, tolerance = 1e-8)
    }
  }
})

test_that("a full-covariance data set beside a categorical one has the likelihood of both", {
  x <- data.frame(iris[, 1:3], size = cut(iris$Petal.Width, c(0, 0.5, 1.5, 3)))
  set.seed(5)
  fit <- korvane(x, nbCluster = 2, models = c(Sepal.Length = "Gaussian_Ck", Sepal.Width = "Gaussian_Ck",
                                              Petal.Length = "Gaussian_Ck"),
                 strategy = quickStrategy())
  p <- coef(fit)
  codes <- as.integer(x$size)
  ours <- as.numeric(logLik(fit))
  hand <- sum(vapply(seq_len(nrow(x)), function(i) {
    terms <- vapply(1:2, function(k) {
      log(p$proportions[[k]]) +
        handMvn(unlist(x[i, 1:3]), p$Gaussian_Ck$mean[k, ], p$Gaussian_Ck$cov[[k]]) +
        log(p$Categorical_pjk$proba$size[k, codes[i]])
    }, numeric(1))
    max(terms) + log(sum(exp(terms - max(terms))))
  }, numeric(1)))
  expect_equal(ours, hand, tolerance = 1e-8)
})

test_that("missing cells drawn from their conditional laws are imputed as under the marginal likelihood", {
  x <- irisWithHoles()
  imputed <- lapply(c("marginal", "sample"), function(missing) {
    set.seed(4)
    korvane(x, nbCluster = 3, models = "Gaussian_Ck", strategy = korvaneStrategy(missing = missing))@results@imputed
  })
  expect_identical(imputed[[1L]][c("row", "position")], imputed[[2L]][c("row", "position")])
  expect_equal(imputed[[2L]]$value, imputed[[1L]]$value, tolerance = 0.02)
})

test_that("the fit follows the data's scale: covariances scale as the columns", {
  x <- as.matrix(faithful)
  y <- sweep(x, 2L, c(1e4, 1e-3), "*") + rep(c(5e6, -2), each = nrow(x))
  fits <- lapply(list(x, y), function(data) {
    set.seed(6)
    korvane(data, nbCluster = 2, models = "Gaussian_Ck", strategy = quickStrategy())
  })
  # The clusters matched by their eruption means (the starts may number
  # them apart).
  a <- coef(fits[[1L]])$Gaussian_Ck
  b <- coef(fits[[2L]])$Gaussian_Ck
  oa <- order(a$mean[, 1L])
  ob <- order(b$mean[, 1L])
  expect_equal(match(fits[[1L]]@classification, oa), match(fits[[2L]]@classification, ob))
  for (r in 1:2) {
    expect_equal(unname(b$cov[[ob[r]]]), unname(a$cov[[oa[r]]] * outer(c(1e4, 1e-3), c(1e4, 1e-3))),
                 tolerance = 1e-6)
  }
})

test_that("without prior EM reaches mclust's maximum on iris, faithful and a simulation", {
  skip_if_not_installed("mclust")
  # Mclust() looks mclustBIC() up where it is called from: attached here.
  if (!"package:mclust" %in% search()) {
    suppressPackageStartupMessages(attachNamespace("mclust"))
    on.exit(detach("package:mclust"), add = TRUE)
  }
  set.seed(35)
  normals <- function(n, mu, S) sweep(matrix(rnorm(n * 3), n) %*% chol(S), 2L, mu, "+")
  sim <- rbind(normals(150, c(0, 0, 0), matrix(c(1, 0.8, 0.2, 0.8, 1, 0.1, 0.2, 0.1, 1), 3)),
               normals(100, c(2, -1, 1), diag(3) * 0.5))
  cases <- list(list(iris[, 1:4], 3), list(faithful, 2), list(sim, 2))
  for (case in cases) {
    for (model in c("Gaussian_Ck", "Gaussian_C")) {
      set.seed(7)
      fit <- korvane(case[[1L]], nbCluster = case[[2L]], models = model,
                     strategy = korvaneStrategy(prior = "none"))
      peer <- mclust::Mclust(as.matrix(case[[1L]]), G = case[[2L]], verbose = FALSE,
                             modelNames = if (model == "Gaussian_Ck") "VVV" else "EEE")
      expect_gte(as.numeric(logLik(fit)), peer$loglik - 1e-6)
      expect_equal(fit@results@nbFreeParameter, peer$df)
    }
  }
})

test_that("the threads do not change a bit of the fit", {
  set.seed(8)
  n <- 5000
  x <- matrix(rnorm(3 * n), n) %*% matrix(c(1, 0.5, 0, 0, 1, 0.3, 0, 0, 1), 3)
  x[1:n %% 3 == 0, ] <- x[1:n %% 3 == 0, ] + 3
  x[sample(length(x), 40)] <- NA
  fits <- lapply(c(1L, 3L), function(threads) {
    set.seed(9)
    korvane(x, nbCluster = 2, models = "Gaussian_Ck", strategy = quickStrategy(), threads = threads)
  })
  expect_identical(logLik(fits[[1L]]), logLik(fits[[2L]]))
  expect_identical(coef(fits[[1L]]), coef(fits[[2L]]))
  expect_identical(fits[[1L]]@results@imputed, fits[[2L]]@results@imputed)
})

test_that("what a full covariance cannot take is refused by column", {
  x <- as.matrix(iris[, 1:4])
  collinear <- cbind(x[, 1:2], both = x[, 1] + 2 * x[, 2])
  lower <- matrix(NA_real_, nrow(x), 4, dimnames = list(NULL, colnames(x)))
  lower[10, 2] <- 3
  censored <- x
  censored[10, 2] <- NA
  cases <- list(
    list(quote(korvane(collinear, 2, models = "Gaussian_C")),
         "column 'both' of 'data' is \\(nearly\\) a linear function of 'Sepal.Length', 'Sepal.Width'"),
    list(quote(korvane(censored, 2, models = "Gaussian_Ck", lower = lower)),
         "column 'Sepal.Width' of 'data' has interval cells, which the model Gaussian_Ck \\(a full covariance\\)")
  )
  for (case in cases) expect_error(eval(case[[1L]]), case[[2L]])
})

test_that("a list of candidate models: the criterion chooses over every (model, K)", {
  x <- data.frame(iris[, 1:4], shade = factor(rep(c("a", "b"), 75)))
  set.seed(10)
  fit <- korvane(x, nbCluster = 1:3, models = list("Gaussian_sjk", "Gaussian_Ck"),
                 strategy = quickStrategy())
  f <- fit$families
  expect_identical(f$model, rep(c("Gaussian_sjk", "Gaussian_Ck"), each = 3L))
  expect_identical(f$K, rep(1:3, 2L))
  best <- which.min(f$ICL)
  expect_identical(which(f$chosen), best)
  expect_identical(fit@nbCluster, f$K[best])
  expect_identical(unname(fit@models), c(rep(f$model[best], 4L), "Categorical_pjk"))
  # The winner is the fit of its family alone, with the same master seed.
  alone <- korvane(x, nbCluster = 1:3, models = c(Sepal.Length = f$model[best],
                                                 Sepal.Width = f$model[best],
                                                 Petal.Length = f$model[best],
                                                 Petal.Width = f$model[best]),
                   strategy = quickStrategy(seed = fit@seed))
  expect_identical(logLik(alone), logLik(fit))
  expect_identical(alone@criteria, fit@criteria)
  expect_output(print(fit), "model chosen by ICL among Gaussian_sjk, Gaussian_Ck: ")
})

test_that("a candidate that cannot be fitted is a row of its own; all failing is an error", {
  x <- as.matrix(iris[, 1:3])
  x <- cbind(x, both = x[, 1] + x[, 2])
  set.seed(11)
  fit <- korvane(x, nbCluster = 2, models = list("Gaussian_Ck", "Gaussian_sjk"),
                 strategy = quickStrategy())
  expect_identical(fit$families$model, c("Gaussian_Ck", "Gaussian_sjk"))
  expect_match(fit$families$status[1L], "column 'both' of 'data' is \\(nearly\\) a linear function")
  expect_identical(fit$families$chosen, c(FALSE, TRUE))
  expect_error(korvane(x, 2, models = list("Gaussian_Ck", "Gaussian_C")),
               "column 'both' of 'data' is \\(nearly\\) a linear function")
  expect_error(korvane(x, 2, models = list("Gaussian_Ck", 3)), "candidate 2 of 'models' must be model names")
  expect_error(korvane(x, 2, models = list("Gaussian_sjk", "gaussian_SJK")),
               "'models' gives the candidate Gaussian_sjk twice")
  expect_error(korvane(x, 2, models = list("Gaussian_sjk"), select = TRUE),
               "'models' as a list of candidates cannot be combined with select = TRUE")
})

test_that("every plot view draws a full-covariance fit, with its pairs' own covariances", {
  set.seed(12)
  fit <- korvane(iris[, 1:4], nbCluster = 2, models = "Gaussian_C", strategy = quickStrategy())
  pdf(NULL)
  on.exit(grDevices::dev.off(), add = TRUE)
  for (what in c("criteria", "classification", "uncertainty", "density")) {
    expect_silent(plot(fit, what = what))
  }
  results <- fit@results
  S <- coef(fit)$Gaussian_C$cov[[2L]]
  expect_equal(unname(RKorvane:::pairCovariance(fit, results, "Petal.Width", "Sepal.Length", 2L)),
               unname(S[c(4, 1), c(4, 1)]))
})
