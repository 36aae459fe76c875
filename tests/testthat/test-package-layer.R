# The package composer and its bridges, through two internal routines that
# no function of the package calls: create() and clone() of a composer of
# every kind of ingredient, and the function each set-up error names.

# INTERNAL: the states of the routine's composer on `rList`, estimated from
# the partition `first`, and of the composers its create() and clone() make,
# before and after it is re-estimated from `second` and has freed its data
# (see src/package/ComposerProbe.h). Each state is list(package, models,
# bridges, first, second, data, lnComp).
composerCopies <- function(rList, nbCluster, first, second) {
  .Call("RKorvane_composerCopiesInternal", rList, nbCluster, first, second, PACKAGE = "RKorvane")
}

# One data set of each model kind: the package's bridges for four of them,
# the toolkit's bridge for Gaussian_s.
everyKind <- function(n) {
  set.seed(7)
  list(korvaneVariable(rnorm(n), id = "g", model = "Gaussian_sjk"),
       korvaneVariable(rnorm(n, 3), id = "g", model = "Gaussian_sjk"),
       korvaneVariable(rgamma(n, 2), id = "a", model = "Gamma_ajk_bjk"),
       korvaneVariable(rpois(n, 3), id = "p", model = "Poisson_ljk"),
       korvaneVariable(factor(sample(c("u", "v", "w"), n, TRUE)), id = "c",
                       model = "Categorical_pjk"),
       korvaneVariable(rnorm(n), id = "s", model = "Gaussian_s"))
}

# The parameter tables, data matrices and log-densities of a state.
estimate <- function(state) state[c("first", "second", "lnComp")]

test_that("create() makes fresh bridges over the same data and clone() an independent copy, both package composers", {
  n <- 12L
  copies <- composerCopies(everyKind(n), 2L, first = rep(1:2, length.out = n),
                           second = rep(1:2, each = n / 2))
  fresh <- copies$fresh
  expect_identical(fresh$models, c("Gamma_ajk_bjk", "Categorical_pjk", "Gaussian_sjk",
                                   "Poisson_ljk", "Gaussian_s"))
  expect_identical(fresh$bridges, c(TRUE, TRUE, TRUE, TRUE, FALSE))
  # The two partitions give two estimates, both unlike the fresh parameters:
  # otherwise the comparisons below could not tell the states apart.
  expect_false(identical(copies$estimated$first, fresh$first))
  expect_false(identical(copies$reestimated$first, copies$estimated$first))

  for (name in setdiff(names(copies), "fresh")) {
    state <- copies[[name]]
    # Faults caught: a copy that is a toolkit composer (whose create() would
    # then build toolkit bridges), that loses, reorders or re-kinds an
    # ingredient, or that does not carry the data.
    expect_true(state$package, label = name)
    expect_identical(state$models, fresh$models, label = name)
    expect_identical(state$bridges, fresh$bridges, label = name)
    expect_identical(state$data, fresh$data, label = name)
  }
  # create(): the parameters a new composer starts from, its model linked to
  # the data (the same log-densities as the fresh original's), also when made
  # from a created composer. Fault caught: create() copying the estimate, or
  # leaving the model without data.
  for (name in c("createdFresh", "createdAgain")) {
    expect_identical(estimate(copies[[name]]), estimate(fresh), label = name)
  }
  # clone(): the estimate, bit for bit. Fault caught: clone() starting afresh.
  expect_identical(estimate(copies$cloned), estimate(copies$estimated))
  # The original re-estimated: its copies keep their parameters. Fault caught:
  # components or parameter records shared with the original.
  expect_identical(estimate(copies$clonedAfter), estimate(copies$cloned))
  expect_identical(estimate(copies$createdAfter), estimate(copies$createdFresh))
  # The original's data freed, the copies estimate from the same partition
  # what the original did. Fault caught: a copy's model still reading the
  # original's data.
  expect_identical(estimate(copies$clonedSecond), estimate(copies$reestimated))
  expect_identical(estimate(copies$createdSecond), estimate(copies$reestimated))
  expect_identical(estimate(copies$cloneOfClone), estimate(copies$clonedSecond))
})

test_that("the composer and the bridges used before they are set up name the function and what is missing", {
  texts <- .Call("RKorvane_setUpErrorsInternal", PACKAGE = "RKorvane")
  composerTexts <- c(
    createKorvaneIngredients = "MixtureComposer::createIngredients()\nWhat: data handler is not set",
    create = "MixtureComposer::create()\nWhat: data handler is not set",
    # clone() names the same function as createKorvaneIngredients(): both
    # fail for the same missing handler, and callers match a single text.
    clone = "MixtureComposer::createIngredients()\nWhat: data handler is not set")
  bridgeTexts <- list()
  for (model in c("Gamma_ajk_bjk", "Gaussian_sjk", "Categorical_pjk", "Poisson_ljk")) {
    bridgeTexts[[paste("initializeModel", model)]] <-
      "MixtureBridge::initializeModel()\nWhat: composer is not set"
    bridgeTexts[[paste("setData", model)]] <- "MixtureBridge::setData()\nWhat: composer is not set"
  }
  expected <- c(composerTexts, unlist(bridgeTexts))
  # Faults caught: a call that goes on without its handler or composer (NA
  # here), or an error that names another function.
  expect_setequal(names(texts), names(expected))
  for (call in names(expected)) {
    expect_identical(texts[[call]], paste0("Error in ", expected[[call]]), label = call)
  }
})
