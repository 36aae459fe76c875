#' RKorvane: clustering of mixed data with finite mixture models
#'
#' Build one [korvaneVariable()] per column, grouping the columns into data
#' sets by `id` and giving each data set a model (`"Gaussian_sjk"` for real
#' data, `"Gamma_ajk_bjk"` for positive data), then call [korvaneCluster()].
#'
#' @keywords internal
#' @useDynLib RKorvane, .registration = TRUE
#' @importFrom Rcpp evalCpp
#' @importFrom methods new is slot validObject setClass setMethod setValidity show
"_PACKAGE"
