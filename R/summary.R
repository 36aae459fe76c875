#' Summary of a clustering over a range of K
#'
#' The criteria of every K, then for the K chosen its proportions, the
#' parameters of every data set by cluster and the sizes of the MAP
#' classification.
#'
#' @param object A [KorvaneFit-class] object.
#' @param x A `summary.KorvaneFit` object.
#' @param digits The number of significant digits of the parameters
#'   printed (the criteria are printed with two decimals, the chosen row
#'   marked).
#' @param ... Not used.
#' @return `summary()` returns a list of class `summary.KorvaneFit` with
#'   `criterion`, `nbCluster`, `criteria`, `nbRow`, `models`, `proportions`,
#'   `parameters` (per data set, a list of matrices with one row per cluster)
#'   and `sizes`; its `print()` method prints it and returns it invisibly.
#' @examples
#' set.seed(1)
#' fit <- korvane(faithful, nbCluster = 1:3,
#'                strategy = korvaneStrategy(nbIter = 50L, nbBurnInIter = 20L, nbEMIter = 100L))
#' summary(fit)
#' @export
summary.KorvaneFit <- function(object, ...) {
  results <- object@results
  structure(list(
    criterion = object@criterion, nbCluster = object@nbCluster, criteria = object@criteria,
    nbRow = nrow(object@data), models = object@models,
    proportions = stats::setNames(results@proportions, clusterNames(results@nbCluster)),
    parameters = namedParameters(results, colnames(object@data), object@levels),
    sizes = table(cluster = factor(object@classification, levels = seq_len(object@nbCluster)))
  ), class = "summary.KorvaneFit")
}

#' @rdname summary.KorvaneFit
#' @export
print.summary.KorvaneFit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("Korvane clustering of ", x$nbRow, " rows and ", length(x$models), " columns\n", sep = "")
  cat("Data sets: ", dataSetsText(x$models), "\n", sep = "")
  cat("K = ", x$nbCluster, " chosen by ", x$criterion, " (smaller is better)\n\n", sep = "")
  cat("Criteria:\n")
  # The failure texts are long: the table says "failed", the texts follow it.
  criteria <- x$criteria
  failed <- criteria$status != "ok"
  criteria$status[failed] <- "failed"
  # Two decimals whatever their size: criteria of thousands would otherwise
  # be rounded to whole numbers, and close ones could not be told apart.
  for (name in c("logLik", "BIC", "ICL")) {
    criteria[[name]] <- ifelse(is.na(criteria[[name]]), "NA",
                               formatC(criteria[[name]], format = "f", digits = 2L))
  }
  criteria[[" "]] <- ifelse(criteria$K == x$nbCluster, "<- chosen", "")
  print(criteria, row.names = FALSE, right = TRUE)
  for (i in which(failed)) cat("  K = ", x$criteria$K[i], ": ", x$criteria$status[i], "\n", sep = "")
  cat("\nProportions:\n")
  print(x$proportions, digits = digits)
  for (id in names(x$parameters)) {
    cat("\nData set ", id, ":\n", sep = "")
    for (name in names(x$parameters[[id]])) {
      value <- x$parameters[[id]][[name]]
      if (is.list(value)) {
        # Level probabilities: one matrix per variable.
        for (column in names(value)) {
          cat(" ", name, "of", column, "\n")
          print(value[[column]], digits = digits)
        }
      } else {
        cat(" ", name, "\n")
        print(value, digits = digits)
      }
    }
  }
  cat("\nCluster sizes (MAP classification):\n")
  print(x$sizes)
  invisible(x)
}
