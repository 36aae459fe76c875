#' Run the native clustering routine
#'
#' The low-level interface to the compiled library: one call of the routine
#' `RKorvane_korvaneCluster` with the list of variables, a model object and
#' the number of clusters. The routine writes its results into the `results`
#' slot of the model object it is given; this function hands it a fresh
#' results object, so the caller's objects are never modified, and returns
#' the model object with its results.
#'
#' The routine prints the data sets it has read and, after the estimation,
#' the estimated parameters.
#'
#' @param rList A list of [KorvaneVariable-class] objects.
#' @param modelObject A [KorvaneModel-class] object (or any S4 object with
#'   `strategy` and `results` slots of the same form).
#' @param nbCluster The number of clusters, one whole number >= 1.
#' @return `modelObject` with its `results` slot filled.
#' @seealso [korvaneCluster()] for the everyday interface.
#' @examples
#' m <- korvaneModel()
#' res <- try(korvaneClusterCall(list(), m, 0L), silent = TRUE)
#' cat(res)
#' @export
korvaneClusterCall <- function(rList, modelObject, nbCluster) {
  if (!isS4(modelObject) || !methods::.hasSlot(modelObject, "results")) {
    stop("'modelObject' must be an S4 object with a 'results' slot", call. = FALSE)
  }
  # The routine assigns the result slots in place: give it an object that
  # nothing else refers to.
  modelObject@results <- methods::new(class(modelObject@results))
  .Call("RKorvane_korvaneCluster", rList, modelObject, nbCluster,
        PACKAGE = "RKorvane")
  modelObject
}
