# Categorical (latent class) and count (Poisson) models beside the Gaussian
# and Gamma ones: korvane() on data frames as they come, the parameters the
# methods show, prediction with levels, missing levels, and recovery of
# simulated parameters.

everyKind <- function(n = 120, seed = 4) {
  set.seed(seed)
  group <- rep(1:2, length.out = n)
  data.frame(
    x = rnorm(n, c(-3, 3)[group]),
    size = rgamma(n, shape = 5, scale = c(1, 4)[group]),
    colour = factor(ifelse(runif(n) < 0.85, c("red", "blue")[group], "green")),
    smoker = runif(n) < c(0.1, 0.9)[group],
    town = ifelse(runif(n) < 0.8, c("Oslo", "Bergen")[group], "Tromso"),
    visits = rpois(n, c(1, 8)[group]),
    year = sample(1990:2020, n, replace = TRUE),
    stringsAsFactors = FALSE)
}

test_that("korvane() takes a data frame of every column kind as it comes", {
  frame <- everyKind()
  set.seed(1)
  fit <- korvane(frame, nbCluster = 1:3, strategy = quickStrategy(),
                 models = c(size = "Gamma_ajk_bjk", visits = "Poisson_ljk"))
  # Each column the model of its class: an integer column stays Gaussian
  # unless named a count.
  expect_identical(fit@models, c(x = "Gaussian_sjk", size = "Gamma_ajk_bjk",
                                 colour = "Categorical_pjk", smoker = "Categorical_pjk",
                                 town = "Categorical_pjk", visits = "Poisson_ljk",
                                 year = "Gaussian_sjk"))
  # Character and logical columns read as factors, levels sorted as R sorts them.
  expect_identical(fit@levels, list(colour = c("blue", "green", "red"),
                                    smoker = c("FALSE", "TRUE"),
                                    town = c("Bergen", "Oslo", "Tromso")))
  expect_identical(fit@nbCluster, 2L)
  expect_gt(adjustedRand(fit@classification, rep(1:2, length.out = 120)), 0.95)
  expect_match(utils::capture.output(fit)[1],
               "Categorical_pjk: colour, smoker, town; Poisson_ljk: visits", fixed = TRUE)
  printed <- utils::capture.output(summary(fit))
  expect_true(any(grepl("proba of town", printed, fixed = TRUE)))

  parameters <- coef(fit)
  town <- parameters$Categorical_pjk$proba$town
  expect_identical(dimnames(town), list(c("cluster 1", "cluster 2"), c("Bergen", "Oslo", "Tromso")))
  expect_equal(unname(rowSums(town)), c(1, 1), tolerance = 1e-14)
  expect_identical(colnames(parameters$Poisson_ljk$lambda), "visits")
  # 2 free proportions - 1, Gaussian 2 x 2 x 2, Gamma 2 x 2, levels 2 x (2 + 1 + 2), counts 2.
  expect_identical(fit@criteria$nbFreeParameter[2], 1L + 8L + 4L + 10L + 2L)

  # predict() with the training levels; a row the clusters allow is classified.
  again <- predict(fit, frame[1:10, ])
  expect_identical(again$classification, fit@classification[1:10])
  expect_error(predict(fit, transform(frame[1:3, ], town = c("Oslo", "Paris", "Oslo"))),
               "column 'town' of 'newdata' has the level 'Paris' (row 2), which the data clustered do not have",
               fixed = TRUE)
})

test_that("a row of probability 0 in every cluster has NA probabilities and a warning", {
  # Level a only in cluster 1, level b only in cluster 2 for both variables:
  # the row (a, b) has no cluster (maximum likelihood: the default prior
  # keeps every level in every cluster).
  frame <- data.frame(u = factor(rep(c("a", "b"), each = 30)),
                      v = factor(rep(c("a", "b"), each = 30)),
                      x = c(rnorm(30, -5), rnorm(30, 5)))
  set.seed(2)
  fit <- korvane(frame, nbCluster = 2, strategy = quickStrategy(prior = "none"))
  new <- data.frame(u = c("a", "a"), v = c("b", "a"), x = c(0, -5))
  result <- collectWarnings(predict(fit, new))
  expect_match(result$warnings, "posterior probabilities of 1 row(s) (1) cannot be computed", fixed = TRUE)
  expect_true(all(is.na(result$value$proba[1, ])))
  expect_identical(is.na(result$value$classification), c(TRUE, FALSE))
})

