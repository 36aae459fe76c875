#' RKorvane: clustering of mixed data with finite mixture models
#'
#' [korvane()] clusters a data frame over a range of numbers of clusters and
#' chooses one by BIC or ICL; [summary()], [plot()], [predict()], [logLik()]
#' and [coef()] work on its result.
#'
#' For one clustering of a list of variables, build one [korvaneVariable()] per column, grouping the columns into data
#' sets by `id` and giving each data set a model (`"Gaussian_sjk"` for real
#' data, `"Gamma_ajk_bjk"` for positive data), then call [korvaneCluster()].
#'
#' @keywords internal
#' @useDynLib RKorvane, .registration = TRUE
#' @importFrom Rcpp evalCpp
#' @importFrom stats coef fitted logLik nobs predict
#' @importFrom methods new is slot validObject setClass setMethod setValidity show
#' @importFrom utils .DollarNames
"_PACKAGE"
