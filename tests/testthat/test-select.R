# korvane(select = TRUE): which columns depend on the cluster.

# 3 clusters in 4 informative columns (two Gaussian, one Poisson, one
# categorical) and 6 noise columns of the three kinds, each from one law.
selectionData <- function(seed, n = 600) {
  set.seed(seed)
  z <- sample.int(3, n, replace = TRUE)
  data <- data.frame(
    g1 = stats::rnorm(n, c(0, 2, 4)[z]), g2 = stats::rnorm(n, c(0, -2, 2)[z]),
    p1 = stats::rpois(n, c(2, 6, 12)[z]),
    c1 = factor(c("a", "b", "c")[ifelse(stats::runif(n) < 0.7, z, sample.int(3, n, TRUE))]),
    n1 = stats::rnorm(n, 5, 2), n2 = stats::rnorm(n), n3 = stats::rpois(n, 4L),
    n4 = stats::rpois(n, 1L), n5 = factor(sample(c("u", "v"), n, TRUE)),
    n6 = factor(sample(c("x", "y", "w"), n, TRUE, prob = c(0.5, 0.3, 0.2))))
  models <- c(p1 = "Poisson_ljk", n3 = "Poisson_ljk", n4 = "Poisson_ljk")
  list(data = data, z = z, models = models,
       relevant = stats::setNames(rep(c(TRUE, FALSE), c(4L, 6L)), names(data)))
}

# The log-likelihood of the whole model from coef() and the data, with R's
# own densities: the relevant columns by cluster, the irrelevant ones under
# their one law; missing cells add nothing.
selectionLogLik <- function(fit, data) {
  cf <- coef(fit)
  K <- length(cf$proportions)
  terms <- matrix(log(cf$proportions), nrow(data), K, byrow = TRUE)
  add <- function(sets, k, r = k) {
    for (j in colnames(sets$Gaussian_sjk$mean)) {
      terms[, k] <<- terms[, k] + ifelse(is.na(data[[j]]), 0, stats::dnorm(
        data[[j]], sets$Gaussian_sjk$mean[r, j], sets$Gaussian_sjk$sigma[r, j], log = TRUE))
    }
    for (j in colnames(sets$Poisson_ljk$lambda)) {
      terms[, k] <<- terms[, k] + ifelse(is.na(data[[j]]), 0,
                                         stats::dpois(data[[j]], sets$Poisson_ljk$lambda[r, j],
                                                      log = TRUE))
    }
    for (j in names(sets$Categorical_pjk$proba)) {
      p <- sets$Categorical_pjk$proba[[j]][r, ]
      terms[, k] <<- terms[, k] + ifelse(is.na(data[[j]]), 0, log(p[as.character(data[[j]])]))
    }
  }
  for (k in seq_len(K)) {
    add(cf, k)
    add(cf$irrelevant, k, 1L)
  }
  top <- apply(terms, 1L, max)
  sum(top + log(rowSums(exp(terms - top))))
}

