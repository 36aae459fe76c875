# The pieces the views of plot.KorvaneFit() share: the variables drawn,
# one column's law in one cluster, symbols, transparency, legends, and the
# measures behind the profile and discrimination views.

# Symbols for K clusters: filled ones first, then open ones.
clusterSymbols <- function(K) rep_len(c(16L, 17L, 15L, 18L, 1L, 2L, 0L, 5L, 6L, 3L, 4L, 8L), K)

# The transparency of points at n rows drawn: opaque up to 1000 rows, then
# fading so that the density of the cloud stays visible.
pointAlpha <- function(n) min(1, max(0.04, sqrt(1000 / max(n, 1))))

# The rows drawn in a scatter plot: all of them up to `most`, otherwise a
# random sample of `most` (R's random stream left as it was); in a random
# order either way, so that no cluster is drawn over the others.
drawnRows <- function(n, most = 20000L) {
  withLocalStream({
    set.seed(n)
    if (n > most) sample.int(n, most) else sample.int(n)
  })
}

# The columns named or numbered by `variables` (NULL: all), checked against
# the data's columns.
selectVariables <- function(x, variables) {
  columns <- colnames(x@data)
  if (is.null(variables)) return(columns)
  if (is.numeric(variables)) {
    bad <- variables[is.na(variables) | variables < 1 | variables > length(columns) |
                       variables != round(variables)]
    if (length(bad) > 0L) {
      stop(sprintf("'variables' must be column names or numbers 1 to %d, not %s", length(columns),
                   format(bad[1L])), call. = FALSE)
    }
    return(unique(columns[variables]))
  }
  if (!is.character(variables) || anyNA(variables) || length(variables) == 0L) {
    stop("'variables' must be column names or numbers of the data clustered", call. = FALSE)
  }
  unknown <- setdiff(variables, columns)
  if (length(unknown) > 0L) {
    stop(sprintf("'variables' names '%s', which is not a column of the data clustered (%s)",
                 unknown[1L], paste(utils::head(columns, 10L), collapse = ", ")), call. = FALSE)
  }
  unique(variables)
}

# The numeric columns among `chosen`; when the caller chose none and there
# are more than `most`, the `most` of largest discriminative power.
numericVariables <- function(x, results, chosen, asked, most = 6L) {
  numeric <- setdiff(chosen, names(x@levels))
  if (asked || length(numeric) <= most) return(numeric)
  power <- discriminativePower(x, results)[numeric]
  numeric[sort(order(power, decreasing = TRUE)[seq_len(most)])]
}

# The parameters of column `name` alone in `results`, as a data set of one
# column: list(model, set), for the model's logDensity().
columnSet <- function(x, results, name) {
  j <- match(name, colnames(x@data))
  for (set in results@parameters) {
    at <- match(j, set$positions)
    if (is.na(at)) next
    model <- canonicalModel(set$model)
    one <- set
    one$positions <- j
    if (identical(model, "Categorical_pjk")) {
      L <- set$nbLevels[1L, ]
      offset <- c(0, cumsum(L))[at]
      one$proba <- set$proba[, offset + seq_len(L[at]), drop = FALSE]
      one$nbLevels <- set$nbLevels[, at, drop = FALSE]
    } else if (jointCellsModel(model)) {
      # A column's marginal law: its mean and its variance.
      d <- length(set$positions)
      one$mean <- set$mean[, at, drop = FALSE]
      one$cov <- set$cov[, (at - 1L) * d + at, drop = FALSE]
    } else {
      for (p in modelTable[[model]]$parameters) one[[p]] <- set[[p]][, at, drop = FALSE]
    }
    return(list(model = model, set = one))
  }
  stop(sprintf("column '%s' has no parameters in the fit", name), call. = FALSE)
}

# log f_kj(values) of column `name` for every value and cluster (n x K).
columnLogDensities <- function(x, results, name, values) {
  cs <- columnSet(x, results, name)
  law <- modelTable[[cs$model]]
  m <- matrix(values, ncol = 1L)
  out <- vapply(seq_len(results@nbCluster), function(k) law$logDensity(m, cs$set, k),
                numeric(length(values)))
  matrix(out, length(values), results@nbCluster)
}

# The mean of column `name` in every cluster under its model (for a
# categorical column, NA).
clusterMeans <- function(x, results, name) {
  cs <- columnSet(x, results, name)
  switch(cs$model,
         Gaussian_sjk = , Gaussian_s = , Gaussian_Ck = , Gaussian_C = cs$set$mean[, 1L],
         Gamma_ajk_bjk = , Gamma_ajk_bj = cs$set$shape[, 1L] * cs$set$scale[, 1L],
         Poisson_ljk = cs$set$lambda[, 1L],
         rep(NA_real_, results@nbCluster))
}

