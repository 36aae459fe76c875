# Data frames of every column kind. korvane() takes factor, ordered,
# logical and character columns as categorical variables: each becomes the
# integer codes of its levels (levels sorted as R's factor() sorts them; a
# factor keeps its own order, without the levels no row has, which have no
# probability to estimate). The numeric matrix the routine and the methods
# work on holds those codes; the levels are kept beside it, named by
# column. Numeric columns go through unchanged.

isCategoricalColumn <- function(column) {
  is.factor(column) || is.logical(column) || is.character(column)
}

# list(x = the numeric matrix of asDataMatrix(), levels = the levels of every
# categorical column, named by column, integer = which columns are integer,
# codes = for a data frame, the data frame of x's columns: the categorical
# ones as their codes, the others the caller's own, not copied).
asMixedData <- function(data, arg = "data", allowMissing = FALSE) {
  if (!is.data.frame(data)) {
    x <- asDataMatrix(data, arg, allowMissing = allowMissing)
    return(list(x = x, levels = list(),
                integer = stats::setNames(rep(is.integer(data), ncol(x)), colnames(x))))
  }
  categorical <- vapply(data, isCategoricalColumn, logical(1))
  integer <- vapply(data, is.integer, logical(1))
  levels <- vector("list", ncol(data))
  codes <- data
  for (j in which(categorical)) {
    column <- .subset2(data, j)  # (the plain list element: [[ dispatches per column)
    f <- if (is.factor(column)) droplevels(column) else factor(column)
    levels[[j]] <- levels(f)
    codes[[j]] <- as.integer(f)
  }
  x <- asDataMatrix(codes, arg, allowMissing = allowMissing)
  levels <- stats::setNames(levels, colnames(x))[categorical]
  names(codes) <- colnames(x)
  list(x = x, levels = levels, integer = stats::setNames(integer, colnames(x)), codes = codes)
}

# The categorical columns of a data frame that name the rows rather than
# describe them (car models, people): at least 90% of their observed values
# distinct, on at least 10 rows. Such a column would give every row a level
# of its own, a table of as many probabilities per cluster as rows.
identifierColumns <- function(data) {
  if (!is.data.frame(data) || nrow(data) < 10L) return(character(0))
  isIdentifier <- vapply(data, function(column) {
    if (!isCategoricalColumn(column) || is.logical(column)) return(FALSE)
    observed <- column[!is.na(column)]
    length(observed) >= 10L && length(unique(observed)) >= 0.9 * length(observed)
  }, logical(1))
  names(data)[isIdentifier]
}

# The numeric columns given a Gaussian model that take two values only (0/1
# indicators, two codes): they fit, as a Gaussian of two values is bounded
# by the prior, but a categorical model says what they are.
twoValuedColumns <- function(x, models) {
  gaussian <- which(startsWith(models, "Gaussian"))
  # A column of more than two values in its first rows is not looked at
  # further: on large data the copies of whole columns would otherwise pile
  # up to the size of the data before R collected them.
  first <- seq_len(min(nrow(x), 1000L))
  distinct <- function(v) length(unique(v[!is.na(v)]))
  two <- vapply(gaussian, function(j) {
    distinct(x[first, j]) <= 2L && distinct(x[, j]) == 2L
  }, logical(1))
  colnames(x)[gaussian[two]]
}

# The model of each column when `models` does not name it: categorical
# columns "Categorical_pjk", every other column "Gaussian_sjk" (an integer
# column too: integers are not always counts, e.g. years or codes).
defaultModels <- function(columns, levels) {
  stats::setNames(ifelse(columns %in% names(levels), "Categorical_pjk", "Gaussian_sjk"), columns)
}

