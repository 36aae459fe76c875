# korvane(): clustering a data frame over a range of K, the criteria and the
# choice of K, seeds and parallel runs, the checks of its arguments, and the
# methods on its result (predict, logLik, summary, plot).

# SEM runs with many clusters may empty one; such runs end in one warning.
set.seed(13)
irisRun <- collectWarnings(korvane(iris[, 1:4], nbCluster = 1:5, keep = "all"))
irisFit <- irisRun$value

test_that("on iris, korvane() chooses 3 to 5 clusters that agree with the species", {
  # At the likelihood maxima of this model (diagonal Gaussian) ICL is nearly
  # tied between K = 4 and K = 5, whose extra clusters split versicolor and
  # virginica; K = 3 is the species.
  expect_true(irisFit@nbCluster %in% 3:5)
  expect_identical(irisFit@criteria$K, 1:5)
  ok <- irisFit@criteria$status == "ok"
  expect_true(all(ok[1:3]))
  expect_length(irisRun$warnings, as.integer(any(!ok)))
  expect_gte(adjustedRand(irisFit@classification, iris$Species), 0.5)
  expect_gte(adjustedRand(max.col(irisFit@fits[["3"]]@proba), iris$Species), 0.6)
  # The criterion chosen by is the smallest of the table.
  expect_identical(irisFit@nbCluster, irisFit@criteria$K[which.min(irisFit@criteria$ICL)])
  expect_true(all(irisFit@criteria$ICL >= irisFit@criteria$BIC, na.rm = TRUE))
  # ICL recomputed from each K's posteriors: BIC - 2 sum_i log max_k t_ik.
  for (K in irisFit@criteria$K[ok]) {
    row <- irisFit@criteria[irisFit@criteria$K == K, ]
    proba <- irisFit@fits[[as.character(K)]]@proba
    expect_equal(row$ICL, row$BIC - 2 * sum(log(apply(proba, 1, max))), tolerance = 1e-12,
                 info = paste("K =", K))
  }
})

test_that("with the EM refinement, the log-likelihood at K = 3 is that of a plain EM", {
  # Maximum likelihood, as the plain EM written here.
  set.seed(1)
  fit <- korvane(iris[, 1:4], 3, strategy = korvaneStrategy(prior = "none"))
  set.seed(5)
  best <- emDiagonalGaussian(iris[, 1:4], 3L)
  gap <- best - fit@results@lnlikelihood
  # The SEM estimate alone ends about 1 below; EM reaches the maximum.
  expect_lt(abs(gap), 1e-3)
})

test_that("predict() on the training data gives the fitted posterior probabilities", {
  p <- predict(irisFit)
  expect_lt(max(abs(p$proba - irisFit@results@proba)), 1e-10)
  expect_identical(p$classification, irisFit@classification)
  # The same with a Gamma data set, from a data frame whose columns are in
  # another order, and for a K other than the one chosen.
  set.seed(3)
  mixed <- korvane(iris[, 1:4], nbCluster = 2:3, strategy = quickStrategy(), keep = "all",
                   models = c(Petal.Length = "Gamma_ajk_bjk", Petal.Width = "gamma_AJK_bjk"))
  again <- predict(mixed, iris[, 4:1], nbCluster = 2)
  expect_lt(max(abs(again$proba - mixed@fits[["2"]]@proba)), 1e-10)
  # A row predicted alone gets the probabilities it has among the others.
  expect_lt(max(abs(predict(mixed, iris[77, 1:4])$proba - mixed@results@proba[77, ])), 1e-10)
})

test_that("models: columns of one model form one data set, named by column or in order", {
  set.seed(3)
  mixed <- korvane(iris[, 1:4], nbCluster = 3, strategy = quickStrategy(),
                   models = c(Petal.Length = "Gamma_ajk_bjk", Petal.Width = "gamma_AJK_bjk"))
  expect_identical(mixed@models, c(Sepal.Length = "Gaussian_sjk", Sepal.Width = "Gaussian_sjk",
                                   Petal.Length = "Gamma_ajk_bjk", Petal.Width = "Gamma_ajk_bjk"))
  expect_identical(names(mixed@results@parameters), c("Gamma_ajk_bjk", "Gaussian_sjk"))
  expect_identical(mixed@results@parameters$Gamma_ajk_bjk$positions, 3:4)
  params <- coef(mixed)
  expect_identical(names(params), c("proportions", "Gamma_ajk_bjk", "Gaussian_sjk"))
  expect_identical(dimnames(params$Gamma_ajk_bjk$shape),
                   list(paste("cluster", 1:3), c("Petal.Length", "Petal.Width")))
  expect_equal(sum(params$proportions), 1)
  # The same models given in column order give the same clustering.
  set.seed(3)
  inOrder <- korvane(iris[, 1:4], nbCluster = 3, strategy = quickStrategy(),
                     models = rep(c("Gaussian_sjk", "Gamma_ajk_bjk"), each = 2))
  expect_identical(inOrder@results, mixed@results)
})

