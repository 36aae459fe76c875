# Checks of the data given to korvane() and predict(). They run before
# anything reaches the native routine, which refuses the same data but can
# only name the position of a variable in its list; here the message names
# the column.

# `data` (a data frame or a numeric matrix) as a double matrix with unique
# column names, or an error naming the column at fault. `arg` is the name of
# the argument in the messages. With `allowMissing`, NA cells are kept (left
# out of the likelihood, or drawn by the strategy), but not a column without
# any value, unless `allowEmptyColumns` (new rows to classify).
asDataMatrix <- function(data, arg = "data", allowMissing = FALSE, allowEmptyColumns = FALSE) {
  if (is.data.frame(data)) {
    names(data) <- checkDataFrame(data, arg)
    numeric <- vapply(data, function(column) is.numeric(column) && is.null(dim(column)),
                      logical(1))
    if (!all(numeric)) {
      j <- which(!numeric)[1L]
      stop(sprintf(paste0("column '%s' of '%s' is not numeric (it is %s); korvane() clusters ",
                          "numeric, factor, logical and character columns"),
                   names(data)[j], arg, class(data[[j]])[1L]), call. = FALSE)
    }
    # Filled column by column: unlist() would make a second copy of the data.
    x <- fillMatrix(nrow(data), ncol(data), names(data), arg, function(j) .subset2(data, j))
  } else if (is.matrix(data)) {
    if (!is.numeric(data)) {
      stop(sprintf("'%s' must be a data frame or a numeric matrix, not a %s matrix",
                   arg, typeof(data)), call. = FALSE)
    }
    checkDataSize(nrow(data), ncol(data), arg)
    x <- data
    if (!is.double(x)) storage.mode(x) <- "double"
    # (a double matrix already so named is taken as it is, not copied)
    wanted <- if (is.null(colnames(data))) NULL else list(NULL, colnames(data))
    if (!identical(dimnames(x), wanted)) dimnames(x) <- wanted
  } else {
    stop(sprintf("'%s' must be a data frame or a numeric matrix, not %s", arg,
                 class(data)[1L]), call. = FALSE)
  }
  if (nrow(x) == 0L || ncol(x) == 0L) {
    stop(sprintf("'%s' has %d rows and %d columns; it needs at least one of each",
                 arg, nrow(x), ncol(x)), call. = FALSE)
  }
  columns <- columnNames(colnames(x), ncol(x))
  if (anyDuplicated(columns)) {
    stop(sprintf("'%s' has two columns named '%s'; column names must be unique",
                 arg, columns[anyDuplicated(columns)]), call. = FALSE)
  }
  # (a matrix made by fillMatrix() has its names already, and renaming it
  # would copy it)
  if (!identical(colnames(x), columns)) colnames(x) <- columns
  # One column at a time: a test of the whole matrix would hold a logical
  # matrix half the size of the data.
  for (j in seq_len(ncol(x))) {
    column <- if (is.data.frame(data)) .subset2(data, j) else x[, j]
    if (all(is.finite(column))) next
    row <- which(!is.finite(column) & !(allowMissing & is.na(column)))[1L]
    if (is.na(row)) next
    hint <- if (is.na(x[row, j]) && arg == "data") {
      " (or leave missing values out of the likelihood: korvaneStrategy(missing = \"marginal\"))"
    } else ""
    stop(sprintf("column '%s' of '%s' has %s in row %d; korvane() needs finite values%s",
                 columns[j], arg, format(x[row, j]), row, hint), call. = FALSE)
  }
  for (j in if (allowMissing && !allowEmptyColumns && anyNA(x)) seq_len(ncol(x)) else integer(0)) {
    if (all(is.na(x[, j]))) {
      stop(sprintf("column '%s' of '%s' has no value: every row is missing", columns[j], arg),
           call. = FALSE)
    }
  }
  x
}

