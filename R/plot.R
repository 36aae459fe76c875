#' Plot a clustering over a range of K
#'
#' * `"criteria"`: the BIC and the ICL against K, the K chosen marked;
#' * `"classification"`: the data coloured by MAP cluster, as a pairs plot
#'   (one variable: the values of each cluster along a line);
#' * `"density"` (one variable only): a histogram of the data with the
#'   fitted mixture density over it, and each cluster's share of it;
#' * `"levels"`: for every categorical variable, a bar chart of the
#'   probability of each level in each cluster;
#' * `"discrimination"` (a fit of `korvane(select = TRUE)`): every column's
#'   discriminative power, the relevant columns in colour.
#'
#' The pairs plot of `"classification"` draws the numeric columns only: the
#' categorical columns are left out (the plot's subtitle names them) and are
#' drawn by `"levels"`.
#'
#' @param x A [KorvaneFit-class] object.
#' @param what `"criteria"`, `"classification"`, `"density"`, `"levels"` or
#'   `"discrimination"`.
#' @param nbCluster The number of clusters of the clustering drawn by
#'   `"classification"` and `"density"`, by default the one chosen.
#' @param ... Passed to the plotting function ([graphics::plot()],
#'   [graphics::pairs()], [graphics::stripchart()] or, for the histogram,
#'   [graphics::plot.histogram()]).
#' @return `x`, invisibly.
#' @examples
#' set.seed(1)
#' strategy <- korvaneStrategy(nbIter = 50L, nbBurnInIter = 20L, nbEMIter = 100L)
#' fit <- korvane(iris[, 1:4], nbCluster = 1:4, strategy = strategy)
#' plot(fit)
#' plot(fit, what = "classification")
#' waiting <- korvane(faithful[, "waiting", drop = FALSE], nbCluster = 1:3,
#'                    models = "Gamma_ajk_bjk", strategy = strategy)
#' plot(waiting, what = "density")
#' species <- korvane(iris[, c("Petal.Length", "Species")], nbCluster = 3, strategy = strategy)
#' plot(species, what = "levels")
#' @export
plot.KorvaneFit <- function(x, what = c("criteria", "classification", "density", "levels",
                                         "discrimination"),
                            nbCluster = x@nbCluster, ...) {
  what <- matchChoice(what, c("criteria", "classification", "density", "levels", "discrimination"),
                      "what")
  switch(what,
         criteria = plotCriteria(x, ...),
         classification = plotClassification(x, fitFor(x, nbCluster), ...),
         density = plotDensity(x, fitFor(x, nbCluster), ...),
         levels = plotLevels(x, fitFor(x, nbCluster), ...),
         discrimination = plotDiscrimination(x, nbCluster, ...))
  invisible(x)
}

plotLevels <- function(x, results, ...) {
  if (length(x@levels) == 0L) {
    stop("what = \"levels\" draws categorical variables, and the data have none", call. = FALSE)
  }
  probabilities <- namedParameters(results, colnames(x@data), x@levels)$Categorical_pjk$proba
  d <- length(probabilities)
  columns <- ceiling(sqrt(d))
  old <- graphics::par(mfrow = c(ceiling(d / columns), columns))
  on.exit(graphics::par(old))
  colours <- clusterColours(results@nbCluster)
  for (name in names(probabilities)) {
    graphics::barplot(probabilities[[name]], beside = TRUE, col = colours, ylim = c(0, 1),
                      ylab = "probability", main = name, ...)
  }
  graphics::legend("topright", legend = rownames(probabilities[[1L]]), fill = colours,
                   bty = "n", cex = 0.8)
}

