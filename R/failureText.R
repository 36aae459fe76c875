# What made a K fail, said in the user's terms. The routine reports the
# phase that failed and its own reason (a cluster left with fewer than 2
# rows, a spread of 0, a law refusing its parameters), naming data sets and
# variables by position and values on the standardised scale. The sentence
# here names K, the columns and the trait of the data that lets a cluster
# collapse, and what to try; the routine's text stays in the slot 'runs'.

# A description of the data for the sentences: n, the number of distinct
# rows, and per column its model, its number of distinct values, the share
# of the rows at its most frequent value and, for a column of positive
# values, how far its largest value is above its median.
dataTraits <- function(x, models) {
  distinctRows <- tryCatch(nrow(unique(x)), error = function(e) NA_integer_)
  columns <- lapply(seq_len(ncol(x)), function(j) {
    v <- x[!is.na(x[, j]), j]
    counts <- if (length(v) > 0L) table(v) else integer(0)
    positive <- length(v) > 0L && all(v > 0)
    list(name = colnames(x)[j], model = models[[j]], distinct = length(counts),
         tie = if (length(counts) > 0L) max(counts) / length(v) else 0,
         outlier = farness(v, positive && models[[j]] %in% c("Gamma_ajk_bjk", "Gamma_ajk_bj")),
         # (the relative spread of a Gamma column: its shape is about 1 / cv^2)
         cv = if (positive && length(v) > 1L && models[[j]] %in% c("Gamma_ajk_bjk", "Gamma_ajk_bj")) {
           stats::sd(v / max(v)) / mean(v / max(v))
         } else NA_real_)
  })
  list(n = nrow(x), distinctRows = distinctRows, columns = columns)
}

# How far the farthest value of `v` is from the median, in units of the
# median absolute deviation (for positive values, the ratio of the largest
# to the median); NA when the spread is 0. Halved first: no difference
# overflows.
farness <- function(v, positive) {
  if (length(v) < 3L) return(NA_real_)
  if (positive) return(max(v) / stats::median(v))
  h <- v / 2
  centre <- stats::median(h)
  spread <- stats::median(abs(h - centre))
  if (!(spread > 0)) return(NA_real_)
  max(abs(h - centre)) / spread
}

# The routine's text with its data sets and variables named by column:
# "variable 2 of data set 'Gaussian_sjk'" and "element 3 of the list of
# variables (id ...)" become "column 'b'".
withColumnNames <- function(status, models) {
  columns <- names(models)
  pattern <- "variable ([0-9]+) of data set '([^']+)'"
  while (grepl(pattern, status)) {
    hit <- regmatches(status, regexec(pattern, status))[[1L]]
    inSet <- columns[models == hit[3L]]
    v <- as.integer(hit[2L])
    name <- if (v <= length(inSet)) sprintf("column '%s'", inSet[v]) else "a column"
    status <- sub(pattern, name, status)
  }
  pattern <- "element ([0-9]+) of the list of variables \\(id \"[^\"]*\"\\)"
  while (grepl(pattern, status)) {
    hit <- regmatches(status, regexec(pattern, status))[[1L]]
    j <- as.integer(hit[2L])
    status <- sub(pattern, if (j <= length(columns)) sprintf("column '%s'", columns[j]) else "a column",
                  status)
  }
  status
}

# Why K was lost, from the status of its first run and the number of free
# parameters of the mixture (NA when unknown): what every try ended with,
# and the traits of the data tied to K.
failureOfK <- function(K, status, traits, nbFreeParameter = NA_integer_) {
  if (startsWith(status, "error:")) {
    return(sprintf("K = %d: the call failed (%s)", K,
                   withColumnNames(sub("^error: *", "", status), traitsModels(traits))))
  }
  what <- if (grepl("not finite|density of 0 in every cluster", status)) {
    "every try ended with a row whose density is 0 in every cluster"
  } else if (grepl("fewer distinct rows than clusters", status) &&
             !grepl("holds|collapsed|degenerate", status)) {
    "no start could give each cluster rows of its own"
  } else {
    "every try ended with a cluster of fewer than 2 rows or a spread of 0"
  }
  reasons <- character(0)
  d <- traits$distinctRows
  if (!is.na(d) && d < 2L * K) {
    reasons <- c(reasons, sprintf("the data have %d distinct rows, fewer than 2 per cluster", d))
  }
  if (isTRUE(nbFreeParameter >= traits$n)) {
    reasons <- c(reasons, sprintf("the mixture has %d free parameters for %d rows",
                                  nbFreeParameter, traits$n))
  } else if (isTRUE(traits$n < 3L * K)) {
    reasons <- c(reasons, sprintf("%d rows leave fewer than 3 per cluster", traits$n))
  }
  if (length(reasons) == 0L && isTRUE(traits$n > 0L)) {
    reasons <- sprintf("the %d rows hold no %d groups of 2 rows or more that stay apart", traits$n, K)
  }
  sprintf("K = %d: %s%s", K, what,
          if (length(reasons) > 0L) paste0(" (", paste(reasons, collapse = "; "), ")") else "")
}