# The model of every column (canonical names, named by column) from the
# `models` argument of korvane(): NULL, one name, one name per column in
# column order, or names named by column (the other columns Gaussian_sjk).
resolveModels <- function(models, columns,
                          defaults = stats::setNames(rep("Gaussian_sjk", length(columns)), columns)) {
  d <- length(columns)
  if (is.null(models)) return(defaults)
  if (!is.character(models) || length(models) == 0L || anyNA(models)) {
    stop("'models' must be NULL or a character vector of model names", call. = FALSE)
  }
  given <- names(models)
  if (!is.null(given)) {
    if (any(is.na(given) | !nzchar(given))) {
      stop("'models' must name either all of its entries by column or none", call. = FALSE)
    }
    unknown <- setdiff(given, columns)
    if (length(unknown) > 0L) {
      stop(sprintf("'models' names the column '%s', which is not a column of 'data'",
                   unknown[1L]), call. = FALSE)
    }
    if (anyDuplicated(given)) {
      stop(sprintf("'models' names the column '%s' twice", given[anyDuplicated(given)]),
           call. = FALSE)
    }
    perColumn <- defaults
    perColumn[given] <- models
  } else if (length(models) == 1L || length(models) == d) {
    perColumn <- stats::setNames(rep_len(models, d), columns)
  } else {
    stop(sprintf(paste0("'models' has %d entries but 'data' has %d columns; give one model, ",
                        "one per column, or models named by column"), length(models), d),
         call. = FALSE)
  }
  canonical <- canonicalModel(perColumn)
  if (anyNA(canonical)) {
    j <- which(is.na(canonical))[1L]
    stop(sprintf("'models' gives column '%s' the unknown model \"%s\" (the models are %s)",
                 columns[j], perColumn[[j]], paste0("\"", modelNames, "\"", collapse = ", ")),
         call. = FALSE)
  }
  stats::setNames(canonical, columns)
}

# The values each column's model cannot take: values <= 0 for a model of
# positive data; for fitting (`fitting = TRUE`) also a single distinct value
# in any column, which separates nothing and whose spread in every cluster
# would be 0 (no Gamma shape, a degenerate Gaussian).
checkModelData <- function(x, models, arg = "data", fitting = TRUE) {
  # On large data the column-sized temporaries of each column are collected
  # before the next (collectYoung()): left to R, they would pile up to the
  # size of the data before a collection came, its trigger staying as high
  # as the last peak.
  large <- largeData(nrow(x), ncol(x))
  for (j in seq_len(ncol(x))) {
    model <- modelTable[[models[[j]]]]
    column <- colnames(x)[j]
    if (model$positive) {
      row <- which(x[, j] <= 0)[1L]  # NA cells (drawn by the strategy) are not looked at
      if (!is.na(row)) {
        stop(sprintf("column '%s' of '%s' has the value %s in row %d; the model %s needs values > 0",
                     column, arg, format(x[row, j]), row, models[[j]]), call. = FALSE)
      }
    }
    values <- x[!is.na(x[, j]), j]
    if (fitting && length(values) > 1L && all(values == values[1L])) {
      stop(sprintf(paste0("column '%s' of '%s' has a single distinct value (%s); the model %s ",
                          "cannot be fitted to it (remove the column)"), column, arg,
                   format(values[1L]), models[[j]]),
           call. = FALSE)
    }
    if (large) {
      values <- NULL
      collectYoung()
    }
  }
  invisible(x)
}

# The distinct numbers of clusters asked for, in increasing order, each a
# whole number from 1 to the number of rows `n`.
checkNbCluster <- function(nbCluster, n) {
  if (!is.numeric(nbCluster) || length(nbCluster) == 0L || any(!is.finite(nbCluster)) ||
      any(nbCluster != round(nbCluster))) {
    stop("'nbCluster' must be a vector of whole numbers", call. = FALSE)
  }
  if (any(nbCluster < 1)) {
    stop(sprintf("'nbCluster' must be >= 1, but it contains %s", format(min(nbCluster))),
         call. = FALSE)
  }
  if (any(nbCluster > n)) {
    stop(sprintf("'nbCluster' contains %s, but 'data' has only %d rows", format(max(nbCluster)),
                 n), call. = FALSE)
  }
  sort(unique(as.integer(nbCluster)))
}

# Under the marginal likelihood: a row must have an observed cell (its
# likelihood would otherwise be 1 whatever its cluster).
# The columns of each full-covariance data set must not be collinear: a
# column that is (nearly) a linear function of the columns before it (its
# variance given them below 1e-10 of its own, over the complete rows) makes
# every cluster's covariance singular, or the prior's alone.
checkJointCellsCollinear <- function(x, models, arg = "data") {
  for (model in unique(models[vapply(models, jointCellsModel, logical(1))])) {
    columns <- which(models == model)
    if (length(columns) < 2L) next
    values <- x[, columns, drop = FALSE]
    values <- values[stats::complete.cases(values), , drop = FALSE]
    if (nrow(values) < 2L) next
    S <- stats::cov(values)
    for (j in 2:length(columns)) {
      before <- seq_len(j - 1L)
      given <- tryCatch(S[j, j] - S[j, before] %*% solve(S[before, before], S[before, j]),
                        error = function(e) NA_real_)
      if (is.na(given) || given > 1e-10 * S[j, j]) next
      names <- colnames(x)[columns]
      stop(sprintf(paste0("column '%s' of '%s' is (nearly) a linear function of %s: the model %s ",
                          "(a full covariance) needs columns that are not collinear; leave one ",
                          "out, or use the diagonal \"Gaussian_sjk\""),
                   names[j], arg, paste0("'", names[before], "'", collapse = ", "), model),
           call. = FALSE)
    }
  }
  invisible(x)
}