# A categorical column takes the categorical model and no other; a numeric
# column any model but that one.
checkModelKinds <- function(models, levels, arg = "data") {
  # The first column whose kind and model disagree, found in one pass (a
  # lookup by name per column would be quadratic in the columns).
  isLevels <- names(models) %in% names(levels)
  first <- which(isLevels != (models == "Categorical_pjk"))[1L]
  if (is.na(first)) return(invisible(models))
  column <- names(models)[first]
  if (isLevels[first]) {
    stop(sprintf(paste0("column '%s' of '%s' is categorical (a factor, logical or character ",
                        "column) and takes the model \"Categorical_pjk\", not \"%s\""),
                 column, arg, models[[first]]), call. = FALSE)
  }
  stop(sprintf(paste0("column '%s' of '%s' is numeric; the model \"Categorical_pjk\" needs ",
                      "a factor, logical or character column (e.g. factor(x))"),
               column, arg), call. = FALSE)
}

# Counts for a model of counts (the Poisson model): whole numbers >= 0 and,
# for fitting, not every one 0 (every rate would be 0). NA cells are not
# looked at.
checkCountData <- function(x, models, arg = "data", fitting = TRUE) {
  for (j in which(modelValues(models) == "counts")) {
    column <- colnames(x)[j]
    values <- x[, j]
    row <- which(!is.na(values) & (values < 0 | values != round(values)))[1L]
    if (!is.na(row)) {
      stop(sprintf(paste0("column '%s' of '%s' has the value %s in row %d; the model ",
                          "%s needs counts (whole numbers >= 0)"),
                   column, arg, format(values[row]), row, models[[j]]), call. = FALSE)
    }
    if (fitting && all(values == 0, na.rm = TRUE)) {
      stop(sprintf(paste0("column '%s' of '%s' is 0 in every row; the model %s ",
                          "cannot be fitted to a column without any count"), column, arg,
                   models[[j]]), call. = FALSE)
    }
  }
  invisible(x)
}

# The categorical columns of `newdata` (a data frame) as the codes of the
# levels of the data clustered, the columns matched as predict() matches
# them (by name when all are there, otherwise by position). A level the data
# clustered did not have is refused by name.
codeNewLevels <- function(newdata, levels, columns) {
  # A matrix holds the codes themselves (as the slot 'data' does).
  if (length(levels) == 0L || !is.data.frame(newdata)) return(newdata)
  byName <- all(columns %in% names(newdata))
  for (column in names(levels)) {
    j <- if (byName) match(column, names(newdata)) else match(column, columns)
    if (is.na(j) || j > ncol(newdata)) next  # predict() says which column lacks
    values <- newdata[[j]]
    if (!isCategoricalColumn(values) && !is.numeric(values)) next
    text <- as.character(values)
    code <- match(text, levels[[column]])
    unseen <- which(is.na(code) & !is.na(text))
    if (length(unseen) > 0L) {
      stop(sprintf(paste0("column '%s' of 'newdata' has the level '%s' (row %d), which the ",
                          "data clustered do not have (levels: %s)"),
                   column, text[unseen[1L]], unseen[1L],
                   paste(levels[[column]], collapse = ", ")), call. = FALSE)
    }
    newdata[[j]] <- code
  }
  newdata
}

# The codes of the categorical columns of `x`: whole numbers from 1 to the
# number of levels (a code beyond them would read another variable's level).
checkLevelCodes <- function(x, levels, arg = "newdata") {
  for (column in intersect(names(levels), colnames(x))) {
    values <- x[, column]
    row <- which(values < 1 | values > length(levels[[column]]) | values != round(values))[1L]
    if (!is.na(row)) {
      stop(sprintf(paste0("column '%s' of '%s' has the code %s in row %d, which is not one of ",
                          "the %d levels of the data clustered"), column, arg,
                   format(values[row]), row, length(levels[[column]])), call. = FALSE)
    }
  }
  invisible(x)
}

# The parameters of a categorical data set as the user reads them: one
# K x L matrix per variable, named by cluster and by level.
levelProbabilities <- function(set, columns, levels, clusters) {
  L <- set$nbLevels[1L, ]
  offset <- c(0, cumsum(L))[seq_along(L)]
  names <- columns[set$positions]
  stats::setNames(lapply(seq_along(L), function(j) {
    m <- set$proba[, offset[j] + seq_len(L[j]), drop = FALSE]
    given <- levels[[names[j]]]
    dimnames(m) <- list(clusters, if (length(given) >= L[j]) given[seq_len(L[j])]
                                  else as.character(seq_len(L[j])))
    m
  }), names)
}