test_that("model choices and data that the models cannot take are refused by column", {
  frame <- everyKind(30)
  cases <- list(
    list(quote(korvane(frame, models = c(colour = "Gaussian_sjk"))),
         "column 'colour' of 'data' is categorical (a factor, logical or character column) and takes the model \"Categorical_pjk\", not \"Gaussian_sjk\""),
    list(quote(korvane(frame, models = c(x = "Categorical_pjk"))),
         "column 'x' of 'data' is numeric; the model \"Categorical_pjk\" needs a factor"),
    list(quote(korvane(frame, models = c(x = "Poisson_ljk"))),
         "column 'x' of 'data' has the value"),
    list(quote(korvane(transform(frame, visits = -visits), models = c(visits = "Poisson_ljk"))),
         "the model Poisson_ljk needs counts (whole numbers >= 0)"),
    list(quote(korvane(transform(frame, visits = 0L), models = c(visits = "Poisson_ljk"))),
         "column 'visits' of 'data' has a single distinct value (0)"),
    list(quote(korvane(transform(frame, town = replace(town, 3, NA)),
                       strategy = korvaneStrategy(missing = "error"))),
         "column 'town' of 'data' has NA in row 3")
  )
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
  # The routine refuses the same data when it comes through the low-level interface.
  count <- korvaneVariable(c(1, 2.5, 3), id = "n", model = "Poisson_ljk")
  expect_error(utils::capture.output(korvaneCluster(list(count), 1L)),
               "the model Poisson_ljk needs counts", fixed = TRUE)
  zeros <- korvaneVariable(c(0, 0, 0), id = "n", model = "Poisson_ljk")
  expect_error(utils::capture.output(korvaneCluster(list(zeros), 1L)),
               "every value is 0; the model Poisson_ljk cannot be fitted", fixed = TRUE)
  expect_error(korvaneVariable(c(1L, 0L, 2L), id = "c", model = "Categorical_pjk",
                               type = "categorical", levels = c("a", "b")),
               "level codes 1, 2", fixed = TRUE)
  expect_error(korvaneVariable(c(1L, 3L, 2L), id = "c", model = "Categorical_pjk",
                               type = "categorical", levels = c("a", "b")),
               "'levels' must name the 3 levels", fixed = TRUE)
})

test_that("korvaneCluster() runs categorical variables as level codes with their levels", {
  sim <- simulateLatentClass(sizes = c(100, 100), nbLevels = c(3, 3, 4), top = 0.8)
  variables <- lapply(sim$frame, korvaneVariable, id = "lc", model = "Categorical_pjk")
  expect_identical(variables[[3]]@type, "categorical")
  expect_identical(variables[[3]]@augData$levels, c("a", "b", "c", "d"))
  set.seed(3)
  out <- utils::capture.output(fit <- korvaneCluster(variables, 2L,
                                                     korvaneStrategy(nbEMIter = 100L)))
  expect_true(any(grepl("proba_[3] = ", out, fixed = TRUE)))
  set <- fit@results@parameters$lc
  expect_identical(dim(set$proba), c(2L, 10L))
  expect_identical(set$nbLevels[1, ], c(3, 3, 4))
  expect_gt(adjustedRand(fit@results@partition, sim$truth), 0.7)
})

test_that("missing levels and counts are left out by default, drawn by the strategy, refused under \"error\"", {
  frame <- everyKind(100, seed = 5)
  frame$colour[c(3, 40)] <- NA
  frame$visits[7] <- NA
  models <- c(visits = "Poisson_ljk")
  expect_error(korvane(frame, nbCluster = 2, models = models, strategy = quickStrategy(missing = "error")),
               "column 'colour' of 'data' has NA in row 3", fixed = TRUE)
  set.seed(6)
  marginal <- korvane(frame, nbCluster = 2, models = models, strategy = quickStrategy())
  expect_identical(marginal@results@status, "ok")
  expect_identical(unname(is.na(marginal@data)), unname(is.na(as.matrix(frame))))
  expect_true(all(marginal@results@imputed$value[marginal@results@imputed$row != 7] %in% c(1, 2, 3)))
  set.seed(6)
  fit <- korvane(frame, nbCluster = 2, models = models,
                 strategy = quickStrategy(missing = "sample"))
  imputed <- fit@results@imputed
  expect_identical(nrow(imputed), 3L)
  # A drawn level is a level code, a drawn count a count.
  expect_true(all(imputed$value %in% c(1, 2, 3) | imputed$row == 7))
  expect_true(all(imputed$value == round(imputed$value) & imputed$value >= 0))
})

test_that("the EM of a latent class fit ends where a plain EM ends", {
  sim <- simulateLatentClass()
  set.seed(12)
  fit <- korvane(sim$frame, nbCluster = 3, strategy = korvaneStrategy(nbEMIter = 1000L, prior = "none"))
  # From the package's posterior probabilities a plain EM climbs no further:
  # the same maximum, 1e-8 relative.
  lnL <- emLatentClass(fit@data, fit@results@proba)
  expect_equal(fit@results@lnlikelihood, lnL, tolerance = 1e-8)
})

test_that("latent class parameters are recovered within 4 standard errors", {
  sim <- simulateLatentClass()
  set.seed(13)
  fit <- korvane(sim$frame, nbCluster = 3, strategy = korvaneStrategy(nbEMIter = 200L))
  expect_gte(adjustedRand(fit@classification, sim$truth), 0.9)
  order <- matchClusters(fit@classification, sim$truth)
  expect_identical(sort(order), 1:3)
  sizes <- tabulate(sim$truth)
  estimated <- coef(fit)$Categorical_pjk$proba
  for (j in seq_along(estimated)) {
    truth <- sim$proba[[j]][order, , drop = FALSE]
    se <- sqrt(truth * (1 - truth) / sizes[order])
    expect_true(all(abs(unname(estimated[[j]]) - truth) <= 4 * se), info = names(estimated)[j])
  }
})

