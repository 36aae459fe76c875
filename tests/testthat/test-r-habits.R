# What R users expect of a fit: choices matched as match.arg() matches them,
# predict(type =), `$`, tidy results with the data's names, a fit that
# prints after readRDS() in a fresh session, named imputations, a quiet
# korvaneCluster(), time limits that end the call, and the plots.

set.seed(21)
habitsFit <- korvane(iris, nbCluster = 2:3, strategy = quickStrategy())
set.seed(22)
cars <- korvane(mtcars[, c("mpg", "disp", "hp", "wt", "qsec")], nbCluster = 2,
                strategy = quickStrategy())

test_that("choices: unique prefixes and any case; other values refused with the choices", {
  matchChoice <- RKorvane:::matchChoice
  choices <- c("criteria", "classification", "uncertainty")
  cases <- list(list("class", "classification"), list("CRIT", "criteria"), list("u", "uncertainty"),
                list("Classification", "classification"), list(choices, "criteria"))
  for (case in cases) expect_identical(matchChoice(case[[1]], choices, "what"), case[[2]])
  expect_identical(matchChoice("bic", c("ICL", "BIC"), "criterion"), "BIC")
  # An exact match wins over the longer choices it begins.
  expect_identical(matchChoice("ab", c("abc", "ab"), "x"), "ab")
  expect_error(matchChoice("c", choices, "what"),
               "\"c\" could be any of \"criteria\", \"classification\"", fixed = TRUE)
  for (bad in list("z", "", NA_character_, 1, c("criteria", "uncertainty"))) {
    expect_error(matchChoice(bad, choices, "what"), "'what' must be one of \"criteria\"",
                 fixed = TRUE)
  }
  expect_identical(korvaneStrategy(initMethod = "randomclass")@initMethod, "randomClassInit")
  expect_error(korvaneStrategy(initMethod = "random"), "could be any of")
  set.seed(1)
  expect_identical(korvane(faithful, 2, criterion = "bic", strategy = quickStrategy())@criterion,
                   "BIC")
})

test_that("predict(type =) gives the list, the classes or the probabilities, with the row names", {
  rows <- iris[c(1, 51, 101), ]
  all <- predict(habitsFit, rows)
  expect_identical(predict(habitsFit, rows, type = "class"), all$classification)
  expect_identical(predict(habitsFit, rows, type = "prob"), all$proba)
  expect_identical(names(all$classification), c("1", "51", "101"))
  expect_identical(dimnames(all$proba),
                   list(c("1", "51", "101"), paste("cluster", seq_len(habitsFit@nbCluster))))
  expect_error(predict(habitsFit, rows, type = "response"),
               "'type' must be one of \"list\", \"class\", \"proba\", not \"response\"", fixed = TRUE)
  # Automatic row names name nothing.
  expect_null(rownames(predict(habitsFit, iris[, 1:5], type = "proba")))
  expect_null(rownames(fitted(habitsFit)))
  # Names of the user's rows are kept on everything per row.
  expect_identical(rownames(fitted(cars)), rownames(mtcars))
  expect_identical(rownames(predict(cars, type = "proba")), rownames(mtcars))
  expect_identical(rownames(augment(cars)), rownames(mtcars))
  expect_identical(rownames(as.data.frame(cars)), rownames(mtcars))
  expect_identical(names(cars$classification), rownames(mtcars))
})

test_that("$ gives what mclust users reach for, and refuses other names by listing them", {
  expect_identical(habitsFit$classification, habitsFit@classification)
  expect_identical(habitsFit$z, fitted(habitsFit))
  expect_identical(habitsFit$proba, fitted(habitsFit))
  expect_identical(habitsFit$parameters, coef(habitsFit))
  expect_identical(habitsFit$loglik, as.numeric(logLik(habitsFit)))
  expect_identical(habitsFit$BIC, setNames(habitsFit@criteria$BIC, habitsFit@criteria$K))
  expect_identical(habitsFit$G, habitsFit@nbCluster)
  expect_equal(habitsFit$uncertainty, 1 - apply(fitted(habitsFit), 1, max))
  expect_identical(levels(habitsFit$data$Species), levels(iris$Species))
  expect_error(habitsFit$bic, "has no 'bic'; available with \\$: classification, z, proba")
  expect_true("loglik" %in% utils:::.DollarNames(habitsFit, "log"))
})

