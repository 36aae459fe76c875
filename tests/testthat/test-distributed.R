# The estimation over rows spread across processes, without MPI: a
# communicator whose sum doubles every vector is two processes holding the
# same rows, whose estimate must be that of one process holding the rows
# twice. Estimates that are ratios of two sums do not change when neither is
# added across, so this catches a quantity added across where its partner
# is not (a count of rows left local); the tests under mpirun (tests/mpi,
# make test-mpi) split the rows for real and catch every missing reduction.

korv <- asNamespace("RKorvane")

emOnlyStrategy <- function() {
  s <- korvaneStrategy(nbEMIter = 500L, nbTry = 1L)
  s@nbIter <- 0L
  s@nbBurnInIter <- 0L
  s
}

twoCopies <- korvaneCommunicator(
  rank = 0L, size = 2L, sum = function(x) x + x,
  gather = function(object) list(object, object))

# The variables of `data` as korvaneMPI() makes them over `comm`.
distributedVariables <- function(comm, data, models) {
  local <- korv$prepareLocalRows(data, models, emOnlyStrategy(), "ICL", 1L)
  global <- korv$joinColumns(comm, local)
  standard <- korv$globalStandardisation(comm, global$x, global$models)
  list(variables = korv$columnVariables(global$x, global$models, standard, global$levels),
       N = global$N)
}

estimates <- function(results) {
  c(results@lnlikelihood, results@proportions,
    unlist(lapply(results@parameters, function(set) {
      set[setdiff(names(set), c("id", "model", "positions"))]
    })))
}

fixture <- function() {
  set.seed(11)
  n <- 600L
  z <- sample.int(3L, n, replace = TRUE)
  data <- data.frame(g1 = rnorm(n, c(0, 3, 6)[z]), g2 = rnorm(n, c(1, -2, 0)[z], c(1, 0.5, 2)[z]),
                     p1 = rgamma(n, c(2, 6, 12)[z], 1), p2 = rgamma(n, c(3, 3, 9)[z], c(1, 0.5, 2)[z]),
                     c1 = factor(c("u", "v", "w")[(z + rbinom(n, 1, 0.2)) %% 3L + 1L]),
                     n1 = rpois(n, c(1, 5, 12)[z]))
  # A start near the simulated clusters (a fifth of the labels redrawn): EM
  # from labels drawn at random may end with an empty cluster, which the
  # plan rightly refuses as degenerate.
  start <- z
  redrawn <- sample.int(n, n %/% 5L)
  start[redrawn] <- sample.int(3L, length(redrawn), replace = TRUE)
  attr(data, "start") <- start
  data
}

# One data set per model, each case with the columns of `fixture()` it uses.
modelCases <- list(
  Gaussian_sjk = list(columns = c("g1", "g2"), models = "Gaussian_sjk"),
  Gaussian_s = list(columns = c("g1", "g2"), models = "Gaussian_s"),
  Gamma_ajk_bjk = list(columns = c("p1", "p2"), models = "Gamma_ajk_bjk"),
  Gamma_ajk_bj = list(columns = c("p1", "p2"), models = "Gamma_ajk_bj"),
  Categorical_pjk = list(columns = "c1", models = NULL),
  Poisson_ljk = list(columns = "n1", models = "Poisson_ljk"),
  mixed = list(columns = c("g1", "p1", "c1", "n1"),
               models = c(g1 = "Gaussian_sjk", p1 = "Gamma_ajk_bjk", n1 = "Poisson_ljk")))

test_that("two processes with the same rows reach the estimate of those rows twice, for every model", {
  data <- fixture()
  labels <- attr(data, "start")
  for (name in names(modelCases)) {
    case <- modelCases[[name]]
    x <- data[case$columns]
    spread <- distributedVariables(twoCopies, x, case$models)
    both <- korv$distributedCall(twoCopies, spread$variables, emOnlyStrategy(), 3L, labels,
                                 spread$N)
    whole <- distributedVariables(korvaneCommunicator(), rbind(x, x), case$models)
    single <- korv$distributedCall(korvaneCommunicator(), whole$variables, emOnlyStrategy(), 3L,
                                   c(labels, labels), whole$N)
    expect_identical(both@status, "ok", label = name)
    expect_identical(single@status, "ok", label = name)
    expect_equal(estimates(both), estimates(single), tolerance = 1e-10, label = name)
    expect_equal(both@proba, single@proba[seq_len(nrow(x)), ], tolerance = 1e-10, label = name)
  }
})

test_that("in one process the reduction changes no bit of the estimate", {
  data <- fixture()
  set.seed(4)
  labels <- sample.int(3L, nrow(data), replace = TRUE)
  strategy <- korvaneStrategy(nbIter = 5L, nbBurnInIter = 3L, nbEMIter = 50L, seed = 5L,
                              nbTry = 1L)
  case <- modelCases$mixed
  v <- distributedVariables(korvaneCommunicator(), data[case$columns], case$models)
  run <- function(reduce) {
    model <- korvaneModel(strategy = strategy)
    status <- .Call("RKorvane_korvaneDistributed", v$variables, model, 3L, labels,
                    as.double(v$N), reduce, PACKAGE = "RKorvane")
    expect_identical(status, "")
    model@results
  }
  identity <- run(function(x) x)
  none <- run(NULL)
  expect_identical(estimates(identity), estimates(none))
  expect_identical(identity@proba, none@proba)
})

