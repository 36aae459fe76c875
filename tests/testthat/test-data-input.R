# How the clustering routine reads the R list of variables into data sets:
# grouping by id, the printed model names and data map, the lists of
# partially known cells, and the errors of malformed lists. The reader's
# results are visible only to C++, so most checks go through the internal
# routine of helper-data-input.R, which runs the same reader; what R users
# see (printing, errors) is checked through the real routine as well.

test_that("variables with the same id form one data set, columns in list order", {
  vars <- list(variable(c(1, 2, 3), "b"),
               variable(c(10, 20, 30), "a", model = "Gamma_ajk_bjk"),
               variable(c(4, 5, 6), "b"))
  read <- readDataInternal(vars)
  expect_identical(read$nbVariable, 3L)
  expect_identical(read$nbSample, 3L)
  expect_identical(read$modelNames, c(a = "Gamma_ajk_bjk", b = "Gaussian_sjk"))
  expect_identical(read$positions, list(a = 1L, b = c(0L, 2L)))
  expect_identical(read$dataSets$a$data, matrix(c(10, 20, 30), 3, 1))
  expect_identical(read$dataSets$b$data, cbind(c(1, 2, 3), c(4, 5, 6)))
  expect_identical(read$dataSets$b$nbVariable, 2L)
})

test_that("the routine prints the model names, then the data map, before going on", {
  vars <- list(variable(c(1, 2, 3), "b"),
               variable(c(10, 20, 30), "a", model = "Gamma_ajk_bjk"),
               variable(c(4, 5, 6), "b"))
  expected <- c("name: a, model: Gamma_ajk_bjk",
                "name: b, model: Gaussian_sjk",
                "Position of data in input: ",
                "\tname: a",
                "\t\trList_ position: 1",
                "\tname: b",
                "\t\trList_ position: 0",
                "\t\trList_ position: 2")
  run <- runRoutineCapturing(vars)
  expect_null(run$error)
  expect_identical(run$output[seq_along(expected)], expected)
  expect_match(run$output[length(expected) + 1L], "^Composer lnLikelihood = ")
  # The strategy is read after the printing, so its errors come after it.
  run <- runRoutineCapturing(vars, modelWithStrategySlot("nbIter", "50"))
  expect_match(conditionMessage(run$error), "not compatible", ignore.case = TRUE)
  expect_identical(run$output, expected)
})

test_that("an element of unknown type is skipped; every type is mapped, integers read as reals", {
  vars <- list(variable(1:3, "x", type = "integer"),
               withSlot(variable(c(7, 8, 9), "skipped"), "type", "numeric"),
               variable(c(0.5, 1.5, 2.5), "x"),
               variable(c("u", "v", "w"), "text", type = "character"))
  # A text data set cannot be fetched as real values: only x is fetched.
  read <- readDataInternal(vars, ids = "x")
  expect_identical(read$nbVariable, 3L)
  expect_identical(read$positions, list(text = 3L, x = c(0L, 2L)))
  expect_identical(read$dataSets$x$data, cbind(c(1, 2, 3), c(0.5, 1.5, 2.5)))
  run <- runRoutineCapturing(vars)
  expect_false(any(grepl("skipped", run$output)), info = paste(run$output, collapse = "\n"))
  expect_identical(sum(grepl("rList_ position", run$output)), 3L)
})

test_that("the first model name of a data set is kept", {
  read <- readDataInternal(list(variable(c(1, 2), "x", model = "Gaussian_sjk"),
                                variable(c(3, 4), "x", model = "Gamma_ajk_bjk")))
  expect_identical(read$modelNames, c(x = "Gaussian_sjk"))
  expect_identical(read$dataSets$x$nbVariable, 2L)
})

