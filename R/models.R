# The models the package knows, in one table: everything the R side needs to
# know about a model (its parameters, the values it accepts, how it is
# standardised, its density) lives here, so adding a model is adding an
# entry. The native routine has its own descriptors (ModelDescriptors.h);
# the two must name the same models.

# One entry per model:
#   parameters  the names of its parameter matrices as the routine returns
#               them (K x d, rows = clusters);
#   family      its family's name in messages ("the Gaussian models");
#   values      what its cells hold: "real", "counts" (whole numbers >= 0)
#               or "levels" (level codes 1..L);
#   positive    whether it needs values > 0;
#   positiveParameters  the parameters that are > 0 in a usable estimate
#               (a standard deviation, a shape, a scale);
#   standardise how korvane() standardises its columns (standardise.R), or
#               NULL to leave them as they are: whether a column is centred
#               (a location model), whether its scale is its own ("column")
#               or shared by the columns of its data set ("set"), and the
#               parameters that move with the location and with the scale;
#   logDensity  the log-density of the rows of `x` (n x d) in cluster `k`,
#               summed over the data set's observed variables (a missing
#               cell, NA, adds nothing: the marginal density of a row's
#               observed cells).
# Interval cells are taken by every model whose values are not levels.
modelTable <- list(
  Gaussian_sjk = list(
    parameters = c("mean", "sigma"),
    family = "Gaussian",
    values = "real",
    positive = FALSE,
    positiveParameters = "sigma",
    standardise = list(location = TRUE, scale = "column", locationParameters = "mean",
                       scaleParameters = "sigma"),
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
    family = "Gamma",
    values = "real",
    positive = TRUE,
    positiveParameters = c("shape", "scale"),
    standardise = list(location = FALSE, scale = "column", locationParameters = character(0),
                       scaleParameters = "scale"),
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
# their densities are those of the models above. The one standard deviation
# of Gaussian_s is that of all the columns of its data set.
modelTable$Gaussian_s <- modelTable$Gaussian_sjk
modelTable$Gaussian_s$standardise$scale <- "set"
modelTable$Gamma_ajk_bj <- modelTable$Gamma_ajk_bjk

# The latent class model. Its columns hold level codes 1..L; the routine
# returns `proba` (K rows, the levels of every variable side by side) and
# `nbLevels` (K x d, each variable's number of levels). A level of
# probability 0 has log-density -Inf.
modelTable$Categorical_pjk <- list(
  parameters = c("proba", "nbLevels"),
  family = "categorical",
  values = "levels",
  positive = FALSE,
  positiveParameters = character(0),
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
  family = "Poisson",
  values = "counts",
  positive = FALSE,
  positiveParameters = character(0),
  logDensity = function(x, parameters, k) {
    rowSums(stats::dpois(x, matrix(parameters$lambda[k, ], nrow(x), ncol(x), byrow = TRUE),
                         log = TRUE), na.rm = TRUE)
  }
)

# The full-covariance Gaussian models: one mean vector and one covariance
# matrix per cluster (Gaussian_Ck, mclust's VVV) or one covariance shared by
# the clusters (Gaussian_C, mclust's EEE). The routine returns `mean` (K x
# d) and `cov` (K x d^2, row k the covariance of cluster k, column major;
# Gaussian_C repeats the shared one in every row). A row's density is that
# of its observed cells (the sub-vector's law, its covariance the
# sub-matrix). `jointCells`: the cells of a row depend on each other within
# a cluster, so that a column's own law is only its marginal, and
# `standardise$covarianceParameters` map as s_j s_l times themselves.
fullGaussianEntry <- list(
  parameters = c("mean", "cov"),
  family = "Gaussian",
  values = "real",
  positive = FALSE,
  positiveParameters = character(0),
  jointCells = TRUE,
  standardise = list(location = TRUE, scale = "column", locationParameters = "mean",
                     scaleParameters = character(0), covarianceParameters = "cov"),
  logDensity = function(x, parameters, k) {
    mvnLogDensity(x, parameters$mean[k, ], clusterCovariance(parameters, k))
  },
  # log of half the squared Mahalanobis distance of each row's observed cells.
  lnLeadingTerm = function(x, parameters, k) {
    log(mvnHalfDistance(x, parameters$mean[k, ], clusterCovariance(parameters, k)))
  }
)
modelTable$Gaussian_Ck <- fullGaussianEntry
modelTable$Gaussian_C <- fullGaussianEntry

# The covariance matrix of cluster k of a full-covariance data set (its
# parameters as the routine gives them).
clusterCovariance <- function(parameters, k) {
  d <- ncol(parameters$mean)
  matrix(parameters$cov[k, ], d, d)
}

# Rows of `x` grouped by their pattern of missing cells: a list of
# list(rows, observed columns).
missingPatterns <- function(x) {
  if (!anyNA(x)) return(list(list(rows = seq_len(nrow(x)), observed = seq_len(ncol(x)))))
  missing <- is.na(x)
  # The pattern as a number (exact up to 52 columns), else as text.
  key <- if (ncol(x) <= 52L) drop(missing %*% 2^(seq_len(ncol(x)) - 1L)) else
    apply(missing, 1L, function(r) paste(as.integer(r), collapse = ""))
  lapply(split(seq_len(nrow(x)), key), function(rows) {
    list(rows = rows, observed = which(!missing[rows[1L], ]))
  })
}

# A value of every row of `x` from its observed cells O, pattern by
# pattern: `value(z, R, o)` of the whitened rows z = R^-T (x_O - mu_O), with
# R the Cholesky factor of Sigma_OO; `empty` for a row without any observed
# cell, `singular` where Sigma_OO is not positive definite.
mvnByPattern <- function(x, mean, sigma, value, empty, singular) {
  out <- rep(empty, nrow(x))
  for (p in missingPatterns(x)) {
    o <- p$observed
    if (length(o) == 0L) next
    R <- tryCatch(chol(sigma[o, o, drop = FALSE]), error = function(e) NULL)
    if (is.null(R)) {
      out[p$rows] <- singular
      next
    }
    z <- backsolve(R, t(x[p$rows, o, drop = FALSE]) - mean[o], transpose = TRUE)
    out[p$rows] <- value(z, R, o)
  }
  out
}

# ln N(x_O; mu_O, Sigma_OO) of every row of `x` over its observed cells O
# (0 for a row without any; -Inf where Sigma_OO is not positive definite).
mvnLogDensity <- function(x, mean, sigma) {
  mvnByPattern(x, mean, sigma, function(z, R, o) {
    -colSums(z * z) / 2 - sum(log(diag(R))) - length(o) * log(2 * pi) / 2
  }, empty = 0, singular = -Inf)
}

# Half the squared Mahalanobis distance of each row's observed cells.
mvnHalfDistance <- function(x, mean, sigma) {
  mvnByPattern(x, mean, sigma, function(z, R, o) colSums(z * z) / 2, empty = 0, singular = Inf)
}

# Whether the model `model` (a canonical name) has dependent cells within a
# cluster (a full covariance).
jointCellsModel <- function(model) isTRUE(modelTable[[model]]$jointCells)

# The model names a variable may carry, compared without regard to case.
modelNames <- names(modelTable)

# The canonical spelling of each name in `x` (case ignored), NA for unknown names.
canonicalModel <- function(x) modelNames[match(toupper(x), upperModelNames)]
upperModelNames <- toupper(modelNames)

# What the cells of each model of `models` (canonical names) hold.
modelValues <- function(models) {
  vapply(modelTable[models], function(entry) entry$values, character(1), USE.NAMES = FALSE)
}

# Whether each of `values` is one a cell of the model `entry` (of
# modelTable) can take; a categorical model's codes run from 1 to nbLevel.
cellValuesOk <- function(entry, values, nbLevel = NA_integer_) {
  switch(entry$values,
    levels = is.finite(values) & values >= 1 & values <= nbLevel & values == round(values),
    counts = is.finite(values) & values >= 0 & values == round(values),
    is.finite(values) & (!entry$positive | values > 0))
}

# The values a cell of the model `entry` can take, in words.
cellValuesText <- function(entry, nbLevel = NA_integer_) {
  switch(entry$values,
    levels = sprintf("level codes 1 to %d (or level names)", nbLevel),
    counts = "counts (whole numbers >= 0)",
    if (entry$positive) "values > 0" else "finite values")
}

# "the Gaussian, Gamma and Poisson models": the families of the models that
# take interval cells.
intervalFamiliesText <- function() {
  families <- unique(vapply(Filter(function(entry) entry$values != "levels" && !isTRUE(entry$jointCells),
                                   modelTable),
                            function(entry) entry$family, character(1)))
  if (length(families) > 1L) {
    families <- c(paste(families[-length(families)], collapse = ", "), families[length(families)])
  }
  sprintf("the %s models", paste(families, collapse = " and "))
}
