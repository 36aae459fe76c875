# The models the package knows, in one table: everything the R side needs to
# know about a model (its parameters, the values it accepts, its density)
# lives here, so adding a model is adding an entry. The native routine has
# its own list; the two must name the same models.

# One entry per model: the names of its two parameter matrices as the
# routine returns them (K x d, rows = clusters), whether it needs positive
# values, and the log-density of the rows of `x` (n x d) in cluster `k`,
# summed over the data set's observed variables (a missing cell, NA, adds
# nothing: the marginal density of a row's observed cells).
modelTable <- list(
  Gaussian_sjk = list(
    parameters = c("mean", "sigma"),
    positive = FALSE,
    logDensity = function(x, parameters, k) {
      byColumn <- function(values) matrix(values, nrow(x), ncol(x), byrow = TRUE)
      rowSums(stats::dnorm(x, byColumn(parameters$mean[k, ]), byColumn(parameters$sigma[k, ]),
                           log = TRUE), na.rm = TRUE)
    },
    # log of the sum over the columns of ((x - mean) / sigma)^2 / 2, the
    # term of -log f that grows without bound away from the cluster;
    # |x - mean| is halved first where it would overflow.
    lnLeadingTerm = function(x, parameters, k) {
      byColumn <- function(values) matrix(values, nrow(x), ncol(x), byrow = TRUE)
      mean <- byColumn(parameters$mean[k, ])
      distance <- abs(x - mean)
      over <- !is.finite(distance)
      distance[over] <- abs(x[over] / 2 - mean[over] / 2)
      lnTerms <- 2 * log(distance) + 2 * log(2) * over - 2 * log(byColumn(parameters$sigma[k, ])) -
        log(2)
      lnRowSums(lnTerms)
    }
  ),
  Gamma_ajk_bjk = list(
    parameters = c("shape", "scale"),
    positive = TRUE,
    logDensity = function(x, parameters, k) {
      byColumn <- function(values) matrix(values, nrow(x), ncol(x), byrow = TRUE)
      rowSums(stats::dgamma(x, shape = byColumn(parameters$shape[k, ]),
                            scale = byColumn(parameters$scale[k, ]), log = TRUE), na.rm = TRUE)
    },
    # log of the sum over the columns of x / scale, the term of -log f that
    # grows without bound for large x.
    lnLeadingTerm = function(x, parameters, k) {
      byColumn <- function(values) matrix(values, nrow(x), ncol(x), byrow = TRUE)
      lnRowSums(log(x) - log(byColumn(parameters$scale[k, ])))
    }
  )
)
# The sister models share a parameter (one standard deviation for all, one
# scale per variable); the routine repeats it in every row of its matrix, so
# their densities are those of the models above.
modelTable$Gaussian_s <- modelTable$Gaussian_sjk
modelTable$Gamma_ajk_bj <- modelTable$Gamma_ajk_bjk

# The latent class model. Its columns hold level codes 1..L; the routine
# returns `proba` (K rows, the levels of every variable side by side) and
# `nbLevels` (K x d, each variable's number of levels). A level of
# probability 0 has log-density -Inf.
modelTable$Categorical_pjk <- list(
  parameters = c("proba", "nbLevels"),
  positive = FALSE,
  values = "levels",
  logDensity = function(x, parameters, k) {
    L <- parameters$nbLevels[k, ]
    offset <- c(0, cumsum(L))[seq_along(L)]
    out <- numeric(nrow(x))
    for (j in seq_len(ncol(x))) {
      term <- log(parameters$proba[k, offset[j] + x[, j]])
      out <- out + ifelse(is.na(x[, j]), 0, term)
    }
    out
  }
)
modelTable$Poisson_ljk <- list(
  parameters = "lambda",
  positive = FALSE,
  values = "counts",
  logDensity = function(x, parameters, k) {
    rowSums(stats::dpois(x, matrix(parameters$lambda[k, ], nrow(x), ncol(x), byrow = TRUE),
                         log = TRUE), na.rm = TRUE)
  }
)

# The model names a variable may carry, compared without regard to case.
modelNames <- names(modelTable)

# The canonical spelling of each name in `x` (case ignored), NA for unknown names.
canonicalModel <- function(x) modelNames[match(toupper(x), toupper(modelNames))]
