# The R functions users call check their arguments before anything reaches
# the native routine, and say what is wrong.

test_that("bad arguments of the constructors and of korvaneCluster are R errors", {
  v <- korvaneVariable(c(1, 2, 3), id = "x")
  broken <- v
  methods::slot(broken, "augData", check = FALSE) <- list(data = 1:3)
  cases <- list(
    list(name = "data not a vector", expr = quote(korvaneVariable(list(1, 2), id = "x")),
         pattern = "'data' must be an atomic vector"),
    list(name = "a factor", expr = quote(korvaneVariable(iris$Species, id = "x")),
         pattern = "'data' is a factor: give the values as numbers"),
    list(name = "unknown type", expr = quote(korvaneVariable(1:3, id = "x", type = "numeric")),
         pattern = "slot 'type' must be"),
    list(name = "two ids", expr = quote(korvaneVariable(1:3, id = c("a", "b"))),
         pattern = "slot 'id' must be one string"),
    list(name = "unknown model", expr = quote(korvaneVariable(1:3, id = "x", model = "Poisson")),
         pattern = "slot 'model' must be \"Gaussian_sjk\" or \"Gamma_ajk_bjk\" or \"Gaussian_s\" or \"Gamma_ajk_bj\""),
    list(name = "missing row as text",
         expr = quote(korvaneVariable(c(1, 2), id = "x", listMissing = list("a"))),
         pattern = "'listMissing' must be a list of single row numbers"),
    list(name = "interval not wrapped in a list",
         expr = quote(korvaneVariable(c(1, 2), id = "x",
                                      listIntervals = list(pos = 2L, listvals = c(0, 1)))),
         pattern = "element 1 of 'listIntervals' must be list(pos = <row>, listvals"),
    list(name = "interval with one bound",
         expr = quote(korvaneVariable(c(1, 2), id = "x",
                                      listIntervals = list(list(pos = 2L, listvals = 0)))),
         pattern = "at least 2 numbers"),
    list(name = "infinite nbIter", expr = quote(korvaneStrategy(nbIter = Inf)),
         pattern = "'nbIter' must be one whole number >= 0"),
    list(name = "nbCluster beyond the integers", expr = quote(korvaneCluster(list(v), 3e9)),
         pattern = "'nbCluster' must be one whole number >= 1"),
    list(name = "variable made invalid after creation",
         expr = quote(korvaneCluster(list(broken), 2L)),
         pattern = "slot 'augData' lacks the entries"),
    list(name = "negative nbIter", expr = quote(korvaneStrategy(nbIter = -1)),
         pattern = "'nbIter' must be one whole number >= 0"),
    list(name = "fractional tries", expr = quote(korvaneStrategy(nbTrialInInit = 2.5)),
         pattern = "'nbTrialInInit' must be one whole number"),
    list(name = "unknown initMethod", expr = quote(korvaneStrategy(initMethod = "gridInit")),
         pattern = "'initMethod' must be one of"),
    list(name = "empty variables", expr = quote(korvaneCluster(list(), 2L)),
         pattern = "'variables' must be a non-empty list"),
    list(name = "not a variable", expr = quote(korvaneCluster(list(v, 3), 2L)),
         pattern = "element 2 of 'variables' is not a KorvaneVariable"),
    list(name = "zero clusters", expr = quote(korvaneCluster(list(v), 0L)),
         pattern = "'nbCluster' must be one whole number >= 1"),
    list(name = "strategy of the wrong class", expr = quote(korvaneCluster(list(v), 2L, "x")),
         pattern = "'strategy' must be a KorvaneStrategy"),
    list(name = "model not S4", expr = quote(korvaneClusterCall(list(v), list(), 2L)),
         pattern = "'modelObject' must be an S4 object")
  )
  for (case in cases) {
    expect_error(eval(case$expr), regexp = case$pattern, fixed = TRUE, info = case$name)
  }
})

test_that("an invalid strategy inside a model object is reported by its slot", {
  m <- korvaneModel()
  methods::slot(m@strategy, "nbIter", check = FALSE) <- -5L
  expect_error(methods::validObject(m), "slot 'strategy'.*nbIter")
})

test_that("korvaneVariable records the R type and the missing rows", {
  v <- korvaneVariable(c(1.5, NA, 3, NA), id = "x", model = "Gamma_ajk_bjk")
  expect_identical(v@type, "double")
  expect_identical(v@augData$listMissing, list(2L, 4L))
  expect_identical(korvaneVariable(1:3, id = "x")@type, "integer")
  expect_identical(korvaneVariable(c("a", "b"), id = "x")@type, "character")
})

test_that("show() of a results object edited by hand prints a bounded summary", {
  r <- korvaneResults()
  r@nbCluster <- 1e9L
  r@partition <- c(1, 2, 2)
  out <- utils::capture.output(show(r))
  expect_lt(sum(nchar(out)), 500)
  expect_match(out[1], "1000000000 clusters of 3 samples")
})

test_that("show() of results edited by hand neither warns nor fails", {
  edits <- list(
    list(name = "labels beyond R's integers", slot = "partition", value = c(-1, 1e10, 2)),
    list(name = "status NA", slot = "status", value = NA_character_),
    list(name = "two statuses", slot = "status", value = c("ok", "failed")),
    list(name = "no log-likelihood", slot = "lnlikelihood", value = numeric(0))
  )
  for (edit in edits) {
    r <- korvaneResults()
    r@nbCluster <- 2L
    methods::slot(r, edit$slot, check = FALSE) <- edit$value
    shown <- tryCatch({
      utils::capture.output(show(r))
      "shown"
    }, warning = conditionMessage, error = conditionMessage)
    expect_identical(shown, "shown", info = edit$name)
  }
})

test_that("R's table of models and the routine's descriptors name the same models, each entry complete", {
  korv <- asNamespace("RKorvane")
  # (a model R does not know, past the constructor's check)
  variable <- korvaneVariable(c(1, 2, 3, 5), id = "x")
  variable@model <- "noSuchModel"
  variables <- list(variable)
  message <- tryCatch(.Call("RKorvane_korvaneClusterQuiet", variables, korvaneModel(), 1L,
                            PACKAGE = "RKorvane"),
                      error = conditionMessage)
  expect_match(message, "no data set has a model this package knows", fixed = TRUE)
  routineNames <- regmatches(message, gregexpr('"[A-Za-z_]+"', message))[[1L]]
  expect_setequal(gsub('"', "", routineNames), korv$modelNames)
  for (name in korv$modelNames) {
    entry <- korv$modelTable[[name]]
    expect_true(entry$values %in% c("real", "counts", "levels"), label = name)
    expect_true(is.logical(entry$positive) && length(entry$positive) == 1L, label = name)
    expect_true(all(entry$positiveParameters %in% entry$parameters), label = name)
    expect_true(is.character(entry$family) && nzchar(entry$family), label = name)
    expect_true(is.function(entry$logDensity), label = name)
    rule <- entry$standardise
    if (!is.null(rule)) {
      expect_true(rule$scale %in% c("column", "set"), label = name)
      expect_true(all(c(rule$locationParameters, rule$scaleParameters) %in% entry$parameters),
                  label = name)
      expect_identical(length(rule$locationParameters) > 0L, rule$location, label = name)
    }
  }
})