# The traits of the data that let a cluster collapse at the largest K lost:
# continuous columns of few values or many ties, and far values a cluster
# can hold alone; "" when none.
dataFailureText <- function(traits, K) {
  continuous <- Filter(function(c) !c$model %in% c("Categorical_pjk", "Poisson_ljk"),
                       traits$columns)
  listed <- function(items, text) {
    shown <- vapply(utils::head(items, 4L), text, character(1))
    if (length(items) > 4L) shown <- c(shown, sprintf("%d more", length(items) - 4L))
    paste(shown, collapse = ", ")
  }
  parts <- character(0)
  few <- Filter(function(c) c$distinct <= max(K, 5L), continuous)
  if (length(few) > 0L) {
    parts <- c(parts, paste0(
      listed(few, function(c) sprintf("column '%s' takes %d values", c$name, c$distinct)),
      " (modelled as continuous: a cluster can sit on one value, with a spread of 0)"))
  }
  tied <- Filter(function(c) c$distinct > max(K, 5L) && c$tie >= 0.1, continuous)
  if (length(tied) > 0L) {
    parts <- c(parts, paste0(
      listed(tied, function(c) sprintf("column '%s' has %.0f%% of its values equal", c$name,
                                       100 * c$tie)),
      " (a cluster can sit on that value, with a spread of 0)"))
  }
  far <- Filter(function(c) isTRUE(c$outlier >= 1e3), continuous)
  if (length(far) > 0L) {
    parts <- c(parts, paste0(
      listed(far, function(c) sprintf("column '%s' has a value %s times as far from its median as its typical value",
                                     c$name, if (is.finite(c$outlier)) sprintf("%.3g", c$outlier) else "over 1e308")),
      " (a cluster can hold it alone)"))
  }
  narrow <- Filter(function(c) isTRUE(c$cv < 1e-4), continuous)
  if (length(narrow) > 0L) {
    parts <- c(parts, paste0(
      listed(narrow, function(c) sprintf("column '%s' varies by %.2g of its size", c$name, c$cv)),
      " (a Gamma law that narrow has a shape beyond 1e8, which the estimation cannot reach; ",
      "model such a column as Gaussian)"))
  }
  paste(parts, collapse = "; ")
}

traitsModels <- function(traits) {
  stats::setNames(vapply(traits$columns, function(c) c$model, character(1)),
                  vapply(traits$columns, function(c) c$name, character(1)))
}

# The message of a call that lost the K in `lost`: what each K ended with,
# the traits of the data that explain it, and what to try.
lostKText <- function(lost, runs, criteria, x, models) {
  traits <- if (is.null(x)) list(n = NA_integer_, distinctRows = NA_integer_, columns = list())
            else dataTraits(x, models)
  perK <- vapply(lost, function(K) {
    p <- criteria$nbFreeParameter[match(K, criteria$K)]
    failureOfK(K, runs$status[runs$K == K][1L], traits, if (length(p) == 1L) p else NA_integer_)
  }, character(1))
  data <- dataFailureText(traits, max(lost))
  paste0(paste(perK, collapse = "; "), ". ",
         if (nzchar(data)) paste0("In these data ", data, ". ") else "",
         "Fit fewer clusters, give columns of few values the model \"Categorical_pjk\" ",
         "(or leave them out), or allow more tries (korvaneStrategy(nbTry = ))")
}