test_that("korvaneMPI() in one process gives a fit of the rows", {
  data <- fixture()[c("g1", "p1", "c1")]
  fit <- korvaneMPI(data, nbCluster = 2:3, models = c(p1 = "Gamma_ajk_bjk"),
                    strategy = korvaneStrategy(seed = 2L), comm = korvaneCommunicator())
  expect_s4_class(fit, "KorvaneFit")
  expect_equal(fit@criteria$K, 2:3)
  expect_true(all(is.finite(fit@criteria$ICL)))
  expect_length(fit@classification, nrow(data))
  expect_equal(dim(fitted(fit)), c(nrow(data), fit@nbCluster))
  expect_identical(levels(factor(data$c1)), fit@levels$c1)
})

test_that("korvaneMPI() refuses what it cannot distribute, and names the process", {
  data <- fixture()[c("g1", "p1")]
  expect_error(korvaneMPI(data, 2L, strategy = korvaneStrategy(missing = "sample"),
                          comm = korvaneCommunicator()),
               "process 0 of 1: korvaneMPI\\(\\) does not draw missing values")
  expect_error(korvaneMPI(data, 2L, comm = list(rank = 0L)),
               "'comm' must be an Rmpi communicator number or a list made by korvaneCommunicator")
  expect_error(korvaneCommunicator(rank = 2L, size = 2L), "the rank of 'comm' must be below its size")
  bad <- data
  bad$p1[5] <- -1
  expect_error(korvaneMPI(bad, 2L, models = c(p1 = "Gamma_ajk_bjk"), comm = korvaneCommunicator()),
               "process 0 of 1: column 'p1' of 'data' has the value -1 in row 5")
  # Constant on this process, but not over both: only all rows decide.
  other <- korvaneCommunicator(rank = 0L, size = 2L, sum = function(x) x + x,
                               gather = function(object) {
                                 twin <- object
                                 if (is.list(twin) && !is.null(twin$min)) twin$max <- twin$max + 1
                                 list(object, twin)
                               })
  constant <- data.frame(g1 = rep(1, 20), g2 = rnorm(20))
  expect_silent(korv$joinColumns(other, korv$prepareLocalRows(constant, NULL, korvaneStrategy(),
                                                              "ICL", 1L)))
  expect_error(korv$joinColumns(twoCopies, korv$prepareLocalRows(constant, NULL, korvaneStrategy(),
                                                                 "ICL", 1L)),
               "column 'g1' has a single distinct value \\(1\\) over the rows of every process")
})

test_that("the distributed routine writes into a copy of a results object that R shares, not into it", {
  data <- fixture()[c("g1", "n1")]
  set.seed(6)
  labels <- sample.int(2L, nrow(data), replace = TRUE)
  v <- distributedVariables(korvaneCommunicator(), data, c(n1 = "Poisson_ljk"))
  r <- korvaneResults()
  m <- korvaneModel(strategy = emOnlyStrategy(), results = r)
  status <- .Call("RKorvane_korvaneDistributed", v$variables, m, 2L, labels, as.double(v$N),
                  NULL, PACKAGE = "RKorvane")
  expect_identical(status, "")
  expect_identical(r, korvaneResults())
  expect_identical(m@results@nbCluster, 2L)
  expect_length(m@results@partition, nrow(data))
})

test_that("korvaneMPI() in one process takes interval cells as korvane() does", {
  # (more than twice the start's subsample: on fewer rows korvane() starts on
  # every row and compares two climbs, which korvaneMPI() does not)
  set.seed(4)
  n <- 2600L
  z <- sample.int(2L, n, replace = TRUE)
  data <- data.frame(g = rnorm(n, c(0, 4)[z]), p = rgamma(n, c(2, 9)[z], 1), k = rpois(n, c(1, 6)[z]))
  lower <- upper <- matrix(NA_real_, n, 3L, dimnames = list(NULL, names(data)))
  cut <- which(data$g < -1)
  upper[cut, "g"] <- -1
  more <- sample(which(data$k >= 4), 50L)
  lower[more, "k"] <- 4
  narrow <- sample.int(n, 10L)
  lower[narrow, "p"] <- data$p[narrow]
  upper[narrow, "p"] <- data$p[narrow] + 1e-9
  data[!is.na(lower) | !is.na(upper)] <- NA
  models <- c(g = "Gaussian_sjk", p = "Gamma_ajk_bjk", k = "Poisson_ljk")
  strategy <- korvaneStrategy(seed = 3L)
  single <- korvane(data, 2:3, models = models, strategy = strategy, lower = lower, upper = upper)
  one <- korvaneMPI(data, 2:3, models = models, strategy = strategy, lower = lower, upper = upper,
                    comm = korvaneCommunicator())
  expect_equal(one@criteria[c("logLik", "BIC", "ICL")], single@criteria[c("logLik", "BIC", "ICL")],
               tolerance = 1e-12)
  expect_equal(one@results@imputed, single@results@imputed, tolerance = 1e-10)
  lower[cut[1L], "g"] <- 5
  expect_error(korvaneMPI(data, 2L, models = models, lower = lower, upper = upper,
                          comm = korvaneCommunicator()),
               "process 0 of 1: column 'g' of 'data', row [0-9]+: the lower bound is above the upper bound")
})

