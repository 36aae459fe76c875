#' Plot a clustering over a range of K
#'
#' * `"criteria"`: the BIC and the ICL against K, the K chosen marked;
#' * `"classification"`: the data coloured, and marked by a symbol, by MAP
#'   cluster, as a pairs plot (one variable: the values of each cluster
#'   along a line), with the ellipse holding 95% of each cluster's law for
#'   every pair of Gaussian columns;
#' * `"uncertainty"`: the uncertainty of each row's classification (1 minus
#'   its largest posterior probability), sorted within each cluster;
#' * `"density"`: for one numeric variable, a histogram of the data with
#'   the fitted mixture density over it and each cluster's share of it; for
#'   two or more, the contours of the fitted mixture's density of every pair
#'   of Gaussian or Gamma columns over the data;
#' * `"profile"`: the clusters across the variables: for a numeric column
#'   the cluster's mean under its model, standardised by the column's mean
#'   and standard deviation; for a categorical column the probability of
#'   each level;
#' * `"discrimination"`: the discriminative power of each variable, twice the
#'   gain in log-likelihood of its observed cells from the cluster laws over
#'   one law of the same model fitted to the whole column,
#'   \eqn{D_j = 2 \sum_i [\sum_k t_{ik} \log f_{kj}(x_{ij}) - \log g_j(x_{ij})]}{D_j = 2 sum_i [sum_k t_ik log f_kj(x_ij) - log g_j(x_ij)]}:
#'   near 0 for a variable the clusters do not tell apart, and in the units
#'   of a likelihood-ratio statistic, so variables of different kinds
#'   compare. For a fit of `korvane(select = TRUE)`, the selection's
#'   discriminative power instead: that gain less the BIC's penalty of the
#'   column's cluster laws, (K - 1) times its parameters times log(n), which
#'   is the BIC's increase when the column is made irrelevant, the relevant
#'   columns in colour;
#' * `"levels"`: for every categorical variable, a bar chart of the
#'   probability of each level in each cluster.
#'
#' The pairs plots draw the numeric columns only: the categorical columns are
#' left out (a note under the title names them) and are drawn by
#' `"levels"` and `"profile"`. Without `variables`, a pairs plot of data
#' with more than six numeric columns draws the six of largest
#' discriminative power. On more than 20,000 rows the scatter plots draw a
#' random sample of 20,000 (the title says so), in a random order so that no
#' cluster hides the others, with transparent points.
#'
#' @param x A [KorvaneFit-class] object.
#' @param what `"criteria"`, `"classification"`, `"uncertainty"`,
#'   `"density"`, `"profile"`, `"discrimination"` or `"levels"`; a unique
#'   prefix will do, case ignored.
#' @param nbCluster The number of clusters of the clustering drawn (all
#'   views but `"criteria"`), by default the one chosen.
#' @param variables The columns drawn, by name or number (by default all,
#'   or the six most discriminative numeric ones in a pairs plot).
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
#' plot(fit, "class", variables = c("Petal.Length", "Petal.Width"))
#' plot(fit, what = "uncertainty")
#' plot(fit, what = "density", variables = 3:4)
#' plot(fit, what = "profile")
#' plot(fit, what = "discrimination")
#' waiting <- korvane(faithful[, "waiting", drop = FALSE], nbCluster = 1:3,
#'                    models = "Gamma_ajk_bjk", strategy = strategy)
#' plot(waiting, what = "density")
#' species <- korvane(iris[, c("Petal.Length", "Species")], nbCluster = 3, strategy = strategy)
#' plot(species, what = "levels")
#' @export
plot.KorvaneFit <- function(x, what = c("criteria", "classification", "uncertainty", "density",
                                        "profile", "discrimination", "levels"),
                            nbCluster = x@nbCluster, variables = NULL, ...) {
  what <- matchChoice(what, c("criteria", "classification", "uncertainty", "density", "profile",
                              "discrimination", "levels"), "what")
  asked <- !is.null(variables)
  variables <- selectVariables(x, variables)
  if (what == "criteria") {
    plotCriteria(x, ...)
    return(invisible(x))
  }
  results <- fitFor(x, nbCluster)
  switch(what,
         classification = plotClassification(x, results, variables, asked, ...),
         uncertainty = plotUncertainty(x, results, ...),
         density = plotDensity(x, results, variables, asked, ...),
         profile = plotProfile(x, results, variables, ...),
         discrimination = if (length(x@selection) > 0L) {
           plotSelection(x, nbCluster, ...)
         } else {
           plotDiscrimination(x, results, variables, ...)
         },
         levels = plotLevels(x, results, variables, ...))
  invisible(x)
}