test_that("tidy, glance, augment and as.data.frame: one row per parameter, fit and row", {
  K <- habitsFit@nbCluster
  tidied <- tidy(habitsFit)
  # K proportions, K x 4 means and sigmas, K x 3 level probabilities.
  expect_identical(nrow(tidied), K + 2L * 4L * K + 3L * K)
  expect_named(tidied, c("cluster", "model", "variable", "parameter", "level", "estimate"))
  means <- tidied[tidied$parameter == "mean", ]
  expect_equal(means$estimate[means$variable == "Petal.Length"],
               unname(coef(habitsFit)$Gaussian_sjk$mean[, "Petal.Length"]))
  setosa <- tidied[tidied$level %in% "setosa", ]
  expect_equal(setosa$estimate, unname(coef(habitsFit)$Categorical_pjk$proba$Species[, "setosa"]))
  expect_equal(sum(tidied$estimate[tidied$parameter == "proportion"]), 1)
  expect_identical(tidy(habitsFit, nbCluster = 2)$cluster[1:2], 1:2)

  glanced <- glance(habitsFit)
  expect_identical(nrow(glanced), 1L)
  expect_equal(glanced$BIC, BIC(habitsFit))
  expect_identical(glanced$nobs, 150L)

  augmented <- augment(habitsFit)
  expect_identical(augmented$Species, iris$Species)
  expect_identical(as.integer(augmented$.cluster), habitsFit@classification)
  expect_identical(levels(augmented$.cluster), as.character(seq_len(K)))
  fresh <- augment(habitsFit, newdata = iris[c(1, 51), ])
  expect_identical(as.integer(fresh$.cluster), unname(predict(habitsFit, iris[c(1, 51), ], type = "class")))
  expect_error(augment(habitsFit, data = iris[1:10, ]), "'data' has 10 rows and the data clustered 150")

  frame <- as.data.frame(habitsFit)
  expect_named(frame, c("classification", "uncertainty", paste0("proba.", seq_len(K))))
  expect_equal(unname(as.matrix(frame[, -(1:2)])), unname(fitted(habitsFit)))
})

test_that("the methods work on fits of every model kind, with missing and interval cells", {
  set.seed(23)
  n <- 120L
  group <- rep(1:2, each = n / 2)
  data <- data.frame(real = rnorm(n, c(0, 4)[group]), positive = rgamma(n, c(2, 12)[group]),
                     count = rpois(n, c(1, 9)[group]),
                     level = factor(c("a", "b")[ifelse(runif(n) < 0.85, group, 3 - group)]),
                     row.names = sprintf("r%03d", seq_len(n)))
  data$count <- as.integer(data$count)
  data[c(3, 70), "real"] <- NA
  data[c(5, 80), "level"] <- NA
  upper <- matrix(NA_real_, n, 1, dimnames = list(NULL, "positive"))
  data[c(7, 90), "positive"] <- NA
  upper[c(7, 90), 1] <- 30
  lower <- replace(upper, !is.na(upper), 0)
  fit <- korvane(data, nbCluster = 1:2, strategy = quickStrategy(),
                 models = c(positive = "Gamma_ajk_bjk", count = "Poisson_ljk"),
                 lower = lower, upper = upper)
  expect_identical(rownames(fitted(fit)), rownames(data))
  imputed <- fit@results@imputed
  expect_setequal(imputed$column, c("real", "real", "level", "level", "positive", "positive"))
  levelRows <- imputed[imputed$column == "level", ]
  expect_identical(levelRows$level, levels(data$level)[levelRows$value])
  expect_true(all(is.na(imputed$level[imputed$column != "level"])))
  tidied <- tidy(fit)
  expect_setequal(unique(tidied$parameter),
                  c("proportion", "mean", "sigma", "shape", "scale", "lambda", "proba"))
  expect_identical(nrow(augment(fit)), n)
  views <- c("classification", "uncertainty", "density", "profile", "discrimination", "levels")
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  for (what in views) expect_no_warning(plot(fit, what))
  power <- RKorvane:::discriminativePower(fit, fit@results)
  expect_named(power, names(data))
  expect_true(all(power > 0))
})

test_that("the plots draw on a file device without warnings on iris, Cars93 and survey", {
  skip_if_not_installed("MASS")
  set.seed(24)
  carsData <- MASS::Cars93[, c("Price", "MPG.city", "Horsepower", "Type", "AirBags", "Origin",
                               "Passengers")]
  carsFit <- korvane(carsData, nbCluster = 1:3, strategy = quickStrategy(),
                     models = c(Price = "Gamma_ajk_bjk", Passengers = "Poisson_ljk"))
  set.seed(25)
  surveyFit <- korvane(MASS::survey, nbCluster = 2:3, strategy = quickStrategy())
  views <- c("criteria", "classification", "uncertainty", "density", "profile", "discrimination",
             "levels")
  for (fit in list(habitsFit, carsFit, surveyFit)) {
    for (what in views) {
      file <- tempfile(fileext = ".png")
      grDevices::png(file, width = 800, height = 700)
      expect_no_warning(plot(fit, what))
      grDevices::dev.off()
      expect_gt(file.size(file), 2000)
      unlink(file)
    }
  }
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_no_warning(plot(carsFit, "class", variables = c("Price", "Horsepower")))
  expect_error(plot(carsFit, "class", variables = 99), "'variables' must be column names or numbers 1 to 7")
  expect_error(plot(carsFit, "levels", variables = "Price"), "'variables' names none")
})

