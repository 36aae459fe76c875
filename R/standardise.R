# korvane() fits its models to standardised columns and reports the fit on
# the data's own scale. The Gaussian and Gamma families are closed under
# the affine maps their parameters absorb (x = c + s z for a Gaussian, x = s z
# for a Gamma), so the fit of the standardised data, mapped back, is the fit
# of the data, whatever their scale: data multiplied by 1e154 or 1e-300, or
# shifted by 1e12, give the same partition and the scaled parameters, where
# the routine would otherwise square values beyond the range of doubles.
#
# For x = f (c + s z) with f a power of two (2 for data within a factor of 4
# of the largest double, 1 otherwise; halving is exact there), a column's
# log-density is log f_z(z) - log(f s), so lnL(x) = lnL(z) - n sum_j log(f_j s_j).

# How a model's columns are standardised is its entry's `standardise` in
# modelTable (models.R): whether a column is centred (a location model), and
# whether its scale is its own or shared by the columns of its data set (one
# standard deviation for all of them). A model without one is left as it is.

# The factor f, centre c and scale s of every column of `x`, a data frame or
# a matrix whose columns asDataMatrix() accepted (NA cells not
# looked at): c the mean, s the root mean square of x - c (or of x for a
# model without location), computed so that no sum or square overflows or
# underflows.
standardisation <- function(x, models) {
  d <- length(models)
  out <- list(factor = rep(1, d), center = numeric(d), scale = rep(1, d))
  # A data frame's columns are read where they are, without a copy.
  values <- function(j) {
    column <- if (is.data.frame(x)) .subset2(x, j) else x[, j]
    if (anyNA(column)) column[!is.na(column)] else column
  }
  # Small data with many columns: every column with a rule of its own in
  # one vectorised pass, where no value can overflow or underflow a square.
  done <- integer(0)
  large <- as.numeric(NROW(x)) * d >= 1e6
  collect <- largeData(NROW(x), d)
  if (!large) {
    perColumn <- which(vapply(models, function(model) {
      rule <- modelTable[[model]]$standardise
      !is.null(rule) && rule$scale == "column"
    }, logical(1), USE.NAMES = FALSE))
    m <- as.matrix(if (is.data.frame(x)) x[perColumn] else x[, perColumn, drop = FALSE])
    size <- abs(m[m != 0])
    if (length(perColumn) > 0L && !anyNA(m) &&
        (length(size) == 0L || (max(size) < 1e100 && min(size) > 1e-100))) {
      location <- vapply(models[perColumn], function(model) modelTable[[model]]$standardise$location,
                         logical(1), USE.NAMES = FALSE)
      center <- ifelse(location, colMeans(m), 0)
      scale <- sqrt(colMeans((m - rep(center, each = nrow(m)))^2))
      # A constant column, or one whose spread is lost to rounding, takes the
      # careful path below.
      careful <- !(is.finite(scale) & scale > 1e-12 * apply(abs(m), 2L, max))
      out$center[perColumn[!careful]] <- center[!careful]
      out$scale[perColumn[!careful]] <- scale[!careful]
      done <- perColumn[!careful]
    }
  }
  for (model in unique(models)) {
    rule <- modelTable[[model]]$standardise
    if (is.null(rule)) next
    columns <- setdiff(which(models == model), done)
    groups <- if (rule$scale == "set") list(columns) else as.list(columns)
    for (group in groups) {
      top <- max(vapply(group, function(j) max(abs(values(j)), 0), numeric(1)))
      factor <- if (top > .Machine$double.xmax / 4) 2 else 1
      centred <- lapply(group, function(j) {
        v <- if (factor == 1) values(j) else values(j) / factor
        out$center[j] <<- if (rule$location) scaledMean(v) else 0
        v - out$center[j]
      })
      out$factor[group] <- factor
      out$scale[group] <- rootMeanSquare(if (length(centred) == 1L) centred[[1L]] else unlist(centred))
      # The temporaries of a column go before the next one's are made.
      rm(centred)
      if (collect) collectYoung()
    }
  }
  out
}

scaledMean <- function(v) {
  m <- mean(v)  # accumulated in long double: it overflows only near the largest double
  if (is.finite(m)) return(m)
  a <- max(abs(v), 0)
  if (a == 0) 0 else a * mean(v / a)
}

# sqrt(mean(v^2)), 1 for values all 0 (a constant column, which the model
# refuses on its own).
rootMeanSquare <- function(v) {
  b <- max(max(v), -min(v))
  if (!is.finite(b) || b == 0) return(1)
  # The sum of squares by crossprod() (no temporary), scaled first only
  # where a square could overflow or lose its digits to underflow.
  if (b > 1e-140 && b < 1e140) return(sqrt(crossprod(v)[1L] / length(v)))
  b * sqrt(crossprod(v / b)[1L] / length(v))
}

# `results` of the standardised data as results of the data: parameters,
# log-likelihood and imputed values on the data's scale; the probabilities
# and the partition do not change. `n`: the number of rows, or the number of
# observed cells of every column.
unstandardiseResults <- function(results, s, n) {
  if (length(results@parameters) == 0L) return(results)
  unit <- s$factor * s$scale
  results@parameters <- lapply(results@parameters, function(set) {
    if (is.null(set)) return(set)
    model <- canonicalModel(set$model)
    j <- set$positions
    rule <- modelTable[[model]]$standardise
    byColumn <- function(values) matrix(values, nrow(set[[modelTable[[model]]$parameters[1L]]]),
                                        length(j), byrow = TRUE)
    # x = f (c + s z): a location parameter maps as x, a scale parameter as
    # f s times itself.
    for (name in rule$locationParameters) {
      set[[name]] <- byColumn(s$factor[j]) * (byColumn(s$center[j]) + byColumn(s$scale[j]) * set[[name]])
    }
    for (name in rule$scaleParameters) {
      set[[name]] <- byColumn(s$factor[j]) * (byColumn(s$scale[j]) * set[[name]])
    }
    # A covariance (row k: a d x d matrix, column major) maps as
    # (f_j s_j) (f_l s_l) times entry (j, l).
    for (name in rule$covarianceParameters) {
      unitOf <- s$factor[j] * s$scale[j]
      set[[name]] <- set[[name]] * matrix(as.vector(outer(unitOf, unitOf)), nrow(set[[name]]),
                                          length(j)^2, byrow = TRUE)
    }
    set
  })
  # Under the marginal likelihood only the observed cells of a column have a
  # density: `n` is then their number per column.
  results@lnlikelihood <- if (length(n) == 1L) {
    results@lnlikelihood - n * sum(log(s$factor) + log(s$scale))
  } else {
    results@lnlikelihood - sum(n * (log(s$factor) + log(s$scale)))
  }
  if (nrow(results@imputed) > 0L) {
    j <- results@imputed$position
    results@imputed$value <- s$factor[j] * (s$center[j] + s$scale[j] * results@imputed$value)
  }
  results
}
