# Helpers of the tests of korvane() and of the methods on its result.

# A short strategy for the tests that check behaviour, not accuracy.
quickStrategy <- function(...) {
  korvaneStrategy(nbIter = 30L, nbBurnInIter = 10L, nbEMIter = 50L, ...)
}

# The largest log-likelihood a plain EM for a mixture of K diagonal
# Gaussians reaches on `x` from `nbStart` random partitions: an estimate of
# the maximum written independently of the package. Starts that leave a
# cluster with fewer than two rows are dropped.
emDiagonalGaussian <- function(x, K, nbStart = 30L, maxIter = 2000L) {
  x <- as.matrix(x)
  n <- nrow(x)
  best <- -Inf
  for (start in seq_len(nbStart)) {
    t <- diag(K)[sample.int(K, n, replace = TRUE), , drop = FALSE]
    previous <- -Inf
    for (iter in seq_len(maxIter)) {
      nk <- colSums(t)
      if (any(nk < 2)) break
      mu <- crossprod(t, x) / nk
      sigma <- sqrt(pmax(crossprod(t, x^2) / nk - mu^2, 0))
      logf <- sapply(seq_len(K), function(k) {
        log(nk[k] / n) + colSums(dnorm(t(x), mu[k, ], sigma[k, ], log = TRUE))
      })
      top <- apply(logf, 1, max)
      lnRow <- top + log(rowSums(exp(logf - top)))
      lnL <- sum(lnRow)
      t <- exp(logf - lnRow)
      if (abs(lnL - previous) <= 1e-10 * abs(lnL)) break
      previous <- lnL
    }
    if (all(nk >= 2) && is.finite(lnL)) best <- max(best, lnL)
  }
  best
}

# `expr` with the warnings it raises collected rather than shown.
collectWarnings <- function(expr) {
  warnings <- character(0)
  value <- withCallingHandlers(expr, warning = function(w) {
    warnings <<- c(warnings, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  list(value = value, warnings = warnings)
}