test_that("the informative columns are found, with K, and the noise columns are not", {
  d <- selectionData(1)
  fit <- korvane(d$data, 1:4, models = d$models, select = TRUE, strategy = korvaneStrategy(seed = 3L))
  expect_identical(fit@nbCluster, 3L)
  selection <- fit@selection[["3"]]
  expect_identical(selection$relevant, d$relevant)
  expect_true(all(selection$discrimination[d$relevant] > 0))
  expect_true(all(selection$discrimination[!d$relevant] <= 0))
  expect_gt(adjustedRand(fit@classification, d$z), 0.8)
  expect_identical(fit@criteria$nbRelevant[1:3], c(0L, 4L, 4L))
  # K = 1 is the one-law fit of every column: no column is relevant there.
  expect_false(any(fit@selection[["1"]]$relevant))
  # The report: summary() and coef() split the columns by their role.
  s <- summary(fit)
  expect_identical(s$selection$column[s$selection$relevant], names(which(d$relevant))[
    order(-selection$discrimination[d$relevant])])
  cf <- coef(fit)
  expect_identical(colnames(cf$Gaussian_sjk$mean), c("g1", "g2"))
  expect_identical(colnames(cf$irrelevant$Gaussian_sjk$mean), c("n1", "n2"))
  expect_identical(rownames(cf$irrelevant$Poisson_ljk$lambda), "all clusters")
  expect_identical(names(cf$irrelevant$Categorical_pjk$proba), c("n5", "n6"))
  expect_identical(names(cf$discrimination), names(sort(selection$discrimination, decreasing = TRUE)))
  # A noise column's one law is its estimate under one cluster (the weak
  # prior centred on the column's own law moves it a little).
  expect_equal(unname(cf$irrelevant$Poisson_ljk$lambda[1, "n3"]), mean(d$data$n3), tolerance = 1e-3)
  expect_equal(unname(cf$irrelevant$Gaussian_sjk$sigma[1, "n1"]),
               sqrt(mean((d$data$n1 - mean(d$data$n1))^2)), tolerance = 1e-2)
  output <- capture.output(print(s))
  expect_true(any(grepl("Variable selection: 4 of 10 columns relevant", output)))
  expect_true(any(grepl("Irrelevant columns, one law", output)))
  expect_true(any(grepl("relevant columns (4 of 10): g1, g2, p1, c1", capture.output(fit),
                        fixed = TRUE)))
  pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_identical(plot(fit, what = "discrimination"), fit)
})

test_that("the reported log-likelihood is that of coef() on the data, missing cells left out", {
  d <- selectionData(2, n = 400)
  d$data$g1[c(3, 50)] <- NA
  d$data$n1[7] <- NA
  d$data$n5[9] <- NA
  # Rows without any relevant cell: their posterior is the proportions.
  d$data[c(20, 21), c("g1", "g2", "p1", "c1")] <- NA
  fit <- korvane(d$data, 2:3, models = d$models, select = TRUE, strategy = korvaneStrategy(seed = 5L))
  expected <- selectionLogLik(fit, d$data)
  expect_lt(abs(as.numeric(logLik(fit)) - expected), 1e-8 * abs(expected))
  expect_equal(stats::BIC(fit), fit@criteria$BIC[fit@criteria$K == fit@nbCluster])
  # The whole model's parameters: the relevant fit's plus one law per
  # irrelevant column.
  selection <- fit@selection[[as.character(fit@nbCluster)]]
  nu <- c(n1 = 2, n2 = 2, n3 = 1, n4 = 1, n5 = 1, n6 = 2)
  inner <- korvane(d$data[-c(20, 21), selection$relevant], fit@nbCluster,
                   models = d$models[intersect(names(d$models), names(which(selection$relevant)))],
                   strategy = korvaneStrategy(seed = 5L))
  expect_identical(attr(logLik(fit), "df") - attr(logLik(inner), "df"),
                   as.integer(sum(nu[names(which(!selection$relevant))])))
  expect_equal(unname(fitted(fit)[20, ]), fit@results@proportions)
  # The imputed cells: every missing cell, the irrelevant ones from their law.
  expect_identical(nrow(fit@results@imputed), 12L)
  imputed <- fit@results@imputed
  expect_equal(imputed$value[imputed$row == 20L & imputed$position == 3L],
               sum(coef(fit)$proportions * coef(fit)$Poisson_ljk$lambda[, "p1"]))
  expect_equal(fit@results@imputed$value[fit@results@imputed$position == 5L],
               mean(d$data$n1, na.rm = TRUE), tolerance = 1e-6)
})