checkMarginalData <- function(x, models, arg = "data", known = NULL) {
  seen <- !is.na(x)
  if (!is.null(known)) seen <- seen | known
  empty <- which(rowSums(seen) == 0L)
  if (length(empty) > 0L) {
    stop(sprintf("row %d of '%s' has no observed value: its likelihood says nothing about its cluster (remove the row)",
                 empty[1L], arg), call. = FALSE)
  }
  invisible(x)
}

# The interval cells of korvane(): `lower` and `upper` as given (NULL, or
# matrices / data frames with the rows and columns of `x`), checked against
# the data and the models. list(known = n x d logical of the interval cells
# or NULL, lower, upper = the bounds with -Inf / Inf for a missing one).
intervalBounds <- function(lower, upper, x, models, strategy) {
  if (is.null(lower) && is.null(upper)) return(list(known = NULL))
  asBounds <- function(b, name) {
    if (is.null(b)) return(matrix(NA_real_, nrow(x), ncol(x), dimnames = dimnames(x)))
    if (is.data.frame(b)) b <- as.matrix(b)
    if (!is.matrix(b) || !(is.numeric(b) || is.logical(b))) {
      stop(sprintf("'%s' must be NULL, a numeric matrix or a data frame of numbers", name), call. = FALSE)
    }
    if (nrow(b) != nrow(x)) {
      stop(sprintf("'%s' has %d rows, but 'data' has %d", name, nrow(b), nrow(x)), call. = FALSE)
    }
    unknown <- setdiff(colnames(b), colnames(x))
    if (length(unknown) > 0L) {
      stop(sprintf(paste0("'%s' has the column '%s', which is not a column of 'data' (named ",
                          "bounds are matched by name; give them the names of the columns of ",
                          "'data', or no names to match them by position)"), name, unknown[1L]),
           call. = FALSE)
    }
    if (!is.null(colnames(b)) && anyDuplicated(colnames(b))) {
      stop(sprintf("'%s' has two columns named '%s'", name, colnames(b)[anyDuplicated(colnames(b))]),
           call. = FALSE)
    }
    if (!is.null(colnames(b))) {
      # Named columns: those of data without a column here have no bounds.
      full <- matrix(NA_real_, nrow(x), ncol(x), dimnames = dimnames(x))
      full[, colnames(b)] <- as.numeric(b)
      b <- full
    } else if (ncol(b) != ncol(x)) {
      stop(sprintf("'%s' has %d columns, but 'data' has %d (and they are not matched by name)",
                   name, ncol(b), ncol(x)), call. = FALSE)
    }
    storage.mode(b) <- "double"
    b
  }
  lo <- asBounds(lower, "lower")
  hi <- asBounds(upper, "upper")
  known <- !is.na(lo) | !is.na(hi)
  if (!any(known)) return(list(known = NULL))
  if (!identical(strategy@missing, "marginal")) {
    stop("interval cells ('lower', 'upper') are used only under the marginal likelihood: ",
         "korvaneStrategy(missing = \"marginal\")", call. = FALSE)
  }
  where <- function(cells) {
    at <- which(cells, arr.ind = TRUE)[1L, ]
    sprintf("column '%s' of 'data', row %d", colnames(x)[at[2L]], at[1L])
  }
  if (any(known & !is.na(x))) {
    stop(where(known & !is.na(x)), ": a cell with a bound in 'lower' or 'upper' must be NA ",
         "in 'data' (its value is known only to lie in the interval)", call. = FALSE)
  }
  lo[known & is.na(lo)] <- -Inf
  hi[known & is.na(hi)] <- Inf
  if (any(known & lo > hi)) {
    stop(where(known & lo > hi), ": the lower bound is above the upper bound", call. = FALSE)
  }
  for (j in which(colSums(known) > 0L)) {
    model <- models[[j]]
    entry <- modelTable[[model]]
    if (!identical(entry$values, "counts") && any(known[, j] & lo[, j] == hi[, j])) {
      stop(where(known & lo == hi & col(known) == j), ": the lower and upper bounds are equal; ",
           "a single value has probability 0: give the value itself in 'data'", call. = FALSE)
    }
    if (isTRUE(entry$jointCells)) {
      stop(sprintf(paste0("column '%s' of 'data' has interval cells, which the model %s (a full ",
                          "covariance) does not take; give them as NA, or use the diagonal ",
                          "\"Gaussian_sjk\""), colnames(x)[j], model), call. = FALSE)
    }
    if (identical(entry$values, "levels")) {
      stop(sprintf("column '%s' of 'data' has interval cells, which the model %s does not take ",
                   colnames(x)[j], model), sprintf("(%s do)", intervalFamiliesText()), call. = FALSE)
    }
    if (identical(entry$values, "counts") && any(known[, j] & ceiling(pmax(lo[, j], 0)) > floor(hi[, j]))) {
      stop(sprintf("column '%s' of 'data' has an interval cell that holds no count (a whole number >= 0)",
                   colnames(x)[j]), call. = FALSE)
    }
    if (entry$positive && any(known[, j] & !(hi[, j] > 0))) {
      stop(sprintf("column '%s' of 'data' has an interval cell ending at or below 0; the model %s has values > 0 only",
                   colnames(x)[j], model), call. = FALSE)
    }
  }
  list(known = known, lower = lo, upper = hi)
}

