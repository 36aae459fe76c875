# Checks of the arguments of the user-level functions that R's own helpers
# do not make, or make with messages that do not name the argument.

# `value` as one of `choices`, the first by default (when `value` is the
# whole vector of choices, as match.arg() takes it), or an error naming
# `arg` and the choices. As match.arg() does, a unique prefix names its
# choice ("class" for "classification"), and, unlike it, case is ignored
# ("bic" for "BIC"); an exact match wins over the prefixes it begins
# ("ICL" among "ICL", "ICLmax"). A prefix of several choices is refused with
# the choices it could be.
matchChoice <- function(value, choices, arg) {
  if (identical(value, choices)) return(choices[[1L]])
  if (!is.character(value) || length(value) != 1L || is.na(value) || !nzchar(value)) {
    stop(sprintf("'%s' must be one of %s, not %s", arg,
                 paste0("\"", choices, "\"", collapse = ", "), describeValue(value)),
         call. = FALSE)
  }
  exact <- which(tolower(choices) == tolower(value))
  if (length(exact) == 1L) return(choices[[exact]])
  prefix <- which(startsWith(tolower(choices), tolower(value)))
  if (length(prefix) == 1L) return(choices[[prefix]])
  if (length(prefix) > 1L) {
    stop(sprintf("'%s' must be one of %s; \"%s\" could be any of %s", arg,
                 paste0("\"", choices, "\"", collapse = ", "), value,
                 paste0("\"", choices[prefix], "\"", collapse = ", ")), call. = FALSE)
  }
  stop(sprintf("'%s' must be one of %s, not %s", arg,
               paste0("\"", choices, "\"", collapse = ", "), describeValue(value)),
       call. = FALSE)
}

# A short description of a value for an error message: the value itself
# when it is one short string or number, otherwise its class and length.
describeValue <- function(value) {
  if (is.character(value) && length(value) == 1L && !is.na(value) && nchar(value) <= 40L) {
    return(paste0("\"", value, "\""))
  }
  if (is.numeric(value) && length(value) == 1L) return(format(value))
  if (is.null(value)) return("NULL")
  sprintf("a %s of length %d", class(value)[1L], length(value))
}

# The names of the columns of a data frame or a matrix, with the missing
# and empty ones replaced by V1, V2, ... after their position (R's own
# convention), so that every message can name a column.
columnNames <- function(names, d) {
  if (is.null(names)) names <- character(d)
  names <- as.character(names)
  unnamed <- is.na(names) | !nzchar(names)
  names[unnamed] <- paste0("V", which(unnamed))
  names
}

# A data frame is a list that R trusts to be rectangular, but one built by
# hand (structure(), attributes edited) need not be: its row count is read
# from its row names, its columns may have other lengths or be lists. Such a
# data frame is refused by name before anything is allocated from it.
checkDataFrame <- function(data, arg) {
  d <- length(data)
  names <- columnNames(names(data), d)
  n <- .row_names_info(data, 2L)
  if (!is.numeric(n) || length(n) != 1L || is.na(n) || n < 0) {
    stop(sprintf("'%s' is a data frame whose row names do not give a number of rows", arg),
         call. = FALSE)
  }
  for (j in seq_len(d)) {
    column <- .subset2(data, j)  # (the plain list element: [[ dispatches per column)
    if (is.list(column)) {
      stop(sprintf("column '%s' of '%s' is a list; korvane() clusters numeric columns",
                   names[j], arg), call. = FALSE)
    }
    length <- if (is.null(dim(column))) length(column) else NROW(column)
    if (length != n) {
      stop(sprintf(paste0("column '%s' of '%s' has %.0f values, but '%s' has %.0f rows (by its ",
                          "row names); it is not a valid data frame"),
                   names[j], arg, length, arg, n), call. = FALSE)
    }
  }
  checkDataSize(n, d, arg)
  names
}

# The routine counts rows with R's integers: a data set beyond them cannot
# be clustered, and is refused before it is copied.
checkDataSize <- function(n, d, arg) {
  if (n > .Machine$integer.max) {
    stop(sprintf("'%s' has %.0f rows; at most %d rows can be clustered", arg, n,
                 .Machine$integer.max), call. = FALSE)
  }
  invisible(TRUE)
}

# "" when the estimate of `results` is usable, otherwise what is degenerate
# in it: a parameter that is not finite, a standard deviation, shape or
# scale (a model's positiveParameters in modelTable) that is not > 0 (a
# cluster on a single value), a proportion that is
# not > 0, or posterior probabilities that are not finite. `columns` are
# the names of the data's columns.
degenerateEstimate <- function(results, columns) {
  if (!all(is.finite(results@proportions)) || any(results@proportions <= 0)) {
    return("degenerate estimate: a proportion is not > 0")
  }
  for (set in results@parameters) {
    positive <- positiveParametersOf(set$model)
    for (name in setdiff(names(set), c("id", "model", "positions"))) {
      m <- set[[name]]
      bad <- which(!is.finite(m) | (name %in% positive & m <= 0), arr.ind = TRUE)
      if (length(bad) > 0L) {
        return(sprintf("degenerate estimate: %s is %s for column '%s' in cluster %d", name,
                       format(m[bad[1L, , drop = FALSE]]), columns[set$positions[bad[1L, 2L]]],
                       bad[1L, 1L]))
      }
    }
  }
  if (!all(is.finite(results@proba))) {
    return("degenerate estimate: the posterior probabilities are not finite")
  }
  ""
}

# The parameters of the model named `model` that are > 0 in a usable
# estimate (modelTable); for a name the table does not know, those of every
# model.
positiveParametersOf <- function(model) {
  known <- if (is.character(model) && length(model) == 1L) canonicalModel(model) else NA_character_
  if (is.na(known)) return(unique(unlist(lapply(modelTable, function(entry) entry$positiveParameters))))
  modelTable[[known]]$positiveParameters
}

# The n x d double matrix whose column j is column(j), for the data `arg`,
# or an error saying that it cannot be allocated (instead of R's "cannot
# allocate vector of size"). The matrix is filled where it is made: a
# matrix handed out of tryCatch() is referenced twice, and its first column
# assignment would copy it whole.
fillMatrix <- function(n, d, columns, arg, column) {
  tryCatch({
    x <- matrix(NA_real_, n, d, dimnames = list(NULL, columns))
    for (j in seq_len(d)) x[, j] <- column(j)
    x
  }, error = function(e) {
    stop(sprintf(paste0("'%s' has %.0f rows and %d columns: its copy as a numeric matrix ",
                        "(%.1f GB) cannot be allocated (%s)"),
                 arg, n, d, as.numeric(n) * d * 8 / 2^30, conditionMessage(e)), call. = FALSE)
  })
}
