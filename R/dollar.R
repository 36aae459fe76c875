#' The results of a fit by name, as mclust users reach for them
#'
#' `fit$name` gives, for the chosen number of clusters:
#' `classification` (the MAP cluster of each row), `z` or `proba` (the
#' posterior probabilities, as [fitted()]), `uncertainty` (1 minus the
#' largest of them), `parameters` (as [coef()]), `loglik`, `df`, `BIC` and
#' `ICL` (the criteria of every K fitted, named by K), `G` or `nbCluster`
#' (the K chosen), `n` and `d` (rows and columns), `data`, `criteria` and
#' `families` (for `korvane(models = list(...))`, every candidate model's
#' criteria by K).
#' Another name is an error listing these. The slots remain available with
#' `@`.
#'
#' @param x A [KorvaneFit-class] object.
#' @param name One of the names above.
#' @return The value named.
#' @examples
#' set.seed(1)
#' fit <- korvane(faithful, nbCluster = 1:3,
#'                strategy = korvaneStrategy(nbIter = 50L, nbBurnInIter = 20L, nbEMIter = 100L))
#' fit$G
#' table(fit$classification)
#' fit$BIC
#' head(fit$z)
#' @name cash-KorvaneFit
#' @aliases $,KorvaneFit-method
#' @export
setMethod("$", "KorvaneFit", function(x, name) {
  value <- fitValues[[name]]
  if (is.null(value)) {
    stop(sprintf("a KorvaneFit has no '%s'; available with $: %s (and the slots with @: %s)",
                 name, paste(names(fitValues), collapse = ", "),
                 paste(methods::slotNames(x), collapse = ", ")), call. = FALSE)
  }
  value(x)
})

byK <- function(x, column) stats::setNames(x@criteria[[column]], x@criteria$K)

fitValues <- list(
  classification = function(x) stats::setNames(x@classification, rownames(x@data)),
  z = function(x) fitted.KorvaneFit(x),
  proba = function(x) fitted.KorvaneFit(x),
  uncertainty = function(x) stats::setNames(uncertaintyOf(fitted.KorvaneFit(x)), rownames(x@data)),
  parameters = function(x) coef.KorvaneFit(x),
  loglik = function(x) x@results@lnlikelihood,
  df = function(x) x@results@nbFreeParameter,
  BIC = function(x) byK(x, "BIC"),
  ICL = function(x) byK(x, "ICL"),
  G = function(x) x@nbCluster,
  nbCluster = function(x) x@nbCluster,
  n = function(x) nrow(x@data),
  d = function(x) ncol(x@data),
  data = function(x) clusteredData(x),
  criteria = function(x) x@criteria,
  families = function(x) x@families
)

#' @rdname cash-KorvaneFit
#' @param pattern A regular expression the names completed match.
#' @export
.DollarNames.KorvaneFit <- function(x, pattern = "") {
  grep(pattern, names(fitValues), value = TRUE)
}