test_that("set.seed() makes korvane() reproducible, whatever the cores and the other K", {
  data <- iris[, 1:4]
  run <- function(...) korvane(data, strategy = quickStrategy(), nbRun = 2L, keep = "all", ...)
  set.seed(2); a <- run(nbCluster = 1:4)
  set.seed(2); b <- run(nbCluster = 1:4)
  expect_identical(a, b)
  set.seed(2); parallel <- run(nbCluster = 1:4, cores = 2L)
  parallel@call <- a@call
  expect_identical(parallel, a)
  # The seed of a (K, run) depends on the master seed, K and the run only.
  set.seed(2); alone <- run(nbCluster = 3)
  expect_identical(alone@fits[["3"]], a@fits[["3"]])
  expect_identical(alone@runs[, c("seed", "logLik")], a@runs[a@runs$K == 3, c("seed", "logLik")],
                   ignore_attr = TRUE)
  expect_length(unique(a@runs$seed), nrow(a@runs))
  # The user's random stream moves by the one draw of the master seed.
  set.seed(1); run(nbCluster = 2); after <- runif(1)
  set.seed(1); sample.int(.Machine$integer.max, 1L); expect_identical(runif(1), after)
  # A strategy with a seed is the master seed.
  set.seed(2); seeded <- korvane(data, nbCluster = 2, strategy = quickStrategy(seed = 99))
  set.seed(3); again <- korvane(data, nbCluster = 2, strategy = quickStrategy(seed = 99))
  expect_identical(seeded@results, again@results)
  expect_identical(seeded@seed, 99L)
})

test_that("korvane() is silent unless verbose, which reports one line per K", {
  set.seed(4)
  expect_silent(korvane(faithful, nbCluster = 1:2, strategy = quickStrategy()))
  set.seed(4)
  lines <- character(0)
  withCallingHandlers(
    korvane(faithful, nbCluster = 1:3, strategy = quickStrategy(), verbose = TRUE),
    message = function(m) {
      lines <<- c(lines, conditionMessage(m))
      invokeRestart("muffleMessage")
    })
  expect_length(lines, 3L)
  expect_match(lines, "^K = [1-3]: logLik ")
})

test_that("runs that fail are listed with their status and never chosen", {
  # Two distinct values: four clusters soon leave one empty.
  data <- data.frame(x = rep(c(0, 10), 10))
  set.seed(6)
  run <- collectWarnings(korvane(data, nbCluster = c(1, 4), criterion = "BIC", nbRun = 2L,
                                 strategy = korvaneStrategy(nbIter = 50L, nbBurnInIter = 0L)))
  fit <- run$value
  failed <- fit@criteria[fit@criteria$K == 4, ]
  expect_false(failed$status == "ok")
  expect_true(is.na(failed$BIC) && is.na(failed$ICL))
  expect_identical(fit@nbCluster, 1L)
  expect_length(run$warnings, 1L)
  expect_match(run$warnings, paste0("no run succeeded for K = 4, which cannot be chosen\\. K = 4: ",
                                    ".*column 'x' takes 2 values"))
  expect_identical(fit@runs$status != "ok", c(FALSE, FALSE, TRUE, TRUE))
  printed <- capture.output(print(summary(fit)))
  expect_true(any(grepl("^ +4 +[12] +failed", printed)))
  expect_true(paste0("  K = 4: ", failed$status) %in% printed)
})

