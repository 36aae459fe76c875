# The fitted mixture evaluated in R from the parameters the routine returns:
# used by predict() and by the density plot.

# log(p_k) + log f_k(x_i) for every row i and cluster k (n x K): the
# proportions plus, for every data set, the log-density of its columns of
# `x` (the columns of the data in their original order, as the parameters'
# `positions` count them).
weightedLogDensities <- function(x, results) {
  K <- results@nbCluster
  out <- matrix(log(results@proportions), nrow(x), K, byrow = TRUE)
  for (set in results@parameters) {
    model <- modelTable[[canonicalModel(set$model)]]
    columns <- x[, set$positions, drop = FALSE]
    for (k in seq_len(K)) out[, k] <- out[, k] + model$logDensity(columns, set, k)
  }
  out
}

# The results of `nbCluster` clusters in `object`, or an error saying which K
# the object holds.
fitFor <- function(object, nbCluster) {
  results <- if (length(nbCluster) == 1L) object@fits[[as.character(nbCluster)]]
  if (is.null(results)) {
    stop(sprintf("'nbCluster' must be one of the K fitted: %s",
                 paste(names(object@fits), collapse = ", ")), call. = FALSE)
  }
  if (!succeeded(results)) {
    stop(sprintf("the clustering with K = %s did not succeed: %s (the routine's report is its status in the slot 'runs')",
                 nbCluster, lostKText(as.integer(nbCluster), object@runs, object@criteria,
                                      object@data, object@models)),
         call. = FALSE)
  }
  results
}

# The posterior probabilities of the data clustered under `results`: those
# the routine wrote when the fit kept them, else those of the routine's
# E-step at the estimate (every interval, finite-set and drawn cell counted
# as in the clustering), else (an object without its frame) computed from
# the parameters and the observed cells.
membershipsOf <- function(object, results) {
  if (nrow(results@proba) == nrow(object@data)) return(results@proba)
  proba <- routineMemberships(object, results)
  if (!is.null(proba)) return(proba)
  posteriorProbabilities(weightedLogDensities(object@data, results), object@data, results,
                         what = "the clustering")
}

# The parameters of every data set with their rows named by cluster and
# their columns by the data's columns; for a categorical data set, `proba`:
# one matrix per variable, its columns named by the variable's `levels`.
namedParameters <- function(results, columns, levels = list()) {
  clusters <- paste("cluster", seq_len(results@nbCluster))
  lapply(results@parameters, function(set) {
    if (identical(canonicalModel(set$model), "Categorical_pjk")) {
      return(list(proba = levelProbabilities(set, columns, levels, clusters)))
    }
    model <- modelTable[[canonicalModel(set$model)]]
    matrices <- set[model$parameters]
    named <- columns[set$positions]
    if (isTRUE(model$jointCells)) {
      # The covariances: one d x d matrix per cluster, named by column.
      cov <- lapply(seq_len(results@nbCluster), function(k) {
        matrix(set$cov[k, ], length(named), length(named), dimnames = list(named, named))
      })
      names(cov) <- clusters
      matrices$cov <- cov
    }
    lapply(matrices, function(m) {
      if (is.matrix(m)) dimnames(m) <- list(clusters, named)
      m
    })
  })
}

# Colours for K clusters that stay apart from one another (Okabe-Ito for up
# to eight, without its black).
clusterColours <- function(K) {
  if (K <= 8L) unname(grDevices::palette.colors(K + 1L, "Okabe-Ito")[-1L])
  else grDevices::hcl.colors(K, "Dark 3")
}

# "cluster 1", ..., "cluster K": the names of the clusters on every matrix
# and vector of the user layer.
clusterNames <- function(K) paste("cluster", seq_len(K))

# The row names of a data frame or matrix the user gave, or NULL when it has
# none or only R's automatic 1, 2, ..., n (which say nothing and, on large
# data, would cost a string per row).
userRowNames <- function(data) {
  if (is.data.frame(data)) {
    if (.row_names_info(data) > 0L) rownames(data) else NULL
  } else if (is.matrix(data)) {
    rownames(data)
  } else {
    NULL
  }
}
