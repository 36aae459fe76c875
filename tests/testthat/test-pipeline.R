# The columns of a numeric matrix reach the routine as the matrix itself with
# a column number (no copy per column in R); the routine must read each at
# its own offset, whatever the matrix's storage and names.

test_that("a numeric matrix gives the fit of the same data as a data frame, to the bit", {
  frame <- iris[c(1:40, 51:90, 101:140), 1:4]
  strategy <- korvaneStrategy(seed = 3L)
  reference <- korvane(frame, 2:3, strategy = strategy)
  whole <- as.matrix(frame)
  integers <- round(whole * 10)
  storage.mode(integers) <- "integer"
  cases <- list(
    named = whole,
    "with row names" = `rownames<-`(whole, paste0("r", seq_len(nrow(whole)))),
    # Counts of tenths: the routine converts them, as it does a data frame's.
    integer = integers)
  for (name in names(cases)) {
    expected <- if (name == "integer") {
      korvane(as.data.frame(integers), 2:3, strategy = strategy)
    } else {
      reference
    }
    fit <- korvane(cases[[name]], 2:3, strategy = strategy)
    expect_identical(fit@criteria, expected@criteria, label = name)
    expect_identical(fit@results@parameters, expected@results@parameters, label = name)
    expect_identical(fit@results@proba, expected@results@proba, label = name)
    expect_identical(unname(fit@data), unname(expected@data), label = name)
  }
  # The memberships of a K not kept, recomputed from the frame, read the
  # matrix the same way.
  fit <- korvane(whole, 2:3, strategy = strategy)
  other <- setdiff(2:3, fit@nbCluster)
  expect_equal(nrow(fit@fits[[as.character(other)]]@proba), 0L)
  expect_identical(unname(fitted(fit, nbCluster = other)),
                   unname(fitted(reference, nbCluster = other)))
})

test_that("the routine refuses a column number outside the matrix, naming the variable", {
  x <- as.matrix(iris[, 1:2])
  models <- c(Sepal.Length = "Gaussian_sjk", Sepal.Width = "Gaussian_sjk")
  standard <- standardisation(x, models)
  variables <- columnVariables(x, models, standard)
  expect_identical(variables[[2]]@augData$column, 2L)
  for (bad in list(3L, 0L, NA_integer_)) {
    broken <- variables
    aug <- broken[[2]]@augData
    aug$column <- bad
    attr(broken[[2]], "augData") <- aug
    expect_error(.Call("RKorvane_korvaneClusterQuiet", broken, korvaneModel(), 2L,
                       PACKAGE = "RKorvane"),
                 "element 2 of the list of variables.*'column' must be a column of 'data', 1 to 2")
  }
  aug <- variables[[1]]@augData
  aug$data <- x[, 1]
  attr(variables[[1]], "augData") <- aug
  expect_error(.Call("RKorvane_korvaneClusterQuiet", variables, korvaneModel(), 2L,
                     PACKAGE = "RKorvane"),
               "element 1 of the list of variables.*'column' is given, but 'data' is not a matrix")
})

# korvane() prepares its variables once and hands every K the same native
# object; held or not, the data sets it serves are those the list gives.
test_that("prepared data give every K the clustering of the list itself, and go when released", {
  set.seed(5)
  x <- cbind(a = c(rnorm(60, -2), rnorm(60, 2)), b = rgamma(120, shape = rep(c(2, 9), each = 60)))
  x[c(3, 70), 1] <- NA
  models <- c(a = "Gaussian_sjk", b = "Gamma_ajk_bjk")
  variables <- columnVariables(x, models, standardisation(x, models))
  run <- function(data, K, missing) {
    strategy <- korvaneStrategy(seed = 7L, missing = missing)
    model <- korvaneModel(strategy = strategy)
    .Call("RKorvane_korvaneClusterQuiet", data, model, K, PACKAGE = "RKorvane")
    model@results
  }
  for (hold in c(TRUE, FALSE)) {
    prepared <- .Call("RKorvane_prepareData", variables, hold, PACKAGE = "RKorvane")
    # Two K, and both missing modes on the same object (each checked once).
    for (missing in c("marginal", "sample")) {
      for (K in 2:3) {
        expect_identical(run(prepared, K, missing), run(variables, K, missing),
                         label = sprintf("hold %s, %s, K = %d", hold, missing, K))
      }
    }
    .Call("RKorvane_releaseData", prepared, PACKAGE = "RKorvane")
    expect_error(run(prepared, 2L, "marginal"), "the prepared data were released")
  }
  # The data checks still refuse what the list would have them refuse.
  constant <- columnVariables(cbind(a = x[, 1], z = 1), c(a = "Gaussian_sjk", z = "Gaussian_sjk"),
                              list(factor = c(1, 1), center = c(0, 0), scale = c(1, 1)))
  prepared <- .Call("RKorvane_prepareData", constant, TRUE, PACKAGE = "RKorvane")
  expect_error(run(prepared, 2L, "marginal"), conditionMessage(tryCatch(run(constant, 2L, "marginal"),
                                                                        error = identity)),
               fixed = TRUE)
  expect_error(.Call("RKorvane_korvaneClusterQuiet", new("externalptr"), korvaneModel(), 2L,
                     PACKAGE = "RKorvane"),
               "not to data prepared by this package")
})

test_that("a column is two-valued by all its rows, not only by the first ones looked at", {
  x <- cbind(a = c(rep(0:1, 600), 2), b = c(NA, rep(0:1, 600)), c = c(rep(5, 1200), 6),
             d = rnorm(1201))
  models <- stats::setNames(rep("Gaussian_sjk", 4), colnames(x))
  expect_identical(twoValuedColumns(x, models), c("b", "c"))
  expect_identical(twoValuedColumns(x[1:10, ], models), c("a", "b"))
})

test_that("a named double matrix is neither copied by the checks nor by the routine's variables", {
  skip_if_not(capabilities("profmem"), "R without memory profiling (tracemem)")
  x <- as.matrix(iris[, 1:4])
  models <- stats::setNames(rep("Gaussian_sjk", 4), colnames(x))
  tracemem(x)
  on.exit(untracemem(x))
  copies <- utils::capture.output({
    checked <- asDataMatrix(x, allowMissing = TRUE)
    variables <- columnVariables(x, models, standardisation(x, models))
  })
  expect_identical(copies, character(0))
  expect_identical(variables[[4]]@augData$column, 4L)
})

test_that("the fit's small tables are the data frames data.frame() makes, plain or not", {
  plainFrame <- asNamespace("RKorvane")$plainFrame
  cases <- list(
    "no rows" = list(position = integer(0), column = character(0), level = character(0)),
    plain = list(K = 2:4, status = c("ok", "failed", "ok"), BIC = c(1.5, NA, -3)),
    # data.frame() takes row names from names, and keeps a factor's levels.
    "named vector" = list(a = c(x = 1, y = 2), b = 3:4),
    factor = list(a = factor(c("u", "v")), b = 1:2),
    # A length-one column is recycled.
    "unequal lengths" = list(a = 1:3, b = 1))
  for (name in names(cases)) {
    expect_identical(do.call(plainFrame, cases[[name]]),
                     do.call(data.frame, c(cases[[name]], stringsAsFactors = FALSE)),
                     label = name)
  }
})