test_that("bad input is an R error that says what is wrong and names the column", {
  withNA <- iris[, 1:4]
  withNA$Sepal.Width[3] <- NA
  withInf <- iris[, 1:4]
  withInf$Petal.Length[7] <- Inf
  withZero <- iris[, 1:4]
  withZero$Petal.Width[5] <- 0
  constant <- data.frame(a = iris$Sepal.Length, b = 2)
  unnamed <- unname(as.matrix(iris[, 1:4]))
  unnamed[2, 3] <- NaN
  gammaModels <- c(Petal.Width = "Gamma_ajk_bjk")
  # Data frames built by hand, which R takes as they are.
  shortRows <- structure(list(a = c(1, 2, 3, 4), b = c(10, 20)), row.names = c(NA, -3L),
                         class = "data.frame")
  manyRows <- structure(list(a = rnorm(60)), row.names = c(NA, -1e9), class = "data.frame")
  listColumn <- data.frame(a = 1:3)
  listColumn$b <- list(1, 2, 3)
  cases <- list(
    list("date column", quote(korvane(data.frame(x = c(1, 2, 4), day = Sys.Date() + 1:3))),
         "column 'day' of 'data' is not numeric (it is Date)"),
    list("text matrix", quote(korvane(as.matrix(iris))),
         "'data' must be a data frame or a numeric matrix, not a character matrix"),
    list("a list", quote(korvane(list(1, 2))),
         "'data' must be a data frame or a numeric matrix, not list"),
    list("no rows", quote(korvane(iris[0, 1:4])), "'data' has 0 rows and 4 columns"),
    list("NA refused", quote(korvane(withNA, strategy = korvaneStrategy(missing = "error"))),
         "column 'Sepal.Width' of 'data' has NA in row 3"),
    list("Inf", quote(korvane(withInf)), "column 'Petal.Length' of 'data' has Inf in row 7"),
    list("NaN refused in an unnamed matrix",
         quote(korvane(unnamed, strategy = korvaneStrategy(missing = "error"))),
         "column 'V3' of 'data' has NaN in row 2"),
    list("Gamma value 0", quote(korvane(withZero, models = gammaModels)),
         "column 'Petal.Width' of 'data' has the value 0 in row 5; the model Gamma_ajk_bjk needs values > 0"),
    list("Gamma negative value", quote(korvane(iris[, 1:2] - 5, models = "Gamma_ajk_bjk")),
         "column 'Sepal.Length' of 'data' has the value -0.1 in row 2"),
    list("Gamma single value", quote(korvane(constant, models = c(b = "Gamma_ajk_bjk"))),
         "column 'b' of 'data' has a single distinct value (2); the model Gamma_ajk_bjk cannot"),
    list("K = 0", quote(korvane(iris[, 1:4], nbCluster = 0:3)),
         "'nbCluster' must be >= 1, but it contains 0"),
    list("K > n", quote(korvane(iris[1:10, 1:4], nbCluster = c(2, 11))),
         "'nbCluster' contains 11, but 'data' has only 10 rows"),
    list("fractional K", quote(korvane(iris[, 1:4], nbCluster = 2.5)),
         "'nbCluster' must be a vector of whole numbers"),
    list("unknown model", quote(korvane(iris[, 1:4], models = c(Sepal.Width = "Poisson"))),
         "'models' gives column 'Sepal.Width' the unknown model \"Poisson\" (the models are \"Gaussian_sjk\", \"Gamma_ajk_bjk\", \"Gaussian_s\", \"Gamma_ajk_bj\", \"Categorical_pjk\", \"Poisson_ljk\", \"Gaussian_Ck\", \"Gaussian_C\")"),
    list("unknown column", quote(korvane(iris[, 1:4], models = c(Sepal.Lenght = "Gamma_ajk_bjk"))),
         "'models' names the column 'Sepal.Lenght', which is not a column of 'data'"),
    list("models of the wrong length", quote(korvane(iris[, 1:4], models = c("Gaussian_sjk", "Gamma_ajk_bjk"))),
         "'models' has 2 entries but 'data' has 4 columns"),
    list("models partly named",
         quote(korvane(iris[, 1:4], models = c(Sepal.Width = "Gaussian_sjk", "Gamma_ajk_bjk"))),
         "'models' must name either all of its entries by column or none"),
    list("criterion", quote(korvane(iris[, 1:4], criterion = "AIC")),
         "'criterion' must be one of \"ICL\", \"BIC\", not \"AIC\""),
    list("criterion of two", quote(korvane(iris[, 1:4], criterion = c("BIC", "ICL"))),
         "'criterion' must be one of \"ICL\", \"BIC\", not a character of length 2"),
    list("columns longer than the rows", quote(korvane(shortRows, 1)),
         "column 'a' of 'data' has 4 values, but 'data' has 3 rows (by its row names)"),
    list("columns shorter than the rows", quote(korvane(manyRows, 1)),
         "column 'a' of 'data' has 60 values, but 'data' has 1000000000 rows"),
    list("list column", quote(korvane(listColumn, 1)), "column 'b' of 'data' is a list"),
    list("strategy", quote(korvane(iris[, 1:4], strategy = list(nbIter = 10))),
         "'strategy' must be a KorvaneStrategy object"),
    list("nbRun 0", quote(korvane(iris[, 1:4], nbRun = 0)), "'nbRun' must be one whole number >= 1"),
    list("cores NA", quote(korvane(iris[, 1:4], cores = NA)), "'cores' must be one whole number >= 1"),
    list("verbose", quote(korvane(iris[, 1:4], verbose = "yes")), "'verbose' must be TRUE or FALSE")
  )
  for (case in cases) {
    expect_error(eval(case[[2]]), case[[3]], fixed = TRUE, info = case[[1]])
  }
})