test_that("predict() uses the selected model: the irrelevant columns move no row", {
  d <- selectionData(3, n = 400)
  fit <- korvane(d$data, 3, models = d$models, select = TRUE, strategy = korvaneStrategy(seed = 7L))
  expect_equal(unname(predict(fit)$proba), unname(fitted(fit)), tolerance = 1e-10)
  new <- d$data[1:50, ]
  moved <- new
  moved$n1 <- moved$n1 + 100
  moved$n3 <- moved$n3 * 5L
  moved$n6 <- factor(rev(as.character(moved$n6)), levels = levels(d$data$n6))
  expect_equal(predict(fit, moved)$proba, predict(fit, new)$proba, tolerance = 1e-12)
  moved$g1 <- moved$g1 + 3
  expect_false(isTRUE(all.equal(predict(fit, moved)$proba, predict(fit, new)$proba)))
})

test_that("a selection does not depend on the threads or the processes", {
  d <- selectionData(4, n = 400)
  d$data$g2[c(4, 40)] <- NA
  fits <- lapply(list(c(1L, 1L), c(3L, 1L), c(1L, 2L)), function(tc) {
    korvane(d$data, 1:3, models = d$models, select = TRUE, threads = tc[1L], cores = tc[2L],
            strategy = korvaneStrategy(seed = 11L))
  })
  for (fit in fits[-1L]) {
    expect_identical(fit@results, fits[[1L]]@results)
    expect_identical(fit@selection, fits[[1L]]@selection)
    expect_identical(fit@criteria, fits[[1L]]@criteria)
  }
  set.seed(9)
  a <- korvane(d$data, 2:3, models = d$models, select = TRUE)
  set.seed(9)
  b <- korvane(d$data, 2:3, models = d$models, select = TRUE, threads = 2L)
  expect_identical(a@results, b@results)
})

test_that("interval cells count by their probability in a relevant and in an irrelevant column", {
  d <- selectionData(5, n = 400)
  x <- d$data[c("g1", "g2", "n1", "n2")]
  limit <- c(g1 = 0.5, n1 = 3)
  lower <- upper <- matrix(NA_real_, nrow(x), 2L, dimnames = list(NULL, names(limit)))
  for (j in names(limit)) {
    below <- x[[j]] < limit[[j]]
    x[[j]][below] <- NA
    upper[below, j] <- limit[[j]]
  }
  fit <- korvane(x, 2:3, select = TRUE, lower = lower, upper = upper,
                 strategy = korvaneStrategy(seed = 13L))
  selection <- fit@selection[[as.character(fit@nbCluster)]]
  expect_identical(unname(selection$relevant), c(TRUE, TRUE, FALSE, FALSE))
  cf <- coef(fit)
  K <- fit@nbCluster
  terms <- matrix(log(cf$proportions), nrow(x), K, byrow = TRUE)
  for (k in seq_len(K)) {
    for (j in names(x)) {
      p <- if (selection$relevant[[j]]) cf$Gaussian_sjk else cf$irrelevant$Gaussian_sjk
      r <- if (selection$relevant[[j]]) k else 1L
      interval <- j %in% names(limit) & is.na(x[[j]])
      bound <- if (j %in% names(limit)) upper[, j] else NA
      terms[, k] <- terms[, k] + ifelse(interval, stats::pnorm(bound, p$mean[r, j], p$sigma[r, j],
                                                               log.p = TRUE),
                                        stats::dnorm(x[[j]], p$mean[r, j], p$sigma[r, j], log = TRUE))
    }
  }
  top <- apply(terms, 1L, max)
  expected <- sum(top + log(rowSums(exp(terms - top))))
  expect_lt(abs(as.numeric(logLik(fit)) - expected), 1e-8 * abs(expected))
  # The censored noise column's law is the censored maximum likelihood
  # estimate, not that of its observed cells.
  expect_gt(abs(cf$irrelevant$Gaussian_sjk$mean[1, "n1"] - mean(x$n1, na.rm = TRUE)), 0.3)
})

