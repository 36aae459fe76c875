# Data at the edges of what the models can take, for both models, run from
# R: each run ends in a result, an R error or a warning, and a result said
# to be "ok" has a finite log-likelihood and posterior probabilities that
# are numbers. Larger cases (d = 500 with more samples, 1e4 samples) are in
# the fuzzing's table (tools/fuzz.R).

# The outcome of one clustering: "error", "warning" or "ok", with the
# results object of the last two.
clusterOutcome <- function(columns, model, K, strategy) {
  vars <- lapply(seq_len(ncol(columns)), function(j)
    korvaneVariable(columns[, j], id = "x", model = model, listMissing = list()))
  m <- korvaneModel(strategy = strategy)
  warned <- FALSE
  error <- tryCatch({
    utils::capture.output(withCallingHandlers(callRoutine(vars, m, K), warning = function(w) {
      warned <<- TRUE
      invokeRestart("muffleWarning")
    }))
    NULL
  }, error = identity)
  if (!is.null(error)) return(list(outcome = "error", message = conditionMessage(error)))
  list(outcome = if (warned) "warning" else "ok", results = m@results)
}

test_that("degenerate data end in a result, an R error or a warning, never a failed success", {
  set.seed(21)
  base <- matrix(rgamma(60, 3), 30, 2)
  rows <- list(
    list(name = "n = 1", x = matrix(2, 1, 1), K = 1L),
    list(name = "n = 1, two variables", x = matrix(c(2, 3), 1, 2), K = 1L),
    list(name = "K = n", x = base[1:5, ], K = 5L),
    list(name = "a constant column", x = cbind(base[, 1], 5), K = 2L),
    list(name = "every column constant", x = matrix(5, 30, 2), K = 2L),
    list(name = "three distinct rows, K = 2", x = base[rep(1:3, 10), ], K = 2L),
    list(name = "three distinct rows, K = 4", x = base[rep(1:3, 10), ], K = 4L),
    list(name = "values near 1e-300", x = base * 1e-300, K = 2L),
    list(name = "subnormal values", x = base * 1e-310, K = 2L),
    list(name = "values near 1e300", x = base * 1e300, K = 2L),
    list(name = "1e-300 and 1e300 in one column", x = cbind(rep(c(1e-300, 1e300), 15), base[, 2]),
         K = 2L),
    list(name = "one outlier of 1e300", x = rbind(base[-1, ], c(1e300, 1)), K = 2L),
    list(name = "one outlier of 1e15", x = rbind(base[-1, ], c(1e15, 1)), K = 2L),
    list(name = "d = 500", x = matrix(rgamma(20 * 500, 3), 20, 500), K = 2L)
  )
  strategies <- list(none = list(nbIter = 0L, nbBurnInIter = 0L),
                     short = list(nbIter = 5L, nbBurnInIter = 5L, nbEMIter = 20L))
  for (row in rows) for (model in c("Gaussian_sjk", "Gamma_ajk_bjk"))
    for (init in c("randomInit", "randomClassInit", "randomFuzzyInit"))
      for (plan in names(strategies)) {
        strategy <- do.call(korvaneStrategy, c(list(initMethod = init, nbTrialInInit = 2L,
                                                    seed = 1L), strategies[[plan]]))
        info <- paste(row$name, model, init, plan)
        run <- clusterOutcome(row$x, model, row$K, strategy)
        if (run$outcome == "error") {
          expect_match(run$message, "[a-z]{4}", info = info)
          expect_no_match(run$message, "unknown reason", info = info)
          next
        }
        res <- run$results
        expect_identical(res@nbCluster, row$K, info = info)
        expect_identical(dim(res@proba), c(nrow(row$x), row$K), info = info)
        if (run$outcome == "ok") {
          expect_identical(res@status, "ok", info = info)
          expect_true(is.finite(res@lnlikelihood), info = info)
          expect_true(all(is.finite(res@proba)), info = info)
          expect_true(all(res@partition %in% seq_len(row$K)), info = info)
        } else {
          expect_false(identical(res@status, "ok"), info = info)
        }
      }
})