test_that("korvaneMPI() leaves the caller's rows as they were, though it standardises in place", {
  # The data matrix is written in place (standardised, narrow cells set):
  # a matrix the caller holds must be copied first, never written.
  one <- korvaneCommunicator()
  rows <- fixture()[c("g1", "p1")]
  models <- c(g1 = "Gaussian_sjk", p1 = "Gamma_ajk_bjk")
  for (data in list(as.matrix(rows), rows)) {
    before <- serialize(data, NULL)
    fit <- korvaneMPI(data, 2:3, models = models, strategy = korvaneStrategy(seed = 2L), comm = one)
    expect_identical(serialize(data, NULL), before)
    expect_identical(unname(fit@data), unname(as.matrix(rows)))
  }
})

test_that("the chosen K's posteriors made again from its estimate are the run's, else it runs again", {
  one <- korvaneCommunicator()
  # (more rows than the start's subsample, which then draws from them)
  set.seed(5)
  n <- 2600L
  z <- sample.int(3L, n, replace = TRUE)
  data <- data.frame(g = rnorm(n, c(0, 4, 8)[z]), p = rgamma(n, c(2, 9, 20)[z], 1),
                     c = factor(c("u", "v", "w")[(z + rbinom(n, 1, 0.2)) %% 3L + 1L]))
  local <- korv$prepareLocalRows(data, c(p = "Gamma_ajk_bjk"), korvaneStrategy(), "ICL", 1L)
  global <- korv$joinColumns(one, local)
  standard <- korv$globalStandardisation(one, global$x, global$models)
  # (the variables of korvaneMPI(): the columns standardised, lent by number)
  held <- new.env()
  held$x <- global$x
  korv$standardiseInPlace(held, global$models, standard, global$levels)
  variables <- korv$borrowedVariables(held$x, global$models, global$levels)
  strategy <- korvaneStrategy()
  strategy@seed <- NA_integer_
  run <- korv$fitOneK(one, colnames(global$x), variables, global$models, standard, global$levels,
                      strategy, 3L, 7L, global, 1L)
  expect_identical(run@status, "ok")
  estimate <- attr(run, "estimate")
  again <- korv$distributedMemberships(one, korv$withoutMemberships(run), estimate, variables,
                                       strategy, 1L, rerun = function() stop("fitted again"))
  expect_identical(again@proba, run@proba)
  expect_identical(again@partition, run@partition)
  # A log-likelihood that is not the run's: its probabilities would not be either.
  estimate$lnlikelihood <- estimate$lnlikelihood * (1 + 1e-15)
  expect_error(korv$distributedMemberships(one, run, estimate, variables, strategy, 1L,
                                           rerun = function() stop("fitted again")),
               "fitted again")
})

test_that("the random starts of korvaneMPI() in one process are those of korvane()", {
  # (the draws are korvane()'s, the random parameters' rows read through the
  # reduction; the first estimation is korvane()'s, with a prior its MAP
  # M-step, without one its robust estimators (a Gamma column's moments),
  # their sums added through the reduction)
  data <- fixture()[c("g1", "p1", "c1", "n1")]
  data$g1[c(3, 40)] <- NA
  data$c1[7] <- NA
  cases <- expand.grid(init = c("randomClassInit", "randomFuzzyInit", "randomInit"),
                       prior = c("default", "none"), gamma = c("Gamma_ajk_bjk", "Gamma_ajk_bj"),
                       stringsAsFactors = FALSE)
  for (r in seq_len(nrow(cases))) {
    case <- cases[r, ]
    models <- c(g1 = "Gaussian_s", p1 = case$gamma, n1 = "Poisson_ljk")
    # korvaneMPI() makes no split-and-merge moves; korvane() would at K = 3.
    strategy <- korvaneStrategy(seed = 8L, initMethod = case$init, prior = case$prior,
                                nbEMIter = 5L, splitMerge = FALSE)
    strategy@nbIter <- 0L
    strategy@nbBurnInIter <- 0L
    single <- korvane(data, 2:3, models = models, strategy = strategy)
    one <- korvaneMPI(data, 2:3, models = models, strategy = strategy, comm = korvaneCommunicator())
    expect_true(all(single@criteria$status == "ok"), label = paste(case, collapse = " "))
    expect_equal(one@criteria$logLik, single@criteria$logLik, tolerance = 1e-12,
                 label = paste(case, collapse = " "))
  }
})