test_that("missing, finite-value and interval cells are read per variable, in order", {
  first <- variable(c(1, 2, NA, 4, 5, 6, NA), "x", listMissing = list(3L, 7L),
                    listFiniteValues = list(list(pos = 4L, listvals = c(0.5, 1.5, 2.5))))
  unrelated <- variable(1:7 * 10, "y")
  second <- variable(c(1, 2, 3, 4, NA, 6, 7), "x", listMissing = list(5L),
                     listIntervals = list(list(pos = 2L, listvals = c(-1, 1, 99))))
  read <- readDataInternal(list(first, unrelated, second))
  x <- read$dataSets$x
  expect_identical(x$missing, list(c(3L, 1L), c(7L, 1L), c(5L, 2L)))
  expect_identical(x$finiteValues, list(list(cell = c(4L, 1L), values = c(0.5, 1.5, 2.5))))
  expect_identical(x$intervals, list(list(cell = c(2L, 2L), bounds = c(-1, 1))))
  # The cells keep the value R gave them: NA stays NA.
  expect_identical(x$data, cbind(c(1, 2, NA, 4, 5, 6, NA), c(1, 2, 3, 4, NA, 6, 7)))
  # Empty lists give empty lists; the matrix is filled all the same.
  y <- read$dataSets$y
  expect_identical(list(y$missing, y$finiteValues, y$intervals), list(list(), list(), list()))
  expect_identical(y$data, matrix(1:7 * 10, 7, 1))
})

test_that("the cell lists take R's numbers as rows and refuse rows outside the data", {
  lists <- function(missing = list(), finite = list(), intervals = list()) {
    withAugData(variable(c(1, 2, 3), "x"),
                list(data = c(1, 2, 3), listMissing = missing, listFiniteValues = finite,
                     listIntervals = intervals))
  }
  # A double row is truncated and a logical TRUE is row 1, as R's as.integer() does.
  x <- readDataInternal(list(lists(missing = list(3, 2.9),
                                   finite = list(list(pos = TRUE, listvals = 7L)))))$dataSets$x
  expect_identical(x$missing, list(c(3L, 1L), c(2L, 1L)))
  expect_identical(x$finiteValues, list(list(cell = c(1L, 1L), values = 7)))
  cases <- list(
    list(name = "row 0", v = lists(missing = list(0L)),
         pattern = "listMissing[[1]]: the row 0 is not a row of the data (1 to 3)"),
    list(name = "negative row", v = lists(missing = list(1L, -2)),
         pattern = "listMissing[[2]]: the row -2 is not a row of the data"),
    list(name = "NA row", v = lists(intervals = list(list(pos = NA, listvals = c(0, 1)))),
         pattern = "listIntervals[[1]]$pos: the row NA is not a row of the data"),
    list(name = "row past the end", v = lists(finite = list(list(pos = 4L, listvals = 1))),
         pattern = "listFiniteValues[[1]]$pos: the row 4 is not a row of the data (1 to 3)"),
    list(name = "row beyond the integers", v = lists(missing = list(1e10)),
         pattern = "listMissing[[1]]: 1e+10 is beyond the range of R's integers"),
    list(name = "a vector, not a list", v = lists(missing = c(1L, 2L)),
         pattern = "$listMissing must be a list, not an object of type integer"),
    list(name = "an entry that is a vector", v = lists(finite = list(c(pos = 2, listvals = 7))),
         pattern = "listFiniteValues[[1]] must be a list, not an object of type double")
  )
  for (case in cases) {
    expect_error(readDataInternal(list(case$v)), case$pattern, fixed = TRUE, info = case$name)
  }
})

test_that("nothing R passes in is evaluated, and warnings cannot become leaks", {
  good <- variable(c(1, 2, 3), "x")
  evaluated <- quote(cat("evaluated"))
  m <- korvaneModel()
  expect_output(expect_error(callRoutine(evaluated, m, 2L),
                             "the list of variables must be a list, not an object of type language"),
                NA)
  expect_output(expect_error(readDataInternal(list(withAugData(good, evaluated))),
                             "'augData' must be a list"), NA)
  # A pairlist is a list.
  expect_identical(readDataInternal(as.pairlist(list(good)))$nbSample, 3L)
  # Values R would coerce with a warning are refused before any coercion, so
  # options(warn = 2) has no warning to turn into a jump over C++ frames.
  old <- options(warn = 2)
  on.exit(options(old))
  expect_error(callRoutine(list(good), m, 1e10), "nbCluster: 1e\\+10 is beyond the range")
  expect_error(callRoutine(list(good), m, -Inf), "nbCluster: -Inf is beyond the range", fixed = TRUE)
  expect_error(callRoutine(list(good), m, complex(real = 2, imaginary = 1)), "imaginary part")
  expect_error(quietly(callRoutine(list(good), modelWithStrategySlot("nbIter", 1e10), 2L)),
               "slot 'nbIter' of the strategy: 1e\\+10 is beyond")
  expect_error(quietly(callRoutine(list(withAugData(good, list(data = c(1+2i, 2, 3),
                                                                listMissing = list(),
                                                                listFiniteValues = list(),
                                                                listIntervals = list()))),
                                   m, 2L)), "type=complex")
})

