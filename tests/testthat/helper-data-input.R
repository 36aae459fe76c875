# Helpers of the data-input tests.

# INTERNAL routine, registered for these tests only and called by no function
# of the package: it runs the data reader of the clustering routine alone and
# returns what it read (model names, 0-based positions, and per data set the
# matrix with its missing, finite-value and interval cells). `ids` limits
# the data sets fetched as real data (NULL: all of them).
readDataInternal <- function(rList, ids = NULL) {
  .Call("RKorvane_readDataInternal", rList, ids, PACKAGE = "RKorvane")
}

# A variable whose values and lists are given as they are, bypassing the
# defaults of korvaneVariable() (no list of missing rows is made from NAs).
variable <- function(data, id, model = "Gaussian_sjk", type = "double",
                     listMissing = list(), listFiniteValues = list(),
                     listIntervals = list()) {
  korvaneVariable(data, id = id, model = model, type = type,
                  listMissing = listMissing, listFiniteValues = listFiniteValues,
                  listIntervals = listIntervals)
}

# `object` with `value` in slot `name`, past the R-side validity checks, so
# that the native reader's own handling is reached.
withSlot <- function(object, name, value) {
  methods::slot(object, name, check = FALSE) <- value
  object
}

# `object` with its augData list replaced.
withAugData <- function(object, augData) withSlot(object, "augData", augData)

# Runs the real clustering routine on `rList`, capturing what it prints.
# Returns list(output = the printed lines, error = the condition or NULL);
# warnings (a run on a few samples may empty a cluster) are kept out of the
# way: these tests are about reading and printing.
runRoutineCapturing <- function(rList, modelObject = korvaneModel(), nbCluster = 2L) {
  error <- NULL
  output <- utils::capture.output(
    error <- tryCatch({
      suppressWarnings(callRoutine(rList, modelObject, nbCluster))
      NULL
    }, error = identity)
  )
  list(output = output, error = error)
}