# The discriminative power of every column: twice the gain in
# log-likelihood of the column's observed cells from the cluster laws of
# the fit over the one law of the same model fitted to the whole column,
#   D_j = 2 sum_i [ sum_k t_ik log f_kj(x_ij) - log g_j(x_ij) ],
# t_ik the posterior probabilities, g_j the maximum-likelihood law of one
# cluster (a Gaussian of the column's mean and standard deviation, a Gamma
# of its maximum-likelihood shape, a Poisson of its mean, the level
# frequencies). A column the clusters do not tell apart has D_j near 0; it
# is in the units of a likelihood-ratio statistic (a deviance), so columns
# of different kinds compare.
discriminativePower <- function(x, results) {
  proba <- membershipsOf(x, results)
  columns <- colnames(x@data)
  power <- vapply(columns, function(name) {
    values <- x@data[, name]
    seen <- !is.na(values)
    if (!any(seen)) return(NA_real_)
    values <- values[seen]
    cluster <- columnLogDensities(x, results, name, values)
    t <- proba[seen, , drop = FALSE]
    within <- sum(ifelse(t > 0, t * cluster, 0))
    2 * (within - sum(oneLawLogDensity(columnSet(x, results, name)$model, values)))
  }, numeric(1))
  stats::setNames(power, columns)
}

# log g(values) under the maximum-likelihood law of `model` fitted to
# `values` as one cluster.
oneLawLogDensity <- function(model, values) {
  switch(model,
         Gaussian_sjk = , Gaussian_s = {
           s <- sqrt(mean((values - mean(values))^2))
           stats::dnorm(values, mean(values), s, log = TRUE)
         },
         Gamma_ajk_bjk = , Gamma_ajk_bj = {
           # The shape solves log(a) - digamma(a) = log(mean) - mean(log x).
           target <- log(mean(values)) - mean(log(values))
           shape <- if (target > 0) {
             stats::uniroot(function(a) log(a) - digamma(a) - target, c(1e-8, 1e8),
                            tol = 1e-10)$root
           } else {
             1e8
           }
           stats::dgamma(values, shape = shape, scale = mean(values) / shape, log = TRUE)
         },
         Poisson_ljk = stats::dpois(values, mean(values), log = TRUE),
         Categorical_pjk = {
           frequencies <- tabulate(values) / length(values)
           log(frequencies[values])
         })
}

# A legend of the K clusters in the outer margin at the bottom of the
# device, one row, after a multi-panel plot.
outerClusterLegend <- function(K, sizes = NULL, lines = FALSE, points = TRUE) {
  old <- graphics::par(fig = c(0, 1, 0, 1), oma = c(0, 0, 0, 0), mar = c(0, 0, 0, 0), new = TRUE)
  on.exit(graphics::par(old))
  graphics::plot.new()
  labels <- clusterNames(K)
  if (!is.null(sizes)) labels <- sprintf("%s (%s)", labels, format(sizes, big.mark = ",", trim = TRUE))
  graphics::legend("bottom", legend = labels, col = clusterColours(K),
                   pch = if (points) clusterSymbols(K) else NA, lty = if (lines) 1 else NA,
                   lwd = 2, horiz = K <= 4L, ncol = if (K <= 4L) 1L else min(K, 4L),
                   bty = "n", cex = 0.9, xpd = NA)
}

# A title over a multi-panel plot and, beneath it, a note in smaller type
# wrapped to the device's width.
outerTitle <- function(main, note = NULL, above = 0) {
  graphics::mtext(main, side = 3, outer = TRUE, line = above + if (is.null(note)) 1.2 else 2.2,
                  font = 2, cex = 1.1)
  if (!is.null(note)) {
    width <- max(30L, floor(graphics::par("din")[1L] * 12))
    graphics::mtext(paste(strwrap(note, width), collapse = "\n"), side = 3, outer = TRUE,
                    line = above + 0.4, cex = 0.75, col = "grey30")
  }
}

# A note naming the columns left out of a view, shortened past a few.
leftOutNote <- function(names, why) {
  if (length(names) == 0L) return(NULL)
  shown <- paste(utils::head(names, 5L), collapse = ", ")
  if (length(names) > 5L) shown <- sprintf("%s and %d more", shown, length(names) - 5L)
  sprintf("%s: %s", why, shown)
}

# An ellipse holding 95% of a diagonal Gaussian of centre `centre` and
# standard deviations `sd` (two-vector each), as x and y coordinates.
gaussianEllipse <- function(centre, sd, level = 0.95, covariance = NULL) {
  r <- sqrt(stats::qchisq(level, 2))
  angle <- seq(0, 2 * pi, length.out = 100L)
  if (!is.null(covariance)) {
    # The ellipse of a 2 x 2 covariance: the unit circle through its
    # Cholesky factor.
    R <- chol(covariance)
    circle <- rbind(cos(angle), sin(angle))
    points <- t(R) %*% circle * r
    return(list(x = centre[1L] + points[1L, ], y = centre[2L] + points[2L, ]))
  }
  list(x = centre[1L] + r * sd[1L] * cos(angle), y = centre[2L] + r * sd[2L] * sin(angle))
}

# The 2 x 2 covariance of columns `across` and `down` in cluster k when both
# are of one full-covariance data set of `results`; NULL otherwise.
pairCovariance <- function(x, results, across, down, k) {
  a <- match(across, colnames(x@data))
  b <- match(down, colnames(x@data))
  for (set in results@parameters) {
    if (!jointCellsModel(canonicalModel(set$model))) next
    ia <- match(a, set$positions)
    ib <- match(b, set$positions)
    if (is.na(ia) || is.na(ib)) next
    sigma <- clusterCovariance(set, k)
    return(sigma[c(ia, ib), c(ia, ib)])
  }
  NULL
}