plotLevels <- function(x, results, variables, ...) {
  categorical <- intersect(variables, names(x@levels))
  if (length(categorical) == 0L) {
    stop("what = \"levels\" draws categorical variables, and ",
         if (length(x@levels) == 0L) "the data have none" else "'variables' names none",
         call. = FALSE)
  }
  probabilities <- namedParameters(results, colnames(x@data), x@levels)$Categorical_pjk$proba
  probabilities <- probabilities[categorical]
  d <- length(probabilities)
  columns <- ceiling(sqrt(d))
  K <- results@nbCluster
  old <- graphics::par(mfrow = c(ceiling(d / columns), columns), oma = c(3, 0, 3, 0),
                       mar = c(4, 4, 2, 1))
  on.exit(graphics::par(old))
  colours <- clusterColours(K)
  for (name in names(probabilities)) {
    p <- probabilities[[name]]
    graphics::barplot(p, beside = TRUE, col = colours, ylim = c(0, 1), ylab = "probability",
                      main = name, las = if (max(nchar(colnames(p))) > 6L) 2 else 1,
                      cex.names = 0.8, ...)
  }
  outerTitle(sprintf("Level probabilities by cluster, K = %d", K))
  # The legend's keys: filled boxes, as the bars.
  old2 <- graphics::par(fig = c(0, 1, 0, 1), oma = c(0, 0, 0, 0), mar = c(0, 0, 0, 0), new = TRUE)
  on.exit(graphics::par(old2), add = TRUE)
  graphics::plot.new()
  graphics::legend("bottom", legend = clusterNames(K), fill = colours, horiz = K <= 6L,
                   ncol = if (K <= 6L) 1L else 4L, bty = "n", cex = 0.9, xpd = NA)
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

plotClassification <- function(x, results, variables, asked, ...) {
  K <- results@nbCluster
  proba <- membershipsOf(x, results)
  classification <- mapClassification(proba)
  numeric <- numericVariables(x, results, variables, asked)
  if (length(numeric) == 0L) {
    stop("the data have no numeric column to draw; use what = \"levels\" for the categorical ones",
         call. = FALSE)
  }
  n <- nrow(x@data)
  rows <- drawnRows(n)
  main <- sprintf("MAP classification, K = %d", K)
  notes <- c(leftOutNote(intersect(variables, names(x@levels)),
                         "categorical columns left out (see what = \"levels\")"),
             leftOutNote(setdiff(setdiff(variables, names(x@levels)), numeric),
                         "the least discriminative columns left out"),
             if (length(rows) < n) sprintf("%s of %s rows drawn", format(length(rows), big.mark = ","),
                                           format(n, big.mark = ",")))
  note <- if (length(notes) > 0L) paste(notes, collapse = "; ") else NULL
  colours <- grDevices::adjustcolor(clusterColours(K), alpha.f = pointAlpha(length(rows)))
  symbols <- clusterSymbols(K)
  cex <- if (length(rows) > 5000L) 0.4 else if (length(rows) > 500L) 0.7 else 1.1
  data <- x@data[rows, numeric, drop = FALSE]
  cluster <- classification[rows]
  sizes <- tabulate(classification, nbins = K)
  if (ncol(data) == 1L) {
    old <- graphics::par(oma = c(3, 0, if (is.null(note)) 2 else 3.5, 0))
    on.exit(graphics::par(old))
    groups <- split(data[, 1L], factor(cluster, levels = seq_len(K)))
    graphics::stripchart(groups, method = "jitter", pch = symbols, col = colours, cex = cex,
                         xlab = colnames(data), ylab = "cluster", ...)
    outerTitle(main, note)
    outerClusterLegend(K, sizes)
    return(invisible())
  }
  ellipses <- gaussianColumns(x, numeric)
  panel <- function(u, v, ...) {
    graphics::points(u, v, col = colours[cluster], pch = symbols[cluster], cex = cex)
  }
  # pairs() hands a panel the values only: the columns drawn are the ones
  # holding them.
  panelWithEllipses <- function(u, v, ...) {
    panel(u, v)
    across <- columnOf(data, u)
    down <- columnOf(data, v)
    if (across %in% ellipses && down %in% ellipses) {
      a <- columnSet(x, results, across)$set
      b <- columnSet(x, results, down)$set
      for (k in seq_len(K)) {
        e <- gaussianEllipse(c(a$mean[k, 1L], b$mean[k, 1L]), c(sdOf(a, k), sdOf(b, k)),
                             covariance = pairCovariance(x, results, across, down, k))
        graphics::lines(e$x, e$y, col = clusterColours(K)[k], lwd = 1.5)
        graphics::points(a$mean[k, 1L], b$mean[k, 1L], pch = 3, cex = 1.2, lwd = 2,
                         col = clusterColours(K)[k])
      }
    }
  }
  # pairs() puts the device's outer margins back as it found them: they are
  # set here too, for the title and the legend drawn in them afterwards.
  margins <- c(5, 3, if (is.null(note)) 6 else 7.5, 3)
  old <- graphics::par(oma = margins)
  on.exit(graphics::par(old))
  graphics::pairs(data, panel = panelWithEllipses, oma = margins, gap = 0.4, ...)
  # Above the axes pairs() draws in the top margin.
  outerTitle(main, note, above = 3.2)
  outerClusterLegend(K, sizes)
}

# The name of the column of `data` that holds `values` (a panel's x or y).
columnOf <- function(data, values) {
  for (name in colnames(data)) if (identical(unname(data[, name]), unname(values))) return(name)
  NA_character_
}

# The columns among `names` whose model is a Gaussian one.
gaussianColumns <- function(x, names) {
  names[x@models[names] %in% c("Gaussian_sjk", "Gaussian_s", "Gaussian_Ck", "Gaussian_C")]
}

# The standard deviation of cluster k in a one-column Gaussian set of
# columnSet() (a diagonal model's sigma, a full model's marginal variance).
sdOf <- function(set, k) if (is.null(set$cov)) set$sigma[k, 1L] else sqrt(set$cov[k, 1L])

plotUncertainty <- function(x, results, ...) {
  K <- results@nbCluster
  proba <- membershipsOf(x, results)
  classification <- mapClassification(proba)
  uncertainty <- uncertaintyOf(proba)
  sizes <- tabulate(classification, nbins = K)
  colours <- clusterColours(K)
  top <- max(1 - 1 / K, uncertainty, 0.05, na.rm = TRUE)
  old <- graphics::par(mar = c(5, 4.5, 4, 1) + 0.1)
  on.exit(graphics::par(old))
  n <- length(uncertainty)
  # A square-root scale: most rows are nearly certain, and the few that are
  # not would be a sliver on a linear one.
  graphics::plot(NA, xlim = c(0, n), ylim = c(0, sqrt(top) * 1.04), xaxs = "i", yaxs = "i",
                 yaxt = "n", xlab = "rows, by cluster, from the most to the least uncertain",
                 ylab = "uncertainty (1 - largest probability), square-root scale",
                 main = sprintf("Uncertainty of the MAP classification, K = %d", K), ...)
  ticks <- c(0, 0.001, 0.01, 0.05, 0.1, 0.2, 0.3, 0.5, 0.7, 0.9)
  ticks <- ticks[ticks <= top]
  graphics::axis(2, at = sqrt(ticks), labels = format(ticks), las = 1, cex.axis = 0.85)
  start <- 0
  for (k in seq_len(K)) {
    values <- sort(uncertainty[classification == k], decreasing = TRUE)
    if (length(values) == 0L) next
    # At most 2000 steps per cluster: a polygon of 2e5 vertices draws no
    # better than one of its quantiles.
    at <- if (length(values) > 2000L) unique(round(seq(1, length(values), length.out = 2000L))) else
      seq_along(values)
    xs <- start + c(at[1L] - 1, at, length(values))
    ys <- sqrt(c(values[at[1L]], values[at], 0))
    graphics::polygon(c(start, xs, start), c(0, ys, 0), col = colours[k], border = NA)
    start <- start + length(values)
  }
  sure <- mean(uncertainty < 0.05, na.rm = TRUE)
  graphics::mtext(sprintf("%.0f%% of the rows have an uncertainty below 0.05; mean uncertainty %.3f",
                          100 * sure, mean(uncertainty, na.rm = TRUE)),
                  side = 3, line = 0.3, cex = 0.8, col = "grey30")
  graphics::legend("topright", legend = sprintf("%s (%s rows)", clusterNames(K),
                                                format(sizes, big.mark = ",", trim = TRUE)),
                   fill = colours, bty = "n", cex = 0.85)
}

plotDensity <- function(x, results, variables, asked, ...) {
  numeric <- setdiff(variables, names(x@levels))
  if (length(numeric) == 0L) {
    stop("what = \"density\" draws numeric variables; use what = \"levels\" for categorical ones",
         call. = FALSE)
  }
  if (length(numeric) == 1L) return(plotHistogramDensity(x, results, numeric, ...))
  continuous <- numeric[!vapply(x@models[numeric], function(m) {
    identical(modelTable[[m]]$values, "counts")
  }, logical(1))]
  if (length(continuous) < 2L) {
    stop("what = \"density\" draws the contours of two or more Gaussian or Gamma columns, or the ",
         "histogram of one column; name one with 'variables'", call. = FALSE)
  }
  chosen <- if (asked) continuous else numericVariables(x, results, continuous, FALSE, most = 4L)
  K <- results@nbCluster
  n <- nrow(x@data)
  rows <- drawnRows(n, 5000L)
  classification <- mapClassification(membershipsOf(x, results))[rows]
  colours <- grDevices::adjustcolor(clusterColours(K), alpha.f = 0.7 * pointAlpha(length(rows)))
  symbols <- clusterSymbols(K)
  grids <- lapply(stats::setNames(chosen, chosen), function(name) {
    values <- x@data[, name]
    range <- range(values, na.rm = TRUE)
    at <- seq(range[1L], range[2L], length.out = 80L)
    if (modelTable[[x@models[[name]]]]$positive) at <- at[at > 0]
    # Each cluster's density of the column on the grid, weighted by its
    # proportion in the product below.
    list(at = at, density = exp(columnLogDensities(x, results, name, at)))
  })
  proportions <- results@proportions
  panel <- function(u, v, ...) {
    across <- columnOf(data, u)
    down <- columnOf(data, v)
    gx <- grids[[across]]
    gy <- grids[[down]]
    graphics::points(u, v, col = colours[classification], pch = symbols[classification],
                     cex = if (length(rows) > 1000L) 0.5 else 0.8)
    # Diagonal models: a pair's density is sum_k p_k f_kx(u) f_ky(v); two
    # columns of one full-covariance data set have their bivariate law.
    z <- Reduce(`+`, lapply(seq_len(K), function(k) {
      S <- pairCovariance(x, results, across, down, k)
      if (is.null(S)) return(proportions[k] * outer(gx$density[, k], gy$density[, k]))
      centre <- c(clusterMeans(x, results, across)[k], clusterMeans(x, results, down)[k])
      grid <- cbind(rep(gx$at, length(gy$at)), rep(gy$at, each = length(gx$at)))
      proportions[k] * matrix(exp(mvnLogDensity(grid, centre, S)), length(gx$at), length(gy$at))
    }))
    # Levels spaced by a constant ratio: a narrow cluster's peak does not
    # take every contour from the broad ones.
    graphics::contour(gx$at, gy$at, z, add = TRUE, drawlabels = FALSE,
                      levels = max(z) * exp(-seq(0.25, 6, length.out = 9L)), col = "grey15",
                      lwd = 0.9)
  }
  data <- x@data[rows, chosen, drop = FALSE]
  note <- c(leftOutNote(intersect(variables, names(x@levels)), "categorical columns left out"),
            leftOutNote(setdiff(numeric, chosen), "numeric columns left out"),
            if (length(rows) < n) sprintf("%s of %s rows drawn", format(length(rows), big.mark = ","),
                                          format(n, big.mark = ",")))
  note <- if (length(note) > 0L) paste(note, collapse = "; ") else NULL
  # pairs() puts the device's outer margins back as it found them: they are
  # set here too, for the title and the legend drawn in them afterwards.
  margins <- c(5, 3, if (is.null(note)) 6 else 7.5, 3)
  old <- graphics::par(oma = margins)
  on.exit(graphics::par(old))
  graphics::pairs(data, panel = panel, oma = margins, gap = 0.4, ...)
  outerTitle(sprintf("Fitted mixture density, K = %d (contours), rows by MAP cluster", K), note,
             above = 3.2)
  outerClusterLegend(K, tabulate(mapClassification(membershipsOf(x, results)), nbins = K))
}

plotProfile <- function(x, results, variables, ...) {
  K <- results@nbCluster
  colours <- clusterColours(K)
  symbols <- clusterSymbols(K)
  numeric <- setdiff(variables, names(x@levels))
  categorical <- intersect(variables, names(x@levels))
  panels <- c(numeric = length(numeric) > 0L, categorical = length(categorical) > 0L)
  widths <- c(max(length(numeric), 2), if (panels[["categorical"]]) {
    max(sum(lengths(x@levels[categorical])), 2)
  })[c(panels[["numeric"]], panels[["categorical"]])]
  labelRoom <- min(12, 1 + 0.55 * max(nchar(c(numeric, unlist(lapply(categorical, function(name) {
    paste(name, x@levels[[name]], sep = ": ")
  }))))))
  old <- graphics::par(mfrow = c(1L, sum(panels)), oma = c(3, 0, 2.5, 0),
                       mar = c(labelRoom, 4, 2, 1))
  on.exit(graphics::par(old))
  if (sum(panels) == 2L) graphics::layout(matrix(1:2, 1L), widths = widths)
  if (panels[["numeric"]]) {
    means <- vapply(numeric, function(name) {
      values <- x@data[, name]
      spread <- stats::sd(values, na.rm = TRUE)
      (clusterMeans(x, results, name) - mean(values, na.rm = TRUE)) / spread
    }, numeric(K))
    means <- matrix(means, K)
    at <- seq_along(numeric)
    graphics::matplot(at, t(means), type = "b", lty = 1, lwd = 2, pch = symbols, col = colours,
                      xaxt = "n", xlab = "", ylab = "cluster mean (standard deviations from the mean)",
                      main = "numeric columns", xlim = c(0.7, length(at) + 0.3), ...)
    graphics::abline(h = 0, col = "grey60", lty = 3)
    graphics::axis(1, at = at, labels = numeric, las = 2, cex.axis = 0.85)
  }
  if (panels[["categorical"]]) {
    p <- namedParameters(results, colnames(x@data), x@levels)$Categorical_pjk$proba[categorical]
    values <- do.call(cbind, p)
    labels <- unlist(lapply(categorical, function(name) paste(name, colnames(p[[name]]), sep = ": ")))
    at <- seq_len(ncol(values))
    graphics::plot(NA, xlim = c(0.5, length(at) + 0.5), ylim = c(0, 1), xaxt = "n", xlab = "",
                   ylab = "probability of the level", main = "categorical columns")
    # One segment of lines per variable: its levels are joined, the
    # variables are not.
    ends <- cumsum(lengths(lapply(p, colnames)))
    starts <- c(1L, utils::head(ends, -1L) + 1L)
    for (v in seq_along(starts)) {
      span <- starts[v]:ends[v]
      if (v > 1L) graphics::abline(v = starts[v] - 0.5, col = "grey80")
      for (k in seq_len(K)) {
        graphics::lines(span, values[k, span], type = "b", col = colours[k], pch = symbols[k],
                        lwd = 2)
      }
    }
    graphics::axis(1, at = at, labels = labels, las = 2, cex.axis = 0.8)
  }
  outerTitle(sprintf("Cluster profiles, K = %d", K))
  outerClusterLegend(K, tabulate(mapClassification(membershipsOf(x, results)), nbins = K),
                     lines = TRUE)
}

plotDiscrimination <- function(x, results, variables, ...) {
  power <- discriminativePower(x, results)[variables]
  power <- sort(power)
  labelRoom <- min(14, 1 + 0.5 * max(nchar(names(power))))
  old <- graphics::par(mar = c(5, labelRoom, 4, 2) + 0.1)
  on.exit(graphics::par(old))
  kinds <- x@models[names(power)]
  kindColours <- c(Gaussian_sjk = "#0072B2", Gaussian_s = "#0072B2", Gamma_ajk_bjk = "#D55E00",
                   Gamma_ajk_bj = "#D55E00", Poisson_ljk = "#009E73", Categorical_pjk = "#CC79A7")
  at <- graphics::barplot(power, horiz = TRUE, las = 1, col = kindColours[kinds], border = NA,
                          xlab = "discriminative power: 2 x gain in log-likelihood over one law",
                          main = sprintf("Discriminative power of the variables, K = %d",
                                         results@nbCluster),
                          xlim = c(0, max(power, 0, na.rm = TRUE) * 1.15), cex.names = 0.85, ...)
  graphics::text(pmax(power, 0), at, format(round(power, 1), big.mark = ","), pos = 4, cex = 0.75,
                 xpd = NA)
  shown <- unique(kinds)
  graphics::legend("bottomright", legend = shown, fill = kindColours[shown], bty = "n",
                   cex = 0.8, title = "model")
}

plotHistogramDensity <- function(x, results, name, ...) {
  values <- x@data[, name]
  values <- values[!is.na(values)]
  model <- modelTable[[x@models[[name]]]]
  counts <- identical(model$values, "counts")
  # Counts: one bar per count, the probabilities at the counts.
  histogram <- if (counts) {
    graphics::hist(values, breaks = seq(-0.5, max(values) + 0.5), plot = FALSE)
  } else {
    graphics::hist(values, breaks = if (length(values) > 5000L) 60L else "Sturges", plot = FALSE)
  }
  from <- min(histogram$breaks)
  # A model of positive data has no density at 0 or below.
  if (model$positive && from <= 0) from <- min(values) / 2
  at <- if (counts) 0:max(values) else seq(from, max(histogram$breaks), length.out = 512L)
  K <- results@nbCluster
  shares <- exp(columnLogDensities(x, results, name, at)) *
    matrix(results@proportions, length(at), K, byrow = TRUE)
  mixture <- rowSums(shares)
  graphics::plot(histogram, freq = FALSE, col = "grey90", border = "grey60",
                 ylim = c(0, max(histogram$density, mixture) * 1.08), xlab = name,
                 main = sprintf("Fitted mixture density of %s, K = %d", name, K), ...)
  colours <- clusterColours(K)
  for (k in seq_len(K)) graphics::lines(at, shares[, k], lty = 2, lwd = 1.5, col = colours[k])
  graphics::lines(at, mixture, lwd = 2)
  graphics::legend("topright", legend = c("mixture", sprintf("%s (share %.2f)", clusterNames(K),
                                                             results@proportions)),
                   col = c("black", colours), lty = c(1, rep(2, K)), lwd = c(2, rep(1.5, K)),
                   bty = "n", cex = 0.85)
}
