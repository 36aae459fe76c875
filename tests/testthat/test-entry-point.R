# The checks the native routine makes on its three arguments, through the
# real registered routine. Rcpp's own messages are matched on their key
# words, since their exact wording belongs to Rcpp. The data are read before
# the strategy, so the cases that get that far pass a readable one-variable
# list (to fail on what they name, not on the data); what the routine prints
# on reading it is captured away.


test_that("each malformed argument ends in an R error saying what is wrong", {
  m <- korvaneModel()
  WithoutResults <- setClass("WithoutResults", slots = c(strategy = "KorvaneStrategy"))
  WithBadStrategy <- setClass("WithBadStrategy",
                              slots = c(strategy = "numeric", results = "KorvaneResults"))
  cases <- list(
    list(name = "nbCluster of length 2", args = list(list(), m, c(2L, 3L)),
         pattern = "expecting a single value"),
    list(name = "nbCluster as text", args = list(list(), m, "3"),
         pattern = "not compatible"),
    list(name = "nbCluster zero", args = list(list(), m, 0L),
         pattern = "nbCluster must be at least 1, not 0"),
    list(name = "nbCluster NA", args = list(list(), m, NA_integer_),
         pattern = "nbCluster is NA"),
    list(name = "nbCluster negative double", args = list(list(), m, -2.5),
         pattern = "nbCluster must be at least 1, not -2"),
    list(name = "model not S4", args = list(list(), list(), 2L),
         pattern = "not an S4 object"),
    list(name = "strategy slot not S4",
         args = list(list(), WithBadStrategy(strategy = 1, results = korvaneResults()), 2L),
         pattern = "not an S4 object"),
    list(name = "results slot missing",
         args = list(list(), WithoutResults(strategy = korvaneStrategy()), 2L),
         pattern = "no such slot"),
    list(name = "initMethod not a string",
         args = list(oneVariable, modelWithStrategySlot("initMethod", 3), 2L),
         pattern = "expecting a (single )?string"),
    list(name = "nbIter of length 2",
         args = list(oneVariable, modelWithStrategySlot("nbIter", c(1L, 2L)), 2L),
         pattern = "expecting a single value"),
    list(name = "nbIter as text",
         args = list(oneVariable, modelWithStrategySlot("nbIter", "50"), 2L),
         pattern = "not compatible")
  )
  for (case in cases) {
    expect_error(quietly(do.call(callRoutine, case$args)), regexp = case$pattern,
                 ignore.case = TRUE, info = case$name)
  }
})

test_that("nbCluster is checked before the model object is looked at", {
  expect_error(callRoutine(list(), "not a model", c(1, 2)), "expecting a single value",
               ignore.case = TRUE)
  expect_error(callRoutine(list(), "not a model", 0), "nbCluster must be at least 1")
})

test_that("coercible values and unknown initialisation texts are accepted", {
  # A double nbIter is truncated, a double nbCluster too, and an unknown
  # initMethod falls back to the random partition.
  twoGroups <- list(korvaneVariable(c(1, 1.2, 1.4, 1.1, 9, 9.3, 9.1, 9.2), id = "x"))
  for (m in list(modelWithStrategySlot("nbIter", 50.7),
                 modelWithStrategySlot("initMethod", "RandomInit"))) {
    quietly(callRoutine(twoGroups, m, 2.9))
    expect_identical(m@results@nbCluster, 2L)
    expect_length(m@results@partition, 8L)
  }
})

test_that("negative or NA counts in the strategy are refused by slot name", {
  for (slot in c("nbIter", "nbBurnInIter", "nbTrialInInit", "nbEMIter", "nbInitIter")) {
    for (value in list(-1L, NA_integer_)) {
      # NA lengths of the SEM runs are left to the number of rows.
      if (is.na(value) && slot %in% c("nbIter", "nbBurnInIter")) next
      expect_error(quietly(callRoutine(oneVariable, modelWithStrategySlot(slot, value), 2L)),
                   sprintf("slot '%s' of the strategy must be one integer >= 0", slot),
                   fixed = TRUE, info = paste(slot, value))
    }
  }
  expect_error(quietly(callRoutine(oneVariable, modelWithStrategySlot("nbTry", 0L), 2L)),
               "slot 'nbTry' of the strategy must be one integer >= 1", fixed = TRUE)
  twoGroups <- list(korvaneVariable(c(1, 1.2, 1.4, 1.1, 9, 9.3, 9.1, 9.2), id = "x"))
  for (slot in c("nbIter", "nbBurnInIter")) {
    m <- modelWithStrategySlot(slot, NA_integer_)
    quietly(callRoutine(twoGroups, m, 2L))
    expect_identical(m@results@status, "ok", label = paste(slot, "NA"))
  }
})

test_that("the diagnostic routines print on R's console", {
  expect_output(.Call("top", PACKAGE = "RKorvane"), "^top: 0$")
})
