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
#'   and `sizes`; for a fit of `korvane(select = TRUE)` also `selection` (a
#'   data frame: `column`, `model`, `relevant`, `discrimination`, the most
#'   discriminative first) and `irrelevant` (the one law of each irrelevant
#'   column), `parameters` then holding the relevant columns. Its `print()`
#'   method prints it and returns it invisibly.
#' @examples
#' set.seed(1)
#' fit <- korvane(faithful, nbCluster = 1:3,
#'                strategy = korvaneStrategy(nbIter = 50L, nbBurnInIter = 20L, nbEMIter = 100L))
#' summary(fit)
#' @export
summary.KorvaneFit <- function(object, ...) {
  results <- object@results
  parameters <- namedParameters(results, colnames(object@data), object@levels)
  selection <- selectionOf(object)
  irrelevant <- NULL
  if (!is.null(selection)) {
    split <- selectedParameters(parameters, selection)
    irrelevant <- split$irrelevant
    parameters <- split[setdiff(names(split), c("irrelevant", "discrimination"))]
  }
  structure(list(
    criterion = object@criterion, nbCluster = object@nbCluster, criteria = object@criteria,
    nbRow = nrow(object@data), models = object@models,
    proportions = stats::setNames(results@proportions, clusterNames(results@nbCluster)),
    parameters = parameters,
    sizes = table(cluster = factor(object@classification, levels = seq_len(object@nbCluster))),
    selection = if (!is.null(selection)) selectionTable(selection, object@models),
    irrelevant = irrelevant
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
  if (!is.null(x$selection)) {
    cat("\nVariable selection: ", sum(x$selection$relevant), " of ", nrow(x$selection),
        " columns relevant (discrimination: the BIC's increase when the column is made ",
        "irrelevant)\n", sep = "")
    print(x$selection, digits = digits, row.names = FALSE)
  }
  cat("\nProportions:\n")
  print(x$proportions, digits = digits)
  printSets(x$parameters, digits, "Data set ")
  if (length(x$irrelevant) > 0L) {
    cat("\nIrrelevant columns, one law for all the clusters:")
    printSets(x$irrelevant, digits, "Data set ")
  }
  cat("\nCluster sizes (MAP classification):\n")
  print(x$sizes)
  invisible(x)
}

# The parameter matrices of every data set in `sets`, under a heading each.
printSets <- function(sets, digits, heading) {
  for (id in names(sets)) {
    cat("\n", heading, id, ":\n", sep = "")
    for (name in names(sets[[id]])) {
      value <- sets[[id]][[name]]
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
}