test_that("ids are compared as text whatever their encoding, and huge compact data is refused", {
  utf8 <- "caf\u00e9"
  latin1 <- iconv(utf8, "UTF-8", "latin1")
  expect_true(identical(utf8, latin1))
  read <- readDataInternal(list(variable(c(1, 2), utf8), variable(c(3, 4), latin1)))
  expect_identical(names(read$positions), utf8)
  expect_identical(read$positions[[1]], c(0L, 1L))
  # A "bytes" string has no UTF-8 form: R's translation would raise its own
  # error from inside the C++ frames, naming nothing.
  bytes <- "caf\xe9"
  Encoding(bytes) <- "bytes"
  expect_error(readDataInternal(list(variable(c(1, 2), bytes))),
               "element 1 of the list of variables, slot 'id': the string has the encoding \"bytes\"",
               fixed = TRUE)
  # Entries are found by their ASCII names; other names, whatever their
  # encoding, are only passed over.
  a <- list(data = c(1, 2), listMissing = list(), listFiniteValues = list(),
            listIntervals = list(), extra = 0)
  names(a)[5] <- bytes
  expect_identical(readDataInternal(list(withAugData(variable(c(1, 2), "x"), a)))$nbSample, 2L)
  expect_error(readDataInternal(list(withAugData(variable(1, "x"),
                                                 list(data = seq_len(2^31), listMissing = list(),
                                                      listFiniteValues = list(),
                                                      listIntervals = list())))),
               "has 2147483648 values, more than")
})

