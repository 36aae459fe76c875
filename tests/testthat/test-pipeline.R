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