test_that("Gamma columns are selected and censored counts of a noise column count by their probability", {
  set.seed(8)
  n <- 500
  z <- sample.int(2, n, replace = TRUE)
  x <- data.frame(a = stats::rgamma(n, c(2, 12)[z], scale = c(1, 0.5)[z]),
                  b = stats::rgamma(n, c(9, 3)[z], scale = 1), c = stats::rgamma(n, 4, scale = 2),
                  d = stats::rpois(n, 3L))
  models <- c(a = "Gamma_ajk_bjk", b = "Gamma_ajk_bjk", c = "Gamma_ajk_bjk", d = "Poisson_ljk")
  # "6 or more" counts of the noise column d.
  lower <- upper <- matrix(NA_real_, n, 1L, dimnames = list(NULL, "d"))
  high <- x$d >= 6
  x$d[high] <- NA
  lower[high, "d"] <- 6
  upper[high, "d"] <- Inf
  fit <- korvane(x, 1:3, models = models, select = TRUE, lower = lower, upper = upper,
                 strategy = korvaneStrategy(seed = 17L))
  expect_identical(fit@nbCluster, 2L)
  expect_identical(fit@selection[["2"]]$relevant, c(a = TRUE, b = TRUE, c = FALSE, d = FALSE))
  expect_gt(adjustedRand(fit@classification, z), 0.8)
  cf <- coef(fit)
  terms <- matrix(log(cf$proportions), n, 2L, byrow = TRUE)
  for (k in 1:2) {
    for (j in c("a", "b")) {
      terms[, k] <- terms[, k] + stats::dgamma(x[[j]], shape = cf$Gamma_ajk_bjk$shape[k, j],
                                               scale = cf$Gamma_ajk_bjk$scale[k, j], log = TRUE)
    }
    terms[, k] <- terms[, k] + stats::dgamma(x$c, shape = cf$irrelevant$Gamma_ajk_bjk$shape[1, "c"],
                                             scale = cf$irrelevant$Gamma_ajk_bjk$scale[1, "c"],
                                             log = TRUE)
    lambda <- cf$irrelevant$Poisson_ljk$lambda[1, "d"]
    terms[, k] <- terms[, k] + ifelse(high, stats::ppois(5, lambda, lower.tail = FALSE, log.p = TRUE),
                                      stats::dpois(x$d, lambda, log = TRUE))
  }
  top <- apply(terms, 1L, max)
  expected <- sum(top + log(rowSums(exp(terms - top))))
  expect_lt(abs(as.numeric(logLik(fit)) - expected), 1e-8 * abs(expected))
})

test_that("what select = TRUE refuses is named", {
  d <- selectionData(6, n = 200)
  expect_error(korvane(d$data, 2, select = NA), "'select' must be TRUE or FALSE")
  expect_error(korvane(d$data[c("g1", "g2")], 2, models = "Gaussian_s", select = TRUE),
               "column 'g1' has the model Gaussian_s")
  holes <- d$data[c("g1", "g2")]
  holes$g1[3] <- NA
  expect_error(korvane(holes, 2, select = TRUE, strategy = quickStrategy(missing = "sample")),
               "missing = \"marginal\"")
  plain <- korvane(d$data[c("g1", "g2")], 2, strategy = quickStrategy(seed = 1L))
  expect_identical(length(plain@selection), 0L)
})

test_that("a column korvane() leaves out (it names the rows) is out of the search, said once", {
  d <- selectionData(7, n = 300)
  data <- cbind(id = factor(sprintf("row%03d", seq_len(300))), d$data)
  caught <- collectWarnings(korvane(data, 2:3, models = d$models, select = TRUE,
                                    strategy = korvaneStrategy(seed = 19L)))
  fit <- caught$value
  expect_length(grep("the rows rather than describe", caught$warnings), 1L)
  expect_identical(colnames(fit@data), names(d$data))
  expect_identical(fit@selection[[as.character(fit@nbCluster)]]$relevant, d$relevant)
})
