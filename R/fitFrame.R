# The frame a fit was computed in: the standardisation of korvane()'s
# columns, the interval cells and, for every K, the estimate as the routine
# wrote it on the standardised data. From it fitted() recomputes the
# memberships of a K whose probabilities were not kept with the routine's
# own E-step (interval cells and drawn cells included), and predict()
# evaluates new rows where the routine evaluated the data: mapped back to
# the data's scale, a mean of data shifted by 1e15 keeps one or two of the
# digits that separate the clusters.

# Interval cells narrower than this fraction of their column's scale are
# fitted as their midpoint: over such a width every density of the models
# is constant to within (width / spread)^2 / 24 (below 1e-11), and their
# probability is the density at the midpoint times the width, to that
# precision. Given as an interval, the two standardised bounds would keep
# only the digits they share (at a width of 1e-15, none), and every
# difference of cdfs would cancel.
narrowWidth <- 1e-5

# The interval cells of `intervals` (intervalBounds()) narrower than
# narrowWidth on the standardised scale, taken out of it: list(intervals
# without them, narrow = data frame of row, column, lower, upper, value (the
# midpoint, inside the interval) and lnWidth (the log of the width on the
# data's scale)), or narrow NULL when there is none.
narrowCells <- function(intervals, standard, models) {
  if (is.null(intervals$known)) return(list(intervals = intervals, narrow = NULL))
  at <- which(intervals$known, arr.ind = TRUE)
  j <- at[, 2L]
  lo <- intervals$lower[at]
  hi <- intervals$upper[at]
  continuous <- !models[j] %in% c("Poisson_ljk", "Categorical_pjk")
  width <- hi - lo
  narrow <- continuous & is.finite(width) & width <= narrowWidth * standard$factor[j] * standard$scale[j]
  if (!any(narrow)) return(list(intervals = intervals, narrow = NULL))
  cells <- at[narrow, , drop = FALSE]
  intervals$known[cells] <- FALSE
  if (!any(intervals$known)) intervals$known <- NULL
  lo <- lo[narrow]
  hi <- hi[narrow]
  # (lo + hi) / 2 could overflow; a midpoint rounded out of the interval is
  # put back in it.
  mid <- pmin(pmax(lo / 2 + hi / 2, lo), hi)
  list(intervals = intervals,
       narrow = data.frame(row = cells[, 1L], column = cells[, 2L], lower = lo, upper = hi,
                           value = mid, lnWidth = log(hi - lo)))
}

# `source` (the data as korvaneVariable()s read them: a data frame or a
# matrix) with the narrow interval cells set to their midpoints.
withNarrowValues <- function(source, narrow) {
  if (is.null(narrow)) return(source)
  for (j in unique(narrow$column)) {
    cells <- narrow[narrow$column == j, ]
    if (is.data.frame(source)) {
      column <- as.double(.subset2(source, j))
      column[cells$row] <- cells$value
      source[[j]] <- column
    } else {
      if (!is.double(source)) storage.mode(source) <- "double"
      source[cells$row, j] <- cells$value
    }
  }
  source
}

# The variables of the routine for the data `source` (korvane()'s columns),
# the narrow cells set to their midpoints and the other interval cells
# given as intervals.
routineVariables <- function(source, models, standard, levels, intervals, narrow) {
  variables <- columnVariables(withNarrowValues(source, narrow), models, standard, levels)
  withIntervals(variables, intervals, standard)
}

# `results` of a run on the standardised data, as the frame keeps them: the
# parameters and the cells the routine completed (drawn or imputed), on the
# routine's scale.
standardEstimate <- function(results) {
  list(parameters = results@parameters, imputed = results@imputed,
       lnlikelihood = results@lnlikelihood)
}

# `results` (mapped to the data's scale) with the narrow cells counted: each
# adds the log of its width to the log-likelihood (the routine counted the
# density at the midpoint) and is listed in `imputed` at its midpoint; and
# every interval cell's imputed value inside its interval (a sum of the
# clusters' conditional means can end an ulp outside).
withCellsCounted <- function(results, intervals, narrow) {
  if (!is.null(narrow)) {
    results@lnlikelihood <- results@lnlikelihood + sum(narrow$lnWidth)
    if (length(results@parameters) > 0L) {
      imputed <- rbind(results@imputed,
                       data.frame(position = as.integer(narrow$column), row = as.integer(narrow$row),
                                  value = narrow$value))
      results@imputed <- imputed[order(imputed$position, imputed$row), , drop = FALSE]
      rownames(results@imputed) <- NULL
    }
  }
  if (!is.null(intervals$known) && nrow(results@imputed) > 0L) {
    cells <- cbind(results@imputed$row, results@imputed$position)
    inside <- intervals$known[cells]
    if (any(inside)) {
      v <- results@imputed$value[inside]
      results@imputed$value[inside] <- pmin(pmax(v, intervals$lower[cells][inside]),
                                            intervals$upper[cells][inside])
    }
  }
  results
}

# The frame of a fit, or NULL for an object made before fits kept one.
fitFrame <- function(object) {
  if (!methods::.hasSlot(object, "frame") || length(object@frame) == 0L) return(NULL)
  object@frame
}

# The estimate of the K of `results` on the routine's scale, or NULL: for
# an object without a frame, and for results whose parameters were edited
# since the fit (they are then evaluated as they are, on the data's scale).
frameEstimate <- function(object, results) {
  frame <- fitFrame(object)
  estimate <- if (!is.null(frame)) frame$estimates[[as.character(results@nbCluster)]]
  if (is.null(estimate) || !identical(estimate$reported, results@parameters)) return(NULL)
  estimate
}

# The columns of `x` (a matrix with the fit's columns) on the routine's
# scale, (x / factor - center) / scale, as the routine maps its own copy.
standardisedColumns <- function(x, standard) {
  for (j in which(standard$factor != 1 | standard$center != 0 | standard$scale != 1)) {
    x[, j] <- (x[, j] / standard$factor[j] - standard$center[j]) / standard$scale[j]
  }
  x
}

# `results` with the parameters of the routine's scale, for the
# log-densities of standardised rows.
onRoutineScale <- function(results, estimate) {
  results@parameters <- estimate$parameters
  results
}

# The memberships of the data clustered under the K of `results`, from the
# routine's E-step at its estimate, as the clustering ended: NULL when the
# fit has no frame (an object saved by an earlier version). The cells drawn
# under missing = "sample" take the values they ended with.
routineMemberships <- function(object, results) {
  estimate <- frameEstimate(object, results)
  if (is.null(estimate)) return(NULL)
  frame <- fitFrame(object)
  strategy <- object@strategy
  standard <- frame$standard
  source <- object@data
  if (identical(strategy@missing, "sample") && nrow(estimate$imputed) > 0L) {
    # The completed data on the routine's scale, given as they are: mapped
    # back and forth, a drawn value would move by a rounding of the map.
    source <- standardisedColumns(source, standard)
    source[cbind(estimate$imputed$row, estimate$imputed$position)] <- estimate$imputed$value
    standard <- list(factor = rep(1, ncol(source)), center = numeric(ncol(source)),
                     scale = rep(1, ncol(source)))
    strategy@missing <- "marginal"
  }
  variables <- routineVariables(source, object@models, standard, object@levels,
                                frame$intervals, frame$narrow)
  strategy@threads <- 1L
  model <- korvaneModel(strategy = strategy)
  .Call("RKorvane_korvaneMemberships", variables, model, results@nbCluster,
        estimate$parameters, results@proportions, PACKAGE = "RKorvane")
  model@results@proba
}