plotCriteria <- function(x, ...) {
  criteria <- x@criteria
  values <- c(criteria$BIC, criteria$ICL)
  graphics::plot(criteria$K, criteria$BIC, type = "b", pch = 16, col = "black",
                 ylim = range(values, na.rm = TRUE), xaxt = "n", xlab = "number of clusters K",
                 ylab = "criterion (smaller is better)",
                 main = paste0("K = ", x@nbCluster, " chosen by ", x@criterion), ...)
  graphics::axis(1, at = criteria$K)
  graphics::lines(criteria$K, criteria$ICL, type = "b", pch = 17, lty = 2, col = "#D55E00")
  graphics::abline(v = x@nbCluster, lty = 3, col = "grey50")
  failed <- criteria$K[is.na(criteria$BIC)]
  if (length(failed) > 0L) {
    graphics::mtext("failed", side = 1, line = -1.2, at = failed, cex = 0.8, col = "grey40")
  }
  graphics::legend("topright", legend = c("BIC", "ICL"), pch = c(16, 17), lty = c(1, 2),
                   col = c("black", "#D55E00"), bty = "n")
}

plotClassification <- function(x, results, ...) {
  classification <- mapClassification(membershipsOf(x, results))
  colours <- clusterColours(results@nbCluster)[classification]
  main <- paste0("MAP classification, K = ", results@nbCluster)
  # Level codes are no measurements: the categorical columns are left out.
  numeric <- setdiff(colnames(x@data), names(x@levels))
  if (length(numeric) == 0L) {
    stop("the data have no numeric column to draw; use what = \"levels\" for the categorical ones",
         call. = FALSE)
  }
  data <- x@data[, numeric, drop = FALSE]
  if (length(x@levels) > 0L) {
    main <- paste0(main, "\n(categorical columns left out: ", paste(names(x@levels), collapse = ", "),
                   "; see what = \"levels\")")
  }
  if (ncol(data) == 1L) {
    groups <- split(data[, 1L], factor(classification, levels = seq_len(results@nbCluster)))
    graphics::stripchart(groups, method = "jitter", pch = 16,
                         col = clusterColours(results@nbCluster), xlab = colnames(data),
                         ylab = "cluster", main = main, ...)
  } else {
    graphics::pairs(data, col = colours, pch = 16, cex = 0.6, main = main, ...)
  }
}

plotDensity <- function(x, results, ...) {
  if (ncol(x@data) != 1L) {
    stop(sprintf(paste0("what = \"density\" draws a single variable, and the data have %d ",
                        "columns; use what = \"classification\""), ncol(x@data)), call. = FALSE)
  }
  if (length(x@levels) > 0L) {
    stop("what = \"density\" draws a numeric variable; use what = \"levels\" for a categorical one",
         call. = FALSE)
  }
  values <- x@data[, 1L]
  counts <- identical(modelTable[[x@models[[1L]]]]$values, "counts")
  # Counts: one bar per count, the probabilities at the counts.
  histogram <- if (counts) {
    graphics::hist(values, breaks = seq(-0.5, max(values) + 0.5), plot = FALSE)
  } else {
    graphics::hist(values, plot = FALSE)
  }
  from <- min(histogram$breaks)
  # A model of positive data has no density at 0 or below.
  if (modelTable[[x@models[[1L]]]]$positive && from <= 0) from <- min(values) / 2
  at <- if (counts) 0:max(values) else seq(from, max(histogram$breaks), length.out = 512L)
  grid <- matrix(at, dimnames = list(NULL, colnames(x@data)))
  shares <- exp(weightedLogDensities(grid, results))
  mixture <- rowSums(shares)
  graphics::plot(histogram, freq = FALSE, col = "grey90", border = "grey60",
                 ylim = c(0, max(histogram$density, mixture)), xlab = colnames(x@data),
                 main = paste0("Fitted mixture, K = ", results@nbCluster), ...)
  colours <- clusterColours(results@nbCluster)
  for (k in seq_len(results@nbCluster)) {
    graphics::lines(grid[, 1L], shares[, k], lty = 2, col = colours[k])
  }
  graphics::lines(grid[, 1L], mixture, lwd = 2)
}
