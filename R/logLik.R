#' Log-likelihood of the chosen clustering
#'
#' With the number of free parameters as `df` and the number of rows as
#' `nobs`, so that [stats::AIC()] and [stats::BIC()] work on the result;
#' `BIC()` gives the BIC of the criteria table.
#'
#' @param object A [KorvaneFit-class] object.
#' @param ... Not used.
#' @return `logLik()`: an object of class `logLik`. `nobs()`: the number of
#'   rows clustered.
#' @examples
#' set.seed(1)
#' fit <- korvane(faithful, nbCluster = 2,
#'                strategy = korvaneStrategy(nbIter = 50L, nbBurnInIter = 20L, nbEMIter = 100L))
#' logLik(fit)
#' BIC(fit)
#' AIC(fit)
#' @export
logLik.KorvaneFit <- function(object, ...) {
  structure(object@results@lnlikelihood, df = object@results@nbFreeParameter,
            nobs = nrow(object@data), class = "logLik")
}

#' @rdname logLik.KorvaneFit
#' @export
nobs.KorvaneFit <- function(object, ...) nrow(object@data)
