# Calls the native routine exactly as R code outside the package would.
callRoutine <- function(rList, modelObject, nbCluster) {
  .Call("RKorvane_korvaneCluster", rList, modelObject, nbCluster, PACKAGE = "RKorvane")
}

# A model object whose strategy slot holds `value` in `slotName`, bypassing
# the R-side validity checks so that the routine's own checks are reached.
modelWithStrategySlot <- function(slotName, value) {
  # Seeded, so that a run on a few samples ends the same way every time (an
  # SEM run on eight samples empties a cluster for about a third of seeds).
  strategy <- korvaneStrategy(seed = 1L)
  methods::slot(strategy, slotName, check = FALSE) <- value
  m <- korvaneModel()
  methods::slot(m, "strategy", check = FALSE) <- strategy
  m
}

# A readable one-variable list, for cases that must get past the data.
oneVariable <- list(korvaneVariable(c(1, 2, 3), id = "x"))

# Evaluates expr with what the routine prints captured away.
quietly <- function(expr) {
  utils::capture.output(value <- expr)
  invisible(value)
}