test_that("predict() checks new data like korvane() does", {
  withNA <- iris[1:5, 1:4]
  withNA$Petal.Width[2] <- NA
  cases <- list(
    list("Inf", quote(predict(irisFit, replace(withNA, is.na(withNA), Inf))),
         "column 'Petal.Width' of 'newdata' has Inf in row 2"),
    list("a column missing", quote(predict(irisFit, iris[, 1:3])),
         "'newdata' lacks the column 'Petal.Width'"),
    list("K not fitted", quote(predict(irisFit, nbCluster = 7)),
         "'nbCluster' must be one of the K fitted: 1, 2, 3, 4, 5")
  )
  for (case in cases) {
    expect_error(eval(case[[2]]), case[[3]], fixed = TRUE, info = case[[1]])
  }
  set.seed(8)
  gamma <- korvane(faithful, nbCluster = 2, models = "Gamma_ajk_bjk", strategy = quickStrategy())
  expect_error(predict(gamma, data.frame(eruptions = 1, waiting = -3)),
               "column 'waiting' of 'newdata' has the value -3 in row 1; the model Gamma_ajk_bjk",
               fixed = TRUE)
  # Matched by position when the names differ.
  byPosition <- predict(gamma, unname(as.matrix(faithful[1:3, ])))
  expect_lt(max(abs(byPosition$proba - gamma@results@proba[1:3, ])), 1e-10)
})

test_that("logLik() carries df and nobs, so BIC() and AIC() agree with the criteria table", {
  ll <- logLik(irisFit)
  chosen <- irisFit@criteria[irisFit@criteria$K == irisFit@nbCluster, ]
  expect_identical(as.numeric(ll), chosen$logLik)
  expect_identical(attr(ll, "df"), chosen$nbFreeParameter)
  expect_identical(nobs(irisFit), 150L)
  expect_equal(BIC(irisFit), chosen$BIC)
  expect_equal(AIC(irisFit), -2 * chosen$logLik + 2 * chosen$nbFreeParameter)
  # Diagonal Gaussian: K - 1 proportions, a mean and a deviation per variable and cluster.
  expect_identical(irisFit@criteria$nbFreeParameter, (1:5 - 1L) + 8L * (1:5))
})

test_that("show() and summary() print the choice, the criteria, the parameters and the sizes", {
  expect_output(show(irisFit), sprintf("K = %d chosen by ICL among K = 1, 2, 3, 4, 5",
                                       irisFit@nbCluster))
  s <- summary(irisFit)
  expect_s3_class(s, "summary.KorvaneFit")
  expect_identical(as.vector(s$sizes), tabulate(irisFit@classification, irisFit@nbCluster))
  printed <- capture.output(print(s))
  for (line in c("Criteria:", "Proportions:", "Data set Gaussian_sjk:", "  mean ", "  sigma ",
                 "Cluster sizes (MAP classification):")) {
    expect_true(line %in% printed, info = line)
  }
})

test_that("each kind of plot draws on a file device", {
  set.seed(9)
  waiting <- korvane(faithful[, "waiting", drop = FALSE], nbCluster = 1:3,
                     models = "Gamma_ajk_bjk", strategy = quickStrategy())
  set.seed(9)
  eruptions <- korvane(faithful[, "eruptions", drop = FALSE], nbCluster = 2,
                       strategy = quickStrategy())
  cases <- list(list(irisFit, "criteria"), list(irisFit, "classification"),
                list(waiting, "classification"), list(waiting, "density"),
                list(eruptions, "density"), list(waiting, "criteria"))
  for (case in cases) {
    file <- tempfile(fileext = ".png")
    grDevices::png(file)
    expect_no_error(plot(case[[1]], what = case[[2]]))
    grDevices::dev.off()
    expect_gt(file.size(file), 1000)
    unlink(file)
  }
  grDevices::pdf(NULL)
  expect_error(plot(irisFit, what = "density", variables = "Species"),
               "'variables' names 'Species', which is not a column of the data clustered")
  grDevices::dev.off()
})
