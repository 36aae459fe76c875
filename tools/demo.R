# The demonstration run by `make demo`: builds the objects a user would and
# hands them to the native routine.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) > 0L) .libPaths(c(args[1], .libPaths()))
library(RKorvane)

# Four real measurements of R's iris data, one Gaussian data set.
variables <- lapply(names(iris)[1:4], function(name)
  korvaneVariable(iris[[name]], id = "iris", model = "Gaussian_sjk"))
strategy <- korvaneStrategy(nbIter = 100L, nbBurnInIter = 50L)
print(strategy)

cat("\nThe routine checks its arguments:\n")
for (nbCluster in list(0L, c(2L, 3L), "3")) {
  message <- tryCatch(korvaneClusterCall(variables, korvaneModel(strategy), nbCluster),
                      error = conditionMessage)
  cat(sprintf("  nbCluster = %-10s -> %s\n", deparse(nbCluster), message))
}

cat("\nClustering iris in 3 clusters:\n")
fit <- tryCatch(korvaneCluster(variables, nbCluster = 3L, strategy = strategy),
                error = function(e) { cat("  ", conditionMessage(e), "\n"); NULL })
if (!is.null(fit)) {
  print(fit)
  print(table(cluster = fit@results@partition, species = iris$Species))
}