# The variables of korvane() with the interval cells of their column, the
# bounds mapped as the data are (x -> (x / factor - center) / scale).
withIntervals <- function(variables, intervals, standard) {
  if (is.null(intervals$known)) return(variables)
  for (j in which(colSums(intervals$known) > 0L)) {
    rows <- which(intervals$known[, j])
    map <- function(b) (b / standard$factor[j] - standard$center[j]) / standard$scale[j]
    lo <- map(intervals$lower[rows, j])
    hi <- map(intervals$upper[rows, j])
    aug <- variables[[j]]@augData
    aug$listIntervals <- lapply(seq_along(rows), function(r) list(pos = rows[r], listvals = c(lo[r], hi[r])))
    attr(variables[[j]], "augData") <- aug
  }
  variables
}

# `strategy` is a valid KorvaneStrategy, or an error that says what is wrong
# with it.
checkStrategyObject <- function(strategy) {
  if (!methods::is(strategy, "KorvaneStrategy")) {
    stop("'strategy' must be a KorvaneStrategy object", call. = FALSE)
  }
  valid <- tryCatch(methods::validObject(strategy), error = conditionMessage)
  if (is.character(valid)) {
    stop(sprintf("'strategy' is not a valid KorvaneStrategy: %s",
                 sub("^invalid class .KorvaneStrategy. object: ", "", valid)), call. = FALSE)
  }
  invisible(strategy)
}

# A column needs two observed values to be estimated from (the other rows
# NA, and no interval cell in it): one value says nothing of a spread.
checkObservedValues <- function(x, models, known = NULL, arg = "data") {
  # (without a missing cell, without the n x d table of observed cells)
  if (!anyNA(x)) return(invisible(x))
  counts <- colSums(!is.na(x))
  for (j in which(counts == 1L & nrow(x) > 1L)) {
    if (!is.null(known) && any(known[, j])) next
    stop(sprintf(paste0("column '%s' of '%s' has a single observed value (%s in row %d; the other ",
                        "rows are NA); the model %s cannot be fitted to it (remove the column)"),
                 colnames(x)[j], arg, format(x[!is.na(x[, j]), j]), which(!is.na(x[, j])),
                 models[[j]]), call. = FALSE)
  }
  invisible(x)
}

# The values the routine would receive as 0 or as subnormal numbers: a
# positive value of a Gamma column so small beside the column's scale that
# its standardised value (x / scale) underflows, which the model would then
# refuse as a value that is not > 0, naming no column.
checkStandardisedData <- function(source, models, standard, arg = "data") {
  for (j in which(models %in% c("Gamma_ajk_bjk", "Gamma_ajk_bj"))) {
    column <- if (is.data.frame(source)) .subset2(source, j) else source[, j]
    z <- column / standard$factor[j] / standard$scale[j]
    row <- which(!is.na(z) & z < .Machine$double.xmin)[1L]
    if (!is.na(row)) {
      stop(sprintf(paste0("column '%s' of '%s' has the value %s in row %d, too small beside the ",
                          "column's other values (root mean square %s) to be told from 0: its ",
                          "ratio to them is below the smallest double; the model %s cannot ",
                          "use it (rescale or remove the row)"),
                   names(models)[j], arg, format(column[row]), row,
                   format(standard$factor[j] * standard$scale[j]), models[[j]]), call. = FALSE)
    }
  }
  invisible(source)
}
