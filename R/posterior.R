# Posterior probabilities of the clusters from the weighted log-densities
# log(p_k) + log f_k(x_i), computed in log space so that no finite row ends
# in NaN.
#
# A row whose largest term is finite is scaled by it (the log-sum-exp form).
# A row far from every cluster has every term -Inf: each density is below
# the smallest double. Its posterior is the limit of the ratio of densities,
# which the leading terms decide: with T_k = -log f_k(x) (a sum of squares
# for a Gaussian, of x / scale for a Gamma), log T_k can be computed where
# T_k cannot, and T_k - T_l > 1e300 as soon as log T_k > log T_l by more than
# the rounding of log T (T itself being beyond the largest double). The
# cluster of the smallest log T then has probability 1. Where two clusters
# are tied on log T, or two have an infinite density (a zero standard
# deviation), the limit is not defined by the parameters and the row is NA,
# with a warning naming the rows.

# `x` and `results` are the data and the fit the log-densities come from,
# needed only for the rows far from every cluster; `what` names the caller
# in the warning.
posteriorProbabilities <- function(logDensities, x = NULL, results = NULL,
                                   what = "predict()") {
  n <- nrow(logDensities)
  K <- ncol(logDensities)
  proba <- matrix(NA_real_, n, K)
  if (n == 0L) return(proba)
  top <- suppressWarnings(apply(logDensities, 1L, max))  # NaN for a row holding a NaN
  regular <- is.finite(top)
  if (any(regular)) {
    scaled <- exp(logDensities[regular, , drop = FALSE] - top[regular])
    proba[regular, ] <- scaled / rowSums(scaled)
  }
  # An infinite density (a point mass at the row's value) takes all of the
  # probability when it is alone.
  for (i in which(!is.na(top) & top == Inf)) {
    infinite <- which(logDensities[i, ] == Inf)
    if (length(infinite) == 1L) proba[i, ] <- replace(numeric(K), infinite, 1)
  }
  far <- which(!is.na(top) & top == -Inf)
  if (length(far) > 0L && !is.null(x) && !is.null(results)) {
    lnT <- lnLeadingTerms(x[far, , drop = FALSE], results)
    for (r in seq_along(far)) {
      values <- lnT[r, ]
      if (anyNA(values)) next
      best <- which.min(values)
      gap <- sort(values, partial = min(2L, K))[min(2L, K)] - values[best]
      if (K == 1L || (is.finite(values[best]) && gap > 64 * .Machine$double.eps * abs(values[best]))) {
        proba[far[r], ] <- replace(numeric(K), best, 1)
      }
    }
  }
  undefined <- which(is.na(proba[, 1L]))
  if (length(undefined) > 0L) {
    shown <- paste(utils::head(undefined, 10L), collapse = ", ")
    if (length(undefined) > 10L) shown <- paste0(shown, ", ...")
    warning(sprintf(paste0("%s: the posterior probabilities of %d row(s) (%s) cannot be computed: ",
                           "the row is too far from every cluster (or has a combination of ",
                           "levels no cluster has), or at a point mass of two clusters, for the ",
                           "parameters to decide; they are NA"),
                    what, length(undefined), shown), call. = FALSE)
  }
  proba
}

# log T_k for every row of `x` and cluster k, T_k being the sum over all
# the data sets' columns of the leading term of -log f_k (n x K). A model
# without a leading term gives NA, which leaves its far rows undecided.
lnLeadingTerms <- function(x, results) {
  K <- results@nbCluster
  out <- matrix(-Inf, nrow(x), K)
  for (set in results@parameters) {
    model <- modelTable[[canonicalModel(set$model)]]
    if (is.null(model$lnLeadingTerm)) return(matrix(NA_real_, nrow(x), K))
    columns <- x[, set$positions, drop = FALSE]
    for (k in seq_len(K)) out[, k] <- lnAdd(out[, k], model$lnLeadingTerm(columns, set, k))
  }
  out
}

# log(exp(a) + exp(b)), element-wise, without overflow.
lnAdd <- function(a, b) {
  top <- pmax(a, b)
  ifelse(top == -Inf, -Inf, top + log(exp(a - top) + exp(b - top)))
}

# log(sum_j exp(m[, j])) for every row of m; an NA entry (a missing cell)
# adds nothing.
lnRowSums <- function(m) {
  out <- rep(-Inf, nrow(m))
  for (j in seq_len(ncol(m))) out <- lnAdd(out, ifelse(is.na(m[, j]), -Inf, m[, j]))
  out
}
