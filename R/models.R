# The models the package knows, in one table: everything the R side needs to
# know about a model (its parameters, the values it accepts, its density)
# lives here, so adding a model is adding an entry. The native routine has
# its own list; the two must name the same models.

# One entry per model: the names of its two parameter matrices as the
# routine returns them (K x d, rows = clusters), whether it needs positive
# values, and the log-density of the rows of `x` (n x d) in cluster `k`,
# summed over the data set's variables.
modelTable <- list(
  Gaussian_sjk = list(
    parameters = c("mean", "sigma"),
    positive = FALSE,
    logDensity = function(x, parameters, k) {
      byColumn <- function(values) matrix(values, nrow(x), ncol(x), byrow = TRUE)
      rowSums(stats::dnorm(x, byColumn(parameters$mean[k, ]), byColumn(parameters$sigma[k, ]),
                           log = TRUE))
    }
  ),
  Gamma_ajk_bjk = list(
    parameters = c("shape", "scale"),
    positive = TRUE,
    logDensity = function(x, parameters, k) {
      byColumn <- function(values) matrix(values, nrow(x), ncol(x), byrow = TRUE)
      rowSums(stats::dgamma(x, shape = byColumn(parameters$shape[k, ]),
                            scale = byColumn(parameters$scale[k, ]), log = TRUE))
    }
  )
)
# The sister models share a parameter (one standard deviation for all, one
# scale per variable); the routine repeats it in every row of its matrix, so
# their densities are those of the models above.
modelTable$Gaussian_s <- modelTable$Gaussian_sjk
modelTable$Gamma_ajk_bj <- modelTable$Gamma_ajk_bjk

# The model names a variable may carry, compared without regard to case.
modelNames <- names(modelTable)

# The canonical spelling of each name in `x` (case ignored), NA for unknown names.
canonicalModel <- function(x) modelNames[match(toupper(x), toupper(modelNames))]
