# Simulated data of the categorical and count models, and a plain EM for
# the latent class model written independently of the package.

# Latent class data: clusters of `sizes`, one factor per entry of `nbLevels`;
# in cluster k each variable takes one level (a different one for each
# cluster where it can) with probability `top`, the others share the rest.
simulateLatentClass <- function(sizes = c(300, 300, 400), nbLevels = c(3, 4, 5, 3, 4, 5),
                                top = 0.75, seed = 21) {
  set.seed(seed)
  K <- length(sizes)
  truth <- rep(seq_len(K), sizes)
  proba <- lapply(seq_along(nbLevels), function(j) {
    L <- nbLevels[j]
    t(vapply(seq_len(K), function(k) {
      p <- rep((1 - top) / (L - 1), L)
      p[(k + j - 2) %% L + 1] <- top
      p
    }, numeric(L)))
  })
  frame <- as.data.frame(lapply(seq_along(nbLevels), function(j) {
    L <- nbLevels[j]
    codes <- vapply(truth, function(k) sample.int(L, 1L, prob = proba[[j]][k, ]), integer(1))
    factor(letters[codes], levels = letters[seq_len(L)])
  }), col.names = paste0("v", seq_along(nbLevels)))
  list(truth = truth, frame = frame, proba = proba)
}

# The estimated clusters in the order of the true ones (each estimated
# cluster mapped to the true cluster most of its rows belong to).
matchClusters <- function(estimated, truth) {
  counts <- table(estimated, truth)
  as.integer(colnames(counts)[apply(counts, 1L, which.max)])
}

# Plain EM of the latent class model on the codes `x` (n x d) from the
# posterior probabilities `t` (n x K), until the log-likelihood gains less
# than 1e-13 of itself; returns the last log-likelihood.
emLatentClass <- function(x, t, maxIter = 5000L) {
  n <- nrow(x)
  K <- ncol(t)
  previous <- -Inf
  for (iter in seq_len(maxIter)) {
    nk <- colSums(t)
    logf <- matrix(log(nk / n), n, K, byrow = TRUE)
    for (j in seq_len(ncol(x))) {
      L <- max(x[, j])
      indicator <- outer(x[, j], seq_len(L), "==") * 1
      p <- crossprod(t, indicator) / nk        # K x L
      logf <- logf + t(log(p))[x[, j], , drop = FALSE]
    }
    top <- apply(logf, 1L, max)
    lnRow <- top + log(rowSums(exp(logf - top)))
    lnL <- sum(lnRow)
    t <- exp(logf - lnRow)
    if (lnL - previous < 1e-13 * abs(lnL)) break
    previous <- lnL
  }
  lnL
}