test_that("every malformed list ends in an R error saying what is wrong", {
  NoAugData <- setClass("NoAugData",
                        slots = c(type = "character", model = "character", id = "character"))
  good <- variable(c(1, 2, 3), "x")
  emptyLists <- list(listMissing = list(), listFiniteValues = list(), listIntervals = list())
  withLists <- function(...) {
    lists <- emptyLists
    given <- list(...)
    lists[names(given)] <- given
    withAugData(good, c(list(data = c(1, 2, 3)), lists))
  }
  # `routine`: the failure comes while the list is read, so the real routine
  # meets it too, before printing anything. The others come when a data set
  # is fetched (by the ingredients, after the printing).
  cases <- list(
    # Reading the elements.
    list(name = "element not S4", list = list(good, 1), pattern = "not an S4 object",
         routine = TRUE),
    list(name = "element without augData",
         list = list(NoAugData(type = "double", model = "Gaussian_sjk", id = "x")),
         pattern = "no such slot", routine = TRUE),
    list(name = "type not a string", list = list(withSlot(good, "type", 1)),
         pattern = "expecting a (single )?string", routine = TRUE),
    list(name = "model of length 2", list = list(withSlot(good, "model", c("a", "b"))),
         pattern = "expecting a single", routine = TRUE),
    list(name = "id not a string", list = list(withSlot(good, "id", 2L)),
         pattern = "expecting a (single )?string", routine = TRUE),
    list(name = "id of length 0", list = list(withSlot(good, "id", character(0))),
         pattern = "expecting a single", routine = TRUE),
    list(name = "augData without names", list = list(withAugData(good, list(c(1, 2, 3)))),
         pattern = "out of bounds|without names", routine = TRUE),
    list(name = "augData without data",
         list = list(withAugData(good, c(list(values = c(1, 2, 3)), emptyLists))),
         pattern = "out of bounds", routine = TRUE),
    list(name = "double data not real",
         list = list(withAugData(good, c(list(data = c("a", "b")), emptyLists))),
         pattern = "not compatible.*(double|REALSXP)", routine = TRUE),
    list(name = "integer data not integer",
         list = list(withSlot(variable(c("a", "b"), "x"), "type", "integer")),
         pattern = "not compatible.*(integer|INTSXP)", routine = TRUE),
    list(name = "character data not text",
         list = list(withSlot(withAugData(good, c(list(data = list(1, 2)), emptyLists)),
                              "type", "character")),
         pattern = "not compatible.*(character|STRSXP)", routine = TRUE),
    list(name = "data set never read", list = list(good), ids = "nope",
         pattern = "map::at", routine = FALSE),
    # Fetching the cell lists.
    list(name = "augData without listIntervals",
         list = list(withAugData(good, list(data = c(1, 2, 3), listMissing = list(),
                                            listFiniteValues = list()))),
         pattern = "out of bounds", routine = FALSE),
    list(name = "finite-value entry without names",
         list = list(withLists(listFiniteValues = list(list(2L, 1.5)))),
         pattern = "out of bounds|without names", routine = FALSE),
    list(name = "finite-value entry without pos",
         list = list(withLists(listFiniteValues = list(list(listvals = 1.5)))),
         pattern = "out of bounds", routine = FALSE),
    list(name = "interval entry without listvals",
         list = list(withLists(listIntervals = list(list(pos = 1L)))),
         pattern = "out of bounds", routine = FALSE),
    list(name = "missing entry of length 2", list = list(withLists(listMissing = list(1:2))),
         pattern = "expecting a single value", routine = FALSE),
    list(name = "pos of length 2",
         list = list(withLists(listFiniteValues = list(list(pos = 1:2, listvals = 1)))),
         pattern = "expecting a single value", routine = FALSE),
    list(name = "missing entry as text", list = list(withLists(listMissing = list("a"))),
         pattern = "not compatible.*(integer|INTSXP)", routine = FALSE),
    list(name = "interval pos as text",
         list = list(withLists(listIntervals = list(list(pos = "a", listvals = c(0, 1))))),
         pattern = "not compatible.*(integer|INTSXP)", routine = FALSE),
    list(name = "listvals as text",
         list = list(withLists(listFiniteValues = list(list(pos = 1L, listvals = "a")))),
         pattern = "not compatible.*(double|REALSXP)", routine = FALSE),
    # The package's own checks.
    list(name = "shorter variable",
         list = list(variable(1:10 * 1, "a"), variable(1:10 * 1, "a"), variable(1:8 * 1, "b")),
         fixed = paste0("element 3 of the list of variables (id \"b\"): ",
                        "'data' has 8 values, but the variables before it have 10"),
         routine = TRUE),
    list(name = "longer variable",
         list = list(variable(1:10 * 1, "a"), variable(1:12 * 1, "a")),
         fixed = paste0("element 2 of the list of variables (id \"a\"): ",
                        "'data' has 12 values, but the variables before it have 10"),
         routine = TRUE),
    list(name = "interval with one bound",
         list = list(variable(1:6 * 1, "y"),
                     withAugData(variable(1:6 * 1, "x"),
                                 list(data = 1:6 * 1, listMissing = list(),
                                      listFiniteValues = list(),
                                      listIntervals = list(list(pos = 5L, listvals = 2))))),
         fixed = paste0("element 2 of the list of variables (id \"x\"): the interval of ",
                        "row 5 has 1 value(s) in 'listvals', it needs a lower and an upper bound"),
         routine = FALSE),
    list(name = "empty list", list = list(),
         fixed = "the list of variables is empty: there is nothing to cluster", routine = TRUE),
    list(name = "variables without values", list = list(variable(numeric(0), "x")),
         fixed = "the variables have no values: there is no sample to cluster",
         routine = TRUE),
    list(name = "no element of a known type",
         list = list(withSlot(good, "type", "numeric"), withSlot(good, "type", "logical")),
         fixed = paste0("no element of the list of variables has the type \"double\", ",
                        "\"integer\", \"character\" or \"categorical\" (2 element(s) looked at)"),
         routine = TRUE)
  )
  for (case in cases) {
    check <- function(expr) {
      if (is.null(case$fixed)) {
        expect_error(expr, case$pattern, ignore.case = TRUE, info = case$name)
      } else {
        expect_error(expr, case$fixed, fixed = TRUE, info = case$name)
      }
    }
    check(readDataInternal(case$list, case$ids))
    if (case$routine) {
      run <- runRoutineCapturing(case$list)
      check(if (!is.null(run$error)) stop(run$error))
      expect_identical(run$output, character(0), info = case$name)
    }
  }
})