test_that("Poisson rates are recovered within 4 standard errors", {
  set.seed(14)
  sizes <- c(300, 300, 400)
  truth <- rep(1:3, sizes)
  rates <- rbind(c(1, 12, 4), c(6, 2, 15), c(15, 6, 0.5))
  frame <- as.data.frame(sapply(1:3, function(j) rpois(length(truth), rates[truth, j])))
  # A cluster whose rate is 0 for a variable can take no row with a count
  # there, and a single run may stay in such a local maximum: three runs.
  fit <- korvane(frame, nbCluster = 3, models = "Poisson_ljk",
                 strategy = korvaneStrategy(nbEMIter = 200L), nbRun = 3L)
  expect_gte(adjustedRand(fit@classification, truth), 0.9)
  order <- matchClusters(fit@classification, truth)
  lambda <- coef(fit)$Poisson_ljk$lambda
  se <- sqrt(rates[order, ] / sizes[order])
  expect_true(all(abs(unname(lambda) - rates[order, ]) <= 4 * se))
})

test_that("every kind of column together separates clusters better than any kind alone", {
  set.seed(15)
  n <- 600
  truth <- rep(1:3, each = n / 3)
  level <- function() {
    prob <- list(c(.6, .2, .2), c(.2, .6, .2), c(.2, .2, .6))
    factor(vapply(truth, function(k) sample(c("a", "b", "c"), 1, prob = prob[[k]]), character(1)))
  }
  frame <- data.frame(g = rnorm(n, c(0, 1.2, 2.4)[truth]),
                      y = rgamma(n, shape = 4, scale = c(1, 1.5, 2.2)[truth]),
                      c1 = level(), c2 = level(), c3 = level(),
                      n1 = rpois(n, c(2, 4, 7)[truth]))
  models <- c(y = "Gamma_ajk_bjk", n1 = "Poisson_ljk")
  kinds <- list(Gaussian = "g", Gamma = "y", categorical = c("c1", "c2", "c3"), count = "n1",
                all = names(frame))
  ari <- vapply(kinds, function(columns) {
    named <- models[names(models) %in% columns]
    set.seed(16)
    # One weak column alone can leave a cluster empty in every run: it then
    # separates nothing (ARI 0).
    fit <- tryCatch(suppressWarnings(
      korvane(frame[, columns, drop = FALSE], nbCluster = 3, models = if (length(named) > 0L) named,
              strategy = korvaneStrategy(nbEMIter = 200L), nbRun = 3L)),
      error = function(e) NULL)
    if (is.null(fit)) 0 else adjustedRand(fit@classification, truth)
  }, numeric(1))
  expect_gt(ari[["all"]], max(ari[names(ari) != "all"]))
})

test_that("the level bar charts and the count density draw, and the pairs plot leaves levels out", {
  frame <- everyKind(80, seed = 17)
  set.seed(17)
  fit <- korvane(frame, nbCluster = 2, models = c(visits = "Poisson_ljk"), strategy = quickStrategy())
  set.seed(18)
  visits <- korvane(frame[, "visits", drop = FALSE], nbCluster = 2, models = "Poisson_ljk",
                    strategy = quickStrategy())
  seen <- new.env()
  trace(graphics::pairs, bquote(assign("main", list(...)$main, envir = .(seen))), print = FALSE)
  on.exit(untrace(graphics::pairs))
  for (case in list(list(fit, "levels"), list(fit, "classification"), list(visits, "density"))) {
    file <- tempfile(fileext = ".png")
    grDevices::png(file)
    expect_no_warning(plot(case[[1]], what = case[[2]]))
    grDevices::dev.off()
    expect_gt(file.size(file), 1000)
    unlink(file)
  }
  expect_match(seen$main, "categorical columns left out: colour, smoker, town", fixed = TRUE)
  grDevices::pdf(NULL)
  expect_error(plot(visits, what = "levels"), "the data have none", fixed = TRUE)
  grDevices::dev.off()
})

test_that("a start from a subsample keeps the levels and counts the subsample did not see", {
  # 5000 rows: the start is estimated on a subsample of 2000 rows and
  # imported into the model of every row; the subsample may miss the last
  # level ("e", 2 rows) and the two counts of `rare`.
  set.seed(19)
  n <- 5000
  group <- rep(1:2, each = n / 2)
  frame <- data.frame(
    x = rnorm(n, c(-2, 2)[group]),
    f = factor(c(ifelse(runif(n - 2) < 0.8, c("a", "b")[group[-(1:2)]], "c"), "e", "e")),
    rare = c(3L, 5L, integer(n - 2)))
  fit <- korvane(frame, nbCluster = 2, models = c(rare = "Poisson_ljk"))
  expect_identical(fit@results@status, "ok")
  expect_true(all(is.finite(fit@results@proba)))
  e <- coef(fit)$Categorical_pjk$proba$f[, "e"]
  expect_gt(max(e), 0)
  expect_gt(adjustedRand(fit@classification, group), 0.8)
})
