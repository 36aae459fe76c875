# korvane() choosing the model of the real columns, as Mclust(modelNames =)
# chooses its covariance family: `models` given as a list of candidates, each
# fitted over the K asked for, and the criterion choosing over every
# (model, K).
#
# A candidate is anything `models` takes. An unnamed single model name of
# real values ("Gaussian_sjk", "Gaussian_s", "Gaussian_Ck", "Gaussian_C",
# and the Gamma models) is given to the columns whose default model is
# "Gaussian_sjk" (the numeric columns), the others keeping theirs, so that
# list("Gaussian_sjk", "Gaussian_Ck") compares a diagonal and a full
# covariance on the numeric columns of a mixed data frame.
#
# Every candidate is fitted with the same master seed (the strategy's, or one
# drawn from R's stream as korvane() draws it), so that each family's fit is
# the one korvane(models = that family) would give with that seed. The fit
# returned is that of the winning family (its `criteria` one row per K, as
# every fit), with the slot `families`: one row per (model, K) of every
# candidate, its criteria and which was chosen. A candidate whose every K
# fails, or that the checks refuse (collinear columns for a full
# covariance), is a row with its status; only when every candidate fails is
# the first one's error raised.

# The fit of korvane()'s call `call` (evaluated in `env`) for each candidate
# of `candidates`, and the one the criterion prefers.
fitFamilies <- function(call, candidates, env) {
  if (length(candidates) == 0L) {
    stop("'models' as a list of candidates must hold at least one", call. = FALSE)
  }
  if (isTRUE(eval(call$select, env))) {
    stop("'models' as a list of candidates cannot be combined with select = TRUE", call. = FALSE)
  }
  for (c in seq_along(candidates)) {
    m <- candidates[[c]]
    if (!is.character(m) || length(m) == 0L || anyNA(m)) {
      stop(sprintf("candidate %d of 'models' must be model names (a character vector), as 'models' takes", c),
           call. = FALSE)
    }
  }
  data <- eval(call$data, env)
  strategy <- if (is.null(call$strategy)) korvaneStrategy() else eval(call$strategy, env)
  checkStrategyObject(strategy)
  if (is.na(strategy@seed)) strategy@seed <- drawSeed()
  specs <- lapply(candidates, familySpec, data = data)
  labels <- vapply(specs, familyLabel, character(1))
  if (anyDuplicated(labels)) {
    stop(sprintf("'models' gives the candidate %s twice", labels[anyDuplicated(labels)]), call. = FALSE)
  }
  fits <- lapply(specs, function(spec) {
    one <- call
    one$models <- spec
    one$strategy <- strategy
    tryCatch(eval(one, env), error = function(e) e)
  })
  failed <- vapply(fits, inherits, logical(1), what = "error")
  if (all(failed)) stop(fits[[1L]])
  score <- vapply(seq_along(fits), function(f) {
    if (failed[[f]]) return(Inf)
    fit <- fits[[f]]
    value <- fit@criteria[[fit@criterion]][fit@criteria$K == fit@nbCluster]
    if (length(value) == 1L && is.finite(value)) value else Inf
  }, numeric(1))
  best <- which.min(score)
  winner <- fits[[best]]
  winner@families <- do.call(rbind, lapply(seq_along(fits), function(f) {
    familyRows(fits[[f]], labels[[f]], f == best)
  }))
  winner@call <- call
  winner
}

# The `models` of korvane() for the candidate `m` on `data`.
familySpec <- function(m, data) {
  if (!is.null(names(m)) || length(m) != 1L) return(m)
  model <- canonicalModel(m)
  if (is.na(model) || !identical(modelTable[[model]]$values, "real")) return(m)
  columns <- names(data)
  if (is.null(columns)) columns <- colnames(data)
  if (is.null(columns)) return(m)
  numeric <- vapply(seq_along(columns), function(j) {
    column <- if (is.data.frame(data)) data[[j]] else data[, j]
    is.numeric(column) && !is.factor(column)
  }, logical(1))
  if (!any(numeric)) return(m)
  stats::setNames(rep(m, sum(numeric)), columns[numeric])
}

# The name of a candidate in the families' table: its models, in order.
familyLabel <- function(spec) paste(unique(canonicalModel(spec)), collapse = " + ")

# The rows of the families' table for one candidate (an error: one row
# with its text).
familyRows <- function(fit, label, chosen) {
  if (inherits(fit, "error")) {
    return(data.frame(model = label, K = NA_integer_, status = conditionMessage(fit), logLik = NA_real_,
                      nbFreeParameter = NA_integer_, BIC = NA_real_, ICL = NA_real_, chosen = FALSE,
                      stringsAsFactors = FALSE))
  }
  rows <- fit@criteria[, c("K", "status", "logLik", "nbFreeParameter", "BIC", "ICL")]
  data.frame(model = label, rows, chosen = chosen & rows$K == fit@nbCluster, stringsAsFactors = FALSE)
}
