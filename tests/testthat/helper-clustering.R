# Helpers of the clustering tests: simulated data with a known partition, the
# adjusted Rand index, and runs of the routine that keep what it printed.

# Adjusted Rand index of two partitions (Hubert and Arabie 1985).
adjustedRand <- function(a, b) {
  counts <- table(a, b)
  pairs <- function(x) sum(choose(x, 2))
  index <- pairs(counts)
  rows <- pairs(rowSums(counts))
  cols <- pairs(colSums(counts))
  expected <- rows * cols / choose(sum(counts), 2)
  (index - expected) / ((rows + cols) / 2 - expected)
}

# Three well-separated clusters of sizes `sizes`: a Gaussian block of two
# variables and a Gamma block of one, drawn from known parameters.
simulateMixed <- function(sizes = c(150, 150, 200), seed = 7) {
  set.seed(seed)
  truth <- rep(seq_along(sizes), sizes)
  mean <- rbind(c(-6, 0), c(0, 6), c(6, -6))
  sigma <- rbind(c(1, 0.5), c(0.7, 1), c(1.2, 0.8))
  shape <- c(2, 30, 8)
  scale <- c(0.5, 0.3, 3)
  x <- sapply(1:2, function(j) rnorm(length(truth), mean[truth, j], sigma[truth, j]))
  y <- rgamma(length(truth), shape = shape[truth], scale = scale[truth])
  list(truth = truth, x = x, y = y, mean = mean, sigma = sigma, shape = shape, scale = scale)
}

mixedVariables <- function(sim) {
  c(lapply(1:2, function(j) korvaneVariable(sim$x[, j], id = "gauss", model = "Gaussian_sjk")),
    list(korvaneVariable(sim$y, id = "gamma", model = "Gamma_ajk_bjk")))
}

# A model object with `strategy` (and a fresh results object).
modelWith <- function(...) korvaneModel(strategy = korvaneStrategy(...))

# Runs the bare routine on `rList`; returns the model object it wrote into,
# what it printed and the warnings it raised.
runRoutine <- function(rList, model, nbCluster) {
  warnings <- character(0)
  output <- utils::capture.output(
    withCallingHandlers(callRoutine(rList, model, nbCluster),
                        warning = function(w) {
                          warnings <<- c(warnings, conditionMessage(w))
                          invokeRestart("muffleWarning")
                        }))
  list(model = model, output = output, warnings = warnings)
}
