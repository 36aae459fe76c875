#' Plot a clustering over a range of K
#'
#' * `"criteria"`: the BIC and the ICL against K, the K chosen marked;
#' * `"classification"`: the data coloured by MAP cluster, as a pairs plot
#'   (one variable: the values of each cluster along a line);
#' * `"density"` (one variable only): a histogram of the data with the
#'   fitted mixture density over it, and each cluster's share of it.
#'
#' @param x A [KorvaneFit-class] object.
#' @param what `"criteria"`, `"classification"` or `"density"`.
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
#' @export
plot.KorvaneFit <- function(x, what = c("criteria", "classification", "density"),
                            nbCluster = x@nbCluster, ...) {
  what <- matchChoice(what, c("criteria", "classification", "density"), "what")
  switch(what,
         criteria = plotCriteria(x, ...),
         classification = plotClassification(x, fitFor(x, nbCluster), ...),
         density = plotDensity(x, fitFor(x, nbCluster), ...))
  invisible(x)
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
  if (ncol(x@data) == 1L) {
    groups <- split(x@data[, 1L], factor(classification, levels = seq_len(results@nbCluster)))
    graphics::stripchart(groups, method = "jitter", pch = 16,
                         col = clusterColours(results@nbCluster), xlab = colnames(x@data),
                         ylab = "cluster", main = main, ...)
  } else {
    graphics::pairs(x@data, col = colours, pch = 16, cex = 0.6, main = main, ...)
  }
}

plotDensity <- function(x, results, ...) {
  if (ncol(x@data) != 1L) {
    stop(sprintf(paste0("what = \"density\" draws a single variable, and the data have %d ",
                        "columns; use what = \"classification\""), ncol(x@data)), call. = FALSE)
  }
  values <- x@data[, 1L]
  histogram <- graphics::hist(values, plot = FALSE)
  from <- min(histogram$breaks)
  # A model of positive data has no density at 0 or below.
  if (modelTable[[x@models[[1L]]]]$positive && from <= 0) from <- min(values) / 2
  grid <- matrix(seq(from, max(histogram$breaks), length.out = 512L),
                 dimnames = list(NULL, colnames(x@data)))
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
