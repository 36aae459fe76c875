#' Tidy summaries of a clustering
#'
#' Methods of the `generics` package's `tidy()`, `glance()` and `augment()`
#' (those of the broom package), and a data frame of the per-row results:
#'
#' * `tidy()`: one row per estimated parameter of the mixture with `K`
#'   clusters: the `K` proportions, then for every data set, cluster and
#'   variable its parameters (for a categorical variable, one row per level:
#'   its probability in the cluster). Columns: `cluster` (1 to K),
#'   `model` (the data set's model, `NA` for a proportion), `variable`,
#'   `parameter` (`"proportion"`, `"mean"`, `"sigma"`, `"shape"`, `"scale"`,
#'   `"lambda"`, `"proba"` or `"cov"`), `level` (the level, or for a
#'   covariance the second variable of the pair; `NA` for other
#'   parameters) and `estimate`.
#' * `glance()`: one row for the whole fit: `K`, `criterion`, `logLik`,
#'   `df` (the number of free parameters), `BIC`, `ICL`, `nobs` and `nbK`
#'   (the number of K fitted).
#' * `augment()`: the data (by default the data clustered, categorical
#'   columns as factors) with the columns `.cluster` (the MAP cluster, a
#'   factor of levels 1 to K) and `.uncertainty` (1 minus the largest
#'   posterior probability) added; with `newdata`, those of [predict()] on
#'   the new rows. Row names are kept.
#' * `as.data.frame()`: one row per row clustered: `classification`,
#'   `uncertainty` and the posterior probabilities `proba.1`, ...,
#'   `proba.K`, with the row names of the data.
#'
#' @param x A [KorvaneFit-class] object.
#' @param nbCluster The number of clusters of the mixture described, by
#'   default the one chosen.
#' @param data The data to add the columns to: by default the data
#'   clustered; otherwise a data frame with its rows.
#' @param newdata New rows to cluster with [predict()], in place of `data`.
#' @param row.names,optional Not used (the row names are those of the data).
#' @param ... Not used.
#' @return A data frame.
#' @examples
#' set.seed(1)
#' fit <- korvane(iris, nbCluster = 2:3,
#'                strategy = korvaneStrategy(nbIter = 50L, nbBurnInIter = 20L, nbEMIter = 100L))
#' head(tidy(fit))
#' glance(fit)
#' head(augment(fit))
#' augment(fit, newdata = iris[c(1, 51, 101), ])
#' head(as.data.frame(fit))
#' @name tidy.KorvaneFit
#' @export
tidy.KorvaneFit <- function(x, nbCluster = x@nbCluster, ...) {
  results <- fitFor(x, nbCluster)
  K <- results@nbCluster
  pieces <- list(tidyRows(seq_len(K), NA_character_, NA_character_, "proportion", NA_character_,
                          results@proportions))
  parameters <- namedParameters(results, colnames(x@data), x@levels)
  for (id in names(parameters)) {
    model <- results@parameters[[id]]$model
    for (name in names(parameters[[id]])) {
      value <- parameters[[id]][[name]]
      if (identical(name, "cov") && is.list(value)) {
        # A full covariance: one row per cluster and pair of variables, the
        # second variable in `level`.
        for (k in seq_along(value)) {
          p <- value[[k]]
          pieces[[length(pieces) + 1L]] <- tidyRows(k, model, rep(rownames(p), ncol(p)), name,
                                                    rep(colnames(p), each = nrow(p)), as.vector(p))
        }
        next
      }
      # A categorical data set: one matrix (clusters by levels) per variable.
      matrices <- if (is.list(value)) value else list(value)
      for (m in seq_along(matrices)) {
        p <- matrices[[m]]
        byLevel <- is.list(value)
        variable <- if (byLevel) names(matrices)[m] else rep(colnames(p), each = K)
        level <- if (byLevel) rep(colnames(p), each = K) else NA_character_
        pieces[[length(pieces) + 1L]] <- tidyRows(rep(seq_len(K), ncol(p)), model, variable, name,
                                                  level, as.vector(p))
      }
    }
  }
  out <- do.call(rbind, pieces)
  rownames(out) <- NULL
  out
}

tidyRows <- function(cluster, model, variable, parameter, level, estimate) {
  data.frame(cluster = cluster, model = model, variable = variable, parameter = parameter,
             level = level, estimate = estimate, stringsAsFactors = FALSE)
}

#' @rdname tidy.KorvaneFit
#' @export
glance.KorvaneFit <- function(x, ...) {
  row <- x@criteria[x@criteria$K == x@nbCluster, ]
  data.frame(K = x@nbCluster, criterion = x@criterion, logLik = row$logLik,
             df = row$nbFreeParameter, BIC = row$BIC, ICL = row$ICL, nobs = nrow(x@data),
             nbK = nrow(x@criteria), stringsAsFactors = FALSE)
}

#' @rdname tidy.KorvaneFit
#' @export
augment.KorvaneFit <- function(x, data = NULL, newdata = NULL, nbCluster = x@nbCluster, ...) {
  if (!is.null(newdata)) {
    proba <- predict.KorvaneFit(x, newdata, nbCluster = nbCluster, type = "proba")
    out <- as.data.frame(newdata)
  } else {
    proba <- fitted.KorvaneFit(x, nbCluster = nbCluster)
    out <- if (is.null(data)) clusteredData(x) else as.data.frame(data)
    if (nrow(out) != nrow(proba)) {
      stop(sprintf("'data' has %d rows and the data clustered %d", nrow(out), nrow(proba)),
           call. = FALSE)
    }
  }
  out$.cluster <- factor(mapClassification(proba), levels = seq_len(ncol(proba)))
  out$.uncertainty <- uncertaintyOf(proba)
  out
}

#' @rdname tidy.KorvaneFit
#' @export
as.data.frame.KorvaneFit <- function(x, row.names = NULL, optional = FALSE, ...,
                                     nbCluster = x@nbCluster) {
  proba <- fitted.KorvaneFit(x, nbCluster = nbCluster)
  out <- data.frame(classification = mapClassification(proba), uncertainty = uncertaintyOf(proba))
  probabilities <- as.data.frame(unname(proba))
  names(probabilities) <- paste0("proba.", seq_len(ncol(proba)))
  out <- cbind(out, probabilities)
  rownames(out) <- rownames(proba)
  out
}

# 1 minus the largest posterior probability of every row.
uncertaintyOf <- function(proba) {
  if (nrow(proba) == 0L) return(numeric(0))
  1 - proba[cbind(seq_len(nrow(proba)), mapClassification(proba))]
}

# The data clustered as a data frame: the categorical columns as factors of
# their levels, the row names of the data.
clusteredData <- function(x) {
  out <- as.data.frame(x@data)
  for (name in names(x@levels)) {
    out[[name]] <- factor(x@levels[[name]][out[[name]]], levels = x@levels[[name]])
  }
  out
}
