#' @describeIn KorvaneFit-class A few lines: the data, the K chosen and its
#'   criteria, the sizes of the clusters.
#' @param object A [KorvaneFit-class] object.
setMethod("show", "KorvaneFit", function(object) {
  row <- object@criteria[object@criteria$K == object@nbCluster, ]
  cat("Korvane clustering of ", nrow(object@data), " rows and ", ncol(object@data),
      " columns (", dataSetsText(object@models), ")\n", sep = "")
  cat("K = ", object@nbCluster, " chosen by ", object@criterion, " among K = ",
      paste(object@criteria$K, collapse = ", "), "\n", sep = "")
  cat("  logLik ", format(row$logLik), ", BIC ", format(row$BIC), ", ICL ", format(row$ICL),
      "\n", sep = "")
  if (nrow(object@families) > 0L) {
    cat("  model chosen by ", object@criterion, " among ",
        paste(unique(object@families$model), collapse = ", "), ": ",
        object@families$model[object@families$chosen][1L], "\n", sep = "")
  }
  cat("  cluster sizes (MAP):",
      tabulate(object@classification, nbins = object@nbCluster), "\n")
  selection <- selectionOf(object)
  if (!is.null(selection)) {
    relevant <- names(selection$relevant)[selection$relevant]
    cat("  relevant columns (", length(relevant), " of ", length(selection$relevant), "): ",
        paste(utils::head(relevant, 20L), collapse = ", "),
        if (length(relevant) > 20L) ", ...", "\n", sep = "")
  }
  invisible(object)
})

# "Gaussian_sjk: a, b; Gamma_ajk_bjk: c": the data sets and their columns.
dataSetsText <- function(models) {
  sets <- split(names(models), factor(models, levels = unique(models)))
  paste(names(sets), vapply(sets, paste, character(1), collapse = ", "), sep = ": ",
        collapse = "; ")
}