test_that("the discriminative power is near 0 for a column the clusters do not tell apart", {
  set.seed(26)
  n <- 400L
  data <- data.frame(apart = c(rnorm(n / 2), rnorm(n / 2, 6)), noise = rnorm(n))
  fit <- korvane(data, nbCluster = 2, strategy = quickStrategy())
  power <- RKorvane:::discriminativePower(fit, fit@results)
  # The noise column: a likelihood-ratio statistic of about 2 extra
  # parameters, far below the separated column's hundreds.
  expect_lt(power[["noise"]], 15)
  expect_gt(power[["apart"]], 300)
})

test_that("summary() prints the criteria to two decimals and marks the K chosen", {
  printed <- capture.output(print(summary(habitsFit)))
  chosen <- grep("<- chosen", printed, value = TRUE)
  expect_length(chosen, 1L)
  row <- habitsFit@criteria[habitsFit@criteria$K == habitsFit@nbCluster, ]
  expect_match(chosen, formatC(row$BIC, format = "f", digits = 2), fixed = TRUE)
  expect_match(chosen, formatC(row$ICL, format = "f", digits = 2), fixed = TRUE)
})

test_that("korvaneCluster() prints nothing unless verbose", {
  variables <- lapply(names(iris)[1:4], function(name) korvaneVariable(iris[[name]], id = "iris"))
  set.seed(3)
  expect_silent(quiet <- korvaneCluster(variables, 2L, quickStrategy()))
  set.seed(3)
  printed <- capture.output(loud <- korvaneCluster(variables, 2L, quickStrategy(), verbose = TRUE))
  expect_true(any(grepl("^Position of data in input", printed)))
  expect_identical(quiet@results@lnlikelihood, loud@results@lnlikelihood)
  expect_error(korvaneCluster(variables, 2L, verbose = NA), "'verbose' must be TRUE or FALSE")
})

test_that("a fit read with readRDS() in a fresh session prints as a fit, the package not attached", {
  skip_if_not_installed("callr")
  file <- tempfile(fileext = ".rds")
  on.exit(unlink(file))
  saveRDS(habitsFit, file)
  out <- callr::r(function(file) {
    fit <- readRDS(file)
    list(printed = utils::capture.output(methods::show(fit)), attached = search(),
         loaded = loadedNamespaces())
  }, args = list(file = file), libpath = .libPaths())
  expect_match(out$printed[1L], "^Korvane clustering of 150 rows and 5 columns")
  expect_lt(length(out$printed), 10L)
  expect_true("RKorvane" %in% out$loaded)
  expect_false("package:RKorvane" %in% out$attached)
})

test_that("a time limit ends the call with R's own error, not a failed K", {
  set.seed(27)
  n <- 30000L
  data <- data.frame(a = c(rnorm(n), rnorm(n, 3)), b = c(rnorm(n), rnorm(n, 3)),
                     c = rnorm(2 * n))
  on.exit(setTimeLimit())
  started <- proc.time()[["elapsed"]]
  error <- tryCatch({
    setTimeLimit(elapsed = 0.5, transient = TRUE)
    korvane(data, nbCluster = 1:8)
    NULL
  }, error = identity)
  setTimeLimit()
  expect_s3_class(error, "error")
  expect_match(conditionMessage(error), "time limit")
  expect_lt(proc.time()[["elapsed"]] - started, 10)
})

test_that("every class prints itself in a few lines", {
  variables <- lapply(names(faithful), function(name) korvaneVariable(faithful[[name]], id = "f"))
  set.seed(5)
  model <- korvaneCluster(variables, 2L, quickStrategy())
  for (object in list(variables[[1]], korvaneStrategy(), model@strategy, model, model@results,
                      habitsFit)) {
    printed <- capture.output(methods::show(object))
    expect_gt(length(printed), 0L)
    expect_lt(length(printed), 25L)
  }
  expect_match(capture.output(methods::show(korvaneStrategy())), "missing values left out")
})
