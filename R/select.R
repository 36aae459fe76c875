# Variable selection: which columns depend on the cluster.
#
# A column is relevant when its law changes with the cluster (its model as
# korvane() fits it) and irrelevant when one law of the same family holds in
# every cluster. Under local independence an irrelevant column adds the same
# log-density to every cluster, so it does not move the posterior
# probabilities: the likelihood of a selection is the mixture likelihood of
# the relevant columns times the one-component likelihood of the others, and
# its BIC (and ICL) is the sum of the two parts' BICs.
#
# The search alternates, as Marbac and Sedki (2017) do for MICL: from the
# posterior probabilities t of the current fit, every column is given the
# role with the better criterion, the memberships held (each column on its
# own, so the cost is linear in the number of columns, with no subsets
# enumerated); the mixture is then fitted again on the relevant columns, and
# so on until the set no longer changes (or comes back to one already fitted).
# Of the fits visited, the one with the best criterion of the whole model is
# kept for its K; K is then chosen by that criterion, as korvane() chooses it.
#
# The criterion of a column's role is the BIC of the complete data with the
# memberships held: with Q_j the largest expected complete-data
# log-likelihood of column j under per-cluster parameters (the M-step given
# t), L_j its largest log-likelihood under one law and nu_j the parameters of
# one law, the column is relevant when
#   D_j = 2 (Q_j - L_j) - (K - 1) nu_j log(n) > 0,
# and D_j, the increase of the criterion when the column is made irrelevant,
# is its discriminative power. BIC rather than MICL: the integrated
# complete-data likelihood of MICL has a closed form only under conjugate
# priors on fully observed cells; it has none for the Gamma model, for cells
# known only to lie in an interval, or for missing cells under the marginal
# likelihood, while the BIC is defined for every model and every kind of cell
# the package takes, and is the criterion (with the ICL built on it) that
# korvane() chooses K by. The roles are decided on the cells observed
# exactly (missing and interval cells left out, as the marginal likelihood
# leaves out missing cells); the criteria of the fits, and the log-likelihood
# reported, count every cell, interval cells by their probability.

# The models a column can be selected under: those with parameters of its
# own in every cluster. The sister models share a parameter across columns
# (one standard deviation) or clusters (one scale), which a column's role
# cannot be decided on alone.
selectableModels <- c("Gaussian_sjk", "Gamma_ajk_bjk", "Poisson_ljk", "Categorical_pjk")

# The greatest number of fits of the alternation for one K.
maxSelectionSteps <- 8L


# korvane(select = TRUE), with korvane()'s arguments: every K of `nbCluster`
# searched as above, the whole model reported over all the columns.
korvaneSelect <- function(call, data, nbCluster, models, criterion, strategy, nbRun, cores,
                          verbose, keep, threads, lower, upper) {
  checkStrategyObject(strategy)
  criterion <- matchChoice(criterion, c("ICL", "BIC"), "criterion")
  keep <- matchChoice(keep, c("chosen", "all"), "keep")
  cores <- asCount(cores, "cores", min = 1L)
  if (!is.logical(verbose) || length(verbose) != 1L || is.na(verbose)) {
    stop("'verbose' must be TRUE or FALSE", call. = FALSE)
  }
  if (.Platform$OS.type == "windows") cores <- 1L
  # Before the first fit, which would otherwise run in vain.
  if (is.data.frame(data) || is.matrix(data)) checkNbCluster(nbCluster, nrow(data))
  if (is.matrix(data) && is.null(colnames(data))) {
    colnames(data) <- paste0("V", seq_len(ncol(data)))
  }
  master <- if (is.na(strategy@seed)) drawSeed() else strategy@seed
  # The seed of fit s of K comes from (master, K, s) alone, as korvane()
  # derives its runs' seeds, so that the result depends neither on `cores`
  # nor on the other K asked for. K = 1 is the fit of every column under one
  # law: the irrelevant role of each, fitted once (korvane() checks the data
  # and resolves the models there).
  runStrategy <- strategy
  runStrategy@seed <- NA_integer_
  fitWith <- function(columns, K, step, threads) {
    s <- strategy
    s@seed <- selectionSeed(master, K, step)
    rows <- if (is.null(columns)) NULL else informativeRows(x, columns, lower, upper)
    fit <- function() {
      korvane(subsetCells(data, rows, columns), nbCluster = K,
              models = if (is.null(resolved)) models else unname(resolved[columns]),
              criterion = criterion, strategy = s, nbRun = nbRun, cores = 1L, verbose = FALSE,
              keep = "chosen", threads = threads, lower = subsetCells(lower, rows, columns),
              upper = subsetCells(upper, rows, columns))
    }
    if (is.null(columns)) return(fit())
    # The first fit said what it had to say about the columns (a column
    # left out, a two-valued column); a fit of the search has more free
    # parameters than the whole model may have, which is told of below.
    withCallingHandlers(fit(), message = function(m) invokeRestart("muffleMessage"),
                        warning = function(w) {
                          if (grepl("more free parameters than", conditionMessage(w), fixed = TRUE)) {
                            invokeRestart("muffleWarning")
                          }
                        })
  }
  # With cores > 1 the K are searched in forked processes, one thread each
  # (OpenMP's threads do not survive a fork): the parent's fit too.
  if (cores > 1L) cores <- capCores(cores, length(nbCluster))
  threads <- callThreads(if (is.null(threads)) strategy@threads else asCount(threads, "threads", min = 1L),
                         cores)
  resolved <- NULL
  single <- fitWith(NULL, 1L, 1L, threads)
  resolved <- single@models
  x <- single@data
  n <- nrow(x)
  # The columns korvane() kept (it leaves out a column that names the rows),
  # by name, so that the positions of the search are those of `x`.
  data <- data[, colnames(x), drop = FALSE]
  nbCluster <- checkNbCluster(nbCluster, n)
  unselectable <- which(!resolved %in% selectableModels)
  if (length(unselectable) > 0L) {
    j <- unselectable[1L]
    stop(sprintf(paste0("column '%s' has the model %s, whose parameters are shared by several ",
                        "columns or clusters: select = TRUE decides each column on its own and ",
                        "takes the models %s"), names(resolved)[j], resolved[[j]],
                 paste(selectableModels, collapse = ", ")), call. = FALSE)
  }
  # Cells drawn at every iteration count as data in the likelihood of the
  # fit, but not in a column's one law: the two parts would not add up.
  if (identical(strategy@missing, "sample") && anyNA(x)) {
    stop("select = TRUE leaves missing cells out of the likelihood: use ",
         "korvaneStrategy(missing = \"marginal\") (the default) rather than missing = \"sample\"",
         call. = FALSE)
  }
  # The bounds as full matrices of the data's columns, which the fits of
  # any subset of the columns take by position.
  bounds <- intervalBounds(lower, upper, x, resolved, strategy)
  if (is.null(bounds$known)) {
    lower <- upper <- NULL
  } else {
    lower <- bounds$lower
    upper <- bounds$upper
  }
  laws <- singleLaws(single, x, resolved, lower, upper)
  if (verbose) message(sprintf("K = 1: logLik %s (every column under one law)",
                               format(single@results@lnlikelihood, nsmall = 2)))

  # The columns relevant for K = 2, where a search of a larger K starts
  # again when its fit of every column fails (many columns and clusters:
  # every start can end degenerate where fewer columns fit); they depend on
  # the master seed alone, not on the K asked for.
  twoColumns <- NULL
  startColumns <- function() {
    if (is.null(twoColumns)) {
      two <- searchK(2L)
      twoColumns <<- if (is.null(two$failure)) two$relevant else integer(0)
    }
    twoColumns
  }
  searchK <- function(K, start = NULL) {
    if (K == 1L) {
      return(list(K = 1L, fit = single, relevant = integer(0), step = 1L, steps = 1L,
                  power = stats::setNames(numeric(ncol(x)), colnames(x))))
    }
    columns <- if (is.null(start)) seq_len(ncol(x)) else start
    seen <- list()
    # Only the best fit so far is held: each holds its data.
    best <- NULL
    for (step in seq(if (is.null(start)) 1L else 2L, maxSelectionSteps)) {
      fit <- tryCatch(fitWith(columns, K, step, threads), error = function(e) conditionMessage(e))
      if (is.character(fit)) {
        if (is.null(best) && is.null(start) && K > 2L) {
          again <- startColumns()
          if (length(again) > 0L && length(again) < ncol(x)) {
            if (verbose) {
              message(sprintf("K = %d: the fit of every column failed; starting from the %d relevant for K = 2",
                              K, length(again)))
            }
            retry <- searchK(K, again)
            if (is.null(retry$failure)) return(retry)
          }
        }
        if (is.null(best)) best <- list(K = K, failure = fit, relevant = columns)
        break
      }
      rows <- informativeRows(x, columns, lower, upper)
      power <- rolePower(x, resolved, single@levels, allMemberships(fit, rows, n))
      value <- selectionCriteria(fit, columns, laws, n, rows)[[criterion]]
      if (is.null(best) || isTRUE(value < best$value)) {
        best <- list(K = K, fit = fit, relevant = columns, rows = rows, power = power,
                     step = step, value = value)
      }
      rm(fit)
      seen[[step]] <- columns
      next_ <- which(power > 0)
      if (verbose) {
        message(sprintf("K = %d, fit %d: %d relevant column(s), %s %s; %d relevant next", K,
                        step, length(columns), criterion, format(value, nsmall = 2),
                        length(next_)))
      }
      if (length(next_) == 0L || any(vapply(seen, identical, logical(1), next_))) break
      columns <- next_
    }
    best$steps <- length(seen) + !is.null(best$failure)
    if (K == 2L && is.null(start) && is.null(twoColumns)) {
      twoColumns <<- if (is.null(best$failure)) best$relevant else integer(0)
    }
    best
  }
  searches <- if (cores > 1L) {
    withLocalStream(parallel::mclapply(nbCluster, searchK, mc.cores = cores))
  } else {
    lapply(nbCluster, searchK)
  }
  searches <- lapply(seq_along(searches), function(i) {
    s <- searches[[i]]
    if (is.list(s) && !is.null(s$K)) return(s)
    list(K = nbCluster[i], failure = "the worker process ended without a result",
         relevant = integer(0), steps = 0L)
  })
  assembleSelection(call, searches, single, laws, x, resolved, criterion, keep, runStrategy,
                    master)
}

# The seed of fit `step` of K under the master seed: the step-th draw of
# the stream of K (runSeeds() with the steps as runs).
selectionSeed <- function(master, K, step) {
  as.integer(withLocalStream(runSeeds(master, K, maxSelectionSteps))[step])
}

# The rows `rows` and columns `columns` (positions; NULL for all) of
# `data` or of a matrix of bounds (NULL for none).
subsetCells <- function(data, rows, columns) {
  if (is.null(data) || is.null(columns)) return(data)
  if (is.null(rows)) data[, columns, drop = FALSE] else data[rows, columns, drop = FALSE]
}

# The rows of `x` with a cell of the columns `columns` observed or known to
# lie in an interval; NULL when that is every row. A row without any tells
# nothing of its cluster: its posterior probabilities are the proportions,
# its likelihood 1, and EM's estimates are those of the other rows (their
# fixed point does not move with it), so the mixture of the relevant columns
# is fitted on the others.
informativeRows <- function(x, columns, lower, upper) {
  seen <- !is.na(x[, columns, drop = FALSE])
  if (!is.null(lower)) {
    seen <- seen | !is.na(lower[, columns, drop = FALSE]) | !is.na(upper[, columns, drop = FALSE])
  }
  rows <- which(rowSums(seen) > 0L)
  if (length(rows) == nrow(x)) NULL else rows
}

# The posterior probabilities of every row of the data under `fit`, fitted
# on the rows `rows` (NULL: all): the others have the proportions.
allMemberships <- function(fit, rows, n) {
  proba <- membershipsOf(fit, fit@results)
  if (is.null(rows)) return(proba)
  out <- matrix(fit@results@proportions, n, ncol(proba), byrow = TRUE)
  out[rows, ] <- proba
  out
}

# The number of parameters of one law of each model, for the columns of
# `x` (a categorical column: its levels less one).
lawParameters <- function(models, levels) {
  vapply(seq_along(models), function(j) {
    switch(models[[j]], Gaussian_sjk = 2L, Gamma_ajk_bjk = 2L, Poisson_ljk = 1L,
           Categorical_pjk = length(levels[[names(models)[j]]]) - 1L)
  }, integer(1))
}

# The one-law fit of every column, from the clustering of all the columns
# with K = 1: its parameters and log-likelihood (every cell, interval
# cells by their probability) and its number of parameters.
singleLaws <- function(single, x, models, lower, upper) {
  d <- ncol(x)
  logLik <- numeric(d)
  for (set in single@results@parameters) {
    model <- canonicalModel(set$model)
    for (c in seq_along(set$positions)) {
      j <- set$positions[c]
      law <- if (identical(model, "Categorical_pjk")) {
        L <- set$nbLevels[1L, ]
        offset <- c(0, cumsum(L))[c]
        list(proba = set$proba[1L, offset + seq_len(L[c])])
      } else {
        lapply(set[modelTable[[model]]$parameters], function(m) m[1L, c])
      }
      logLik[j] <- lawLogLik(x[, j], model, law,
                             if (is.null(lower)) NULL else lower[, j],
                             if (is.null(upper)) NULL else upper[, j])
    }
  }
  list(logLik = stats::setNames(logLik, colnames(x)),
       nu = stats::setNames(lawParameters(models, single@levels), colnames(x)))
}

# The log-likelihood of the column `v` under one law of `model`: the
# log-density of its observed cells and the log-probability of its interval
# cells (NA in `v`, with a bound in `lo` or `hi`); missing cells add nothing.
lawLogLik <- function(v, model, law, lo = NULL, hi = NULL) {
  observed <- v[!is.na(v)]
  out <- switch(model,
    Gaussian_sjk = sum(stats::dnorm(observed, law$mean, law$sigma, log = TRUE)),
    Gamma_ajk_bjk = sum(stats::dgamma(observed, shape = law$shape, scale = law$scale, log = TRUE)),
    Poisson_ljk = sum(stats::dpois(observed, law$lambda, log = TRUE)),
    Categorical_pjk = sum(log(law$proba[observed])))
  if (is.null(lo) || is.null(hi)) return(out)
  cells <- is.na(v) & (!is.na(lo) | !is.na(hi))
  if (!any(cells)) return(out)
  a <- lo[cells]
  b <- hi[cells]
  a[is.na(a)] <- -Inf
  b[is.na(b)] <- Inf
  # F(b) - F(a), from the upper tail where both bounds lie in it (no
  # cancellation there).
  probability <- function(cdf) {
    upperTail <- cdf(a, lower.tail = FALSE) < 0.5
    ifelse(upperTail, cdf(a, lower.tail = FALSE) - cdf(b, lower.tail = FALSE),
           cdf(b, lower.tail = TRUE) - cdf(a, lower.tail = TRUE))
  }
  p <- switch(model,
    Gaussian_sjk = probability(function(q, lower.tail) {
      stats::pnorm(q, law$mean, law$sigma, lower.tail = lower.tail)
    }),
    Gamma_ajk_bjk = probability(function(q, lower.tail) {
      stats::pgamma(pmax(q, 0), shape = law$shape, scale = law$scale, lower.tail = lower.tail)
    }),
    Poisson_ljk = {
      a <- ceiling(pmax(a, 0)) - 1
      b <- floor(b)
      probability(function(q, lower.tail) stats::ppois(q, law$lambda, lower.tail = lower.tail))
    })
  out + sum(log(p))
}

# The discriminative power D_j of every column of `x` (see the top of this
# file) under the posterior probabilities `t` (n x K), from its observed
# cells: 2 (Q_j - L_j) - (K - 1) nu_j log(n). Each family's sufficient
# statistics for all its columns at once (t' x and the like); the Gaussian
# and Gamma columns are scaled first, which changes Q_j and L_j by the same
# amount.
rolePower <- function(x, models, levels, t) {
  n <- nrow(x)
  K <- ncol(t)
  gain <- stats::setNames(numeric(ncol(x)), colnames(x))
  xlogy <- function(a, b) ifelse(a > 0, a * log(b), 0)
  for (model in unique(models)) {
    j <- which(models == model)
    X <- x[, j, drop = FALSE]
    O <- !is.na(X)
    if (identical(model, "Categorical_pjk")) {
      gain[j] <- vapply(seq_along(j), function(c) {
        o <- O[, c]
        counts <- rowsum(t[o, , drop = FALSE], X[o, c], reorder = FALSE)
        total <- rowSums(counts)
        sum(xlogy(counts, counts / rep(colSums(counts), each = nrow(counts)))) -
          sum(xlogy(total, total / sum(total)))
      }, numeric(1))
      next
    }
    if (model %in% c("Gaussian_sjk", "Gamma_ajk_bjk")) {
      # Centred (Gaussian) and scaled by the spread of the observed cells.
      center <- if (identical(model, "Gaussian_sjk")) colSums(ifelse(O, X, 0)) / colSums(O) else 0
      X <- sweep(X, 2L, center)
      spread <- sqrt(colSums(ifelse(O, X, 0)^2) / colSums(O))
      spread[!(spread > 0)] <- 1
      X <- sweep(X, 2L, spread, "/")
    }
    X0 <- ifelse(O, X, 0)
    N <- crossprod(t, O * 1)          # K x d: the weight of the observed cells
    S1 <- crossprod(t, X0)
    N1 <- colSums(O)
    T1 <- colSums(X0)
    if (identical(model, "Gaussian_sjk")) {
      S2 <- crossprod(t, X0^2)
      gaussianTerm <- function(N, S1, S2) {
        v <- pmax(S2 / N - (S1 / N)^2, 1e-12)
        ifelse(N > 0, -0.5 * N * (log(2 * pi * v) + 1), 0)
      }
      Q <- colSums(gaussianTerm(N, S1, S2))
      L <- gaussianTerm(N1, T1, colSums(X0^2))
    } else if (identical(model, "Poisson_ljk")) {
      Q <- colSums(xlogy(S1, S1 / N) - S1)
      L <- xlogy(T1, T1 / N1) - T1
    } else {
      LX0 <- ifelse(O, log(X), 0)
      SL <- crossprod(t, LX0)
      gammaTerm <- function(N, S1, SL) {
        mean <- S1 / N
        shape <- gammaShape(log(mean) - SL / N)
        scale <- mean / shape
        ifelse(N > 0, N * (-lgamma(shape) - shape * log(scale)) + (shape - 1) * SL - S1 / scale, 0)
      }
      Q <- colSums(gammaTerm(N, S1, SL))
      L <- gammaTerm(N1, T1, colSums(LX0))
    }
    gain[j] <- Q - L
  }
  2 * gain - (K - 1) * lawParameters(models, levels) * log(n)
}

# The shape a of the Gamma law with log(a) - digamma(a) = s (s > 0, the log
# of the mean less the mean of the logs): Newton's method on log(a) from
# the approximation of Minka (2002), a = (3 - s + sqrt((s - 3)^2 + 24 s)) /
# (12 s), elementwise.
gammaShape <- function(s) {
  s <- pmax(s, 1e-12)
  a <- (3 - s + sqrt((s - 3)^2 + 24 * s)) / (12 * s)
  for (i in 1:30) {
    f <- log(a) - digamma(a) - s
    step <- f / (1 / a - trigamma(a))
    a <- pmax(a - step, a / 10)
    if (all(abs(step) <= 1e-10 * a, na.rm = TRUE)) break
  }
  a
}

# The criteria of the whole model: the clustering `fit` of the columns
# `relevant` and the one-law fits `laws` of the others.
# The rows the clustering was fitted on are `rows` (NULL: all; the others,
# with no relevant cell, have likelihood 1 and the proportions as posterior
# probabilities, which the ICL counts).
selectionCriteria <- function(fit, relevant, laws, n, rows = NULL) {
  row <- fit@criteria[fit@criteria$K == fit@nbCluster, ]
  other <- setdiff(seq_along(laws$logLik), relevant)
  lnL <- row$logLik + sum(laws$logLik[other])
  p <- row$nbFreeParameter + sum(laws$nu[other])
  bic <- bicValue(lnL, p, n)
  entropy <- row$ICL - row$BIC
  if (!is.null(rows)) entropy <- entropy - 2 * (n - length(rows)) * log(max(fit@results@proportions))
  list(logLik = lnL, nbFreeParameter = as.integer(p), BIC = bic, ICL = bic + entropy)
}

# The KorvaneFit of a selection: for every K the clustering kept by its
# search, over all the columns, the irrelevant ones with their one law in
# every cluster (so that predict(), fitted(), the plots and logLik() read
# the whole model from the parameters as they do for any fit).
assembleSelection <- function(call, searches, single, laws, x, models, criterion, keep,
                              strategy, master) {
  n <- nrow(x)
  columns <- colnames(x)
  Ks <- vapply(searches, function(s) as.integer(s$K), integer(1))
  fits <- vector("list", length(searches))
  rows <- vector("list", length(searches))
  runs <- vector("list", length(searches))
  selection <- vector("list", length(searches))
  for (i in seq_along(searches)) {
    s <- searches[[i]]
    if (!is.null(s$failure)) {
      fits[[i]] <- failedResults(s$failure, NA_integer_)
      rows[[i]] <- data.frame(K = s$K, run = NA_integer_, status = s$failure, logLik = NA_real_,
                              penalizedLogLik = NA_real_, nbFreeParameter = NA_integer_,
                              BIC = NA_real_, ICL = NA_real_, nbRelevant = NA_integer_)
      # A row of the runs table of korvane(), every value NA but these.
      failed <- single@runs[1L, , drop = FALSE]
      failed[1L, ] <- NA
      failed$K <- s$K
      failed$status <- s$failure
      runs[[i]] <- cbind(failed, step = s$steps)
      selection[[i]] <- list(relevant = stats::setNames(rep(NA, length(columns)), columns),
                             discrimination = stats::setNames(rep(NA_real_, length(columns)),
                                                              columns),
                             step = NA_integer_, steps = s$steps)
      next
    }
    fit <- s$fit
    # K = 1: the fit of every column is the whole model already.
    value <- selectionCriteria(fit, if (s$K == 1L) seq_along(columns) else s$relevant, laws, n,
                               s$rows)
    row <- fit@criteria[fit@criteria$K == fit@nbCluster, ]
    # The log prior density of the one laws is not known column by column:
    # the penalized log-likelihood of the whole model is reported for K = 1
    # only, where the fit is the whole model.
    rows[[i]] <- data.frame(K = s$K, run = row$run, status = row$status, logLik = value$logLik,
                            penalizedLogLik = if (s$K == 1L) row$penalizedLogLik else NA_real_,
                            nbFreeParameter = value$nbFreeParameter, BIC = value$BIC,
                            ICL = value$ICL, nbRelevant = length(s$relevant))
    runs[[i]] <- cbind(fit@runs, step = s$step)
    fits[[i]] <- if (s$K == 1L) {
      single@results
    } else {
      selectedResults(fit, s$relevant, s$rows, single, models, value)
    }
    relevant <- stats::setNames(seq_along(columns) %in% s$relevant, columns)
    selection[[i]] <- list(relevant = relevant, discrimination = s$power, step = s$step,
                           steps = s$steps)
  }
  names(fits) <- names(selection) <- Ks
  criteria <- do.call(rbind, rows)
  rownames(criteria) <- NULL
  runs <- do.call(rbind, runs)
  rownames(runs) <- NULL
  chosen <- chooseK(criteria, criterion)
  if (is.na(chosen)) {
    stop(sprintf("no clustering succeeded; the first failure (K = %d): %s", criteria$K[1L],
                 criteria$status[1L]), call. = FALSE)
  }
  warnOverparameterised(criteria, n)
  # The lost K said in the data's terms, as korvane() says them.
  warnFailures(runs, criteria, function() x, models)
  assembleFit(call, x, models, criterion, criteria, runs, fits, chosen, keep, strategy, master,
              single@levels, selection = selection)
}

# The results `relevant` (of the clustering of the columns `columns`, by
# position) as results of all the columns: every data set's parameters over
# all its columns, an irrelevant column's law (from `single`, the K = 1 fit
# of every column) in each cluster's row; the log-likelihood and the number
# of parameters of the whole model (`value`); the imputed cells of both
# fits, by the position of their column in the data.
selectedResults <- function(fit, columns, rows, single, models, value) {
  relevant <- fit@results
  K <- relevant@nbCluster
  n <- nrow(single@data)
  names <- colnames(single@data)
  out <- relevant
  byModel <- function(results) {
    stats::setNames(results@parameters,
                    vapply(results@parameters, function(set) canonicalModel(set$model), ""))
  }
  inner <- byModel(relevant)
  outer <- byModel(single@results)
  out@parameters <- lapply(outer, function(set) {
    model <- canonicalModel(set$model)
    positions <- set$positions
    # Where column j's parameters are: its set and its index there, and
    # whether that set has one row (the law of every cluster).
    source <- lapply(positions, function(j) {
      r <- match(j, columns)
      if (is.na(r)) return(list(set = set, c = match(j, set$positions), one = TRUE))
      mine <- inner[[model]]
      list(set = mine, c = match(r, mine$positions), one = FALSE)
    })
    rowsOf <- function(m, one) if (one) m[rep(1L, K), , drop = FALSE] else m
    merged <- list(id = set$id, model = set$model, positions = positions)
    if (identical(model, "Categorical_pjk")) {
      blocks <- lapply(seq_along(source), function(i) {
        s <- source[[i]]
        L <- s$set$nbLevels[1L, ]
        offset <- c(0, cumsum(L))[s$c]
        block <- rowsOf(s$set$proba[, offset + seq_len(L[s$c]), drop = FALSE], s$one)
        # A fit on fewer rows may lack a level of the column: probability 0.
        name <- names[positions[i]]
        all <- single@levels[[name]]
        have <- if (s$one) all else fit@levels[[name]]
        if (identical(have, all)) return(block)
        full <- matrix(0, K, length(all))
        full[, match(have, all)] <- block
        full
      })
      merged$proba <- do.call(cbind, blocks)
      merged$nbLevels <- matrix(vapply(blocks, ncol, integer(1)), K, length(blocks), byrow = TRUE)
      storage.mode(merged$nbLevels) <- "double"
    } else {
      for (name in modelTable[[model]]$parameters) {
        merged[[name]] <- do.call(cbind, lapply(source, function(s) {
          rowsOf(s$set[[name]][, s$c, drop = FALSE], s$one)
        }))
      }
    }
    merged
  })
  out@lnlikelihood <- value$logLik
  out@nbFreeParameter <- value$nbFreeParameter
  out@lnPrior <- NA_real_
  if (!is.null(rows)) {
    # The rows without a relevant cell: the proportions, and the cluster
    # of the largest one.
    out@proba <- allMemberships(fit, rows, n)
    partition <- rep(as.numeric(which.max(relevant@proportions)), n)
    if (length(relevant@partition) == length(rows)) partition[rows] <- relevant@partition
    out@partition <- if (length(relevant@partition) > 0L) partition else numeric(0)
  }
  cells <- c("position", "row", "value")
  imputed <- relevant@imputed[cells]
  imputed$position <- columns[imputed$position]
  if (!is.null(rows)) {
    imputed$row <- rows[imputed$row]
    imputed <- rbind(imputed, uninformedCells(single@data, columns, rows, out))
  }
  others <- single@results@imputed[!single@results@imputed$position %in% columns, cells,
                                    drop = FALSE]
  imputed <- rbind(imputed, others)
  out@imputed <- imputed[order(imputed$position, imputed$row), , drop = FALSE]
  rownames(out@imputed) <- NULL
  namedImputations(out, names, single@levels)
}

# The imputed values of the relevant columns' missing cells in the rows
# outside `rows`, whose posterior probabilities are the proportions: the
# mixture's expectation (for a categorical column, the level of largest
# probability under the mixture), as the results give it for other cells.
uninformedCells <- function(x, columns, rows, results) {
  outside <- setdiff(seq_len(nrow(x)), rows)
  p <- results@proportions
  cells <- lapply(results@parameters, function(set) {
    model <- canonicalModel(set$model)
    keep <- which(set$positions %in% columns)
    lapply(keep, function(c) {
      j <- set$positions[c]
      value <- switch(model,
        Gaussian_sjk = sum(p * set$mean[, c]),
        Gamma_ajk_bjk = sum(p * set$shape[, c] * set$scale[, c]),
        Poisson_ljk = sum(p * set$lambda[, c]),
        Categorical_pjk = {
          L <- set$nbLevels[1L, ]
          offset <- c(0, cumsum(L))[c]
          which.max(colSums(p * set$proba[, offset + seq_len(L[c]), drop = FALSE]))
        })
      data.frame(position = rep(j, length(outside)), row = outside,
                 value = rep(as.numeric(value), length(outside)))
    })
  })
  out <- do.call(rbind, unlist(cells, recursive = FALSE))
  if (is.null(out)) data.frame(position = integer(0), row = integer(0), value = numeric(0)) else out
}

# The selection of the clustering with `nbCluster` clusters in `object`
# (a fit of korvane(select = TRUE)), or NULL for a fit without selection.
selectionOf <- function(object, nbCluster = object@nbCluster) {
  if (length(object@selection) == 0L) return(NULL)
  object@selection[[as.character(nbCluster)]]
}

# The parameters of a selection fit (namedParameters() of all the columns)
# as coef() and summary() give them: every data set over its relevant
# columns (a data set without any left out), then `irrelevant`, every data
# set over its irrelevant columns with one row, the law of all the clusters,
# and `discrimination`, every column's discriminative power, largest first.
selectedParameters <- function(parameters, selection) {
  relevant <- names(selection$relevant)[selection$relevant %in% TRUE]
  split <- function(keep, one) {
    out <- lapply(parameters, function(set) {
      lapply(set, function(value) {
        if (is.list(value)) {
          value <- value[names(value) %in% keep]
          if (one) value <- lapply(value, oneLaw)
          return(if (length(value) > 0L) value)
        }
        value <- value[, colnames(value) %in% keep, drop = FALSE]
        if (ncol(value) == 0L) return(NULL)
        if (one) oneLaw(value) else value
      })
    })
    out <- lapply(out, function(set) set[!vapply(set, is.null, logical(1))])
    out[lengths(out) > 0L]
  }
  irrelevant <- setdiff(names(selection$relevant), relevant)
  c(split(relevant, FALSE),
    list(irrelevant = split(irrelevant, TRUE),
         discrimination = sort(selection$discrimination, decreasing = TRUE)))
}

oneLaw <- function(m) {
  m <- m[1L, , drop = FALSE]
  rownames(m) <- "all clusters"
  m
}

# The table of the selection summary() prints: one row per column, the most
# discriminative first.
selectionTable <- function(selection, models) {
  power <- selection$discrimination
  table <- data.frame(column = names(power), model = unname(models[names(power)]),
                      relevant = unname(selection$relevant[names(power)]),
                      discrimination = unname(power))
  table <- table[order(-table$discrimination), , drop = FALSE]
  rownames(table) <- NULL
  table
}

# plot(fit, what = "discrimination"): every column's discriminative power,
# the relevant columns in colour, the most discriminative first.
plotSelection <- function(x, nbCluster, ...) {
  selection <- selectionOf(x, nbCluster)
  if (is.null(selection)) {
    stop("what = \"discrimination\" draws a variable selection: fit with korvane(select = TRUE)",
         call. = FALSE)
  }
  fitFor(x, nbCluster)
  if (anyNA(selection$relevant)) {
    stop(sprintf("the clustering with K = %s has no selection", nbCluster), call. = FALSE)
  }
  power <- sort(selection$discrimination, decreasing = TRUE)
  colours <- ifelse(selection$relevant[names(power)], "#0072B2", "grey70")
  old <- graphics::par(mar = c(max(4, min(12, max(nchar(names(power))) * 0.6)), 4.5, 3, 1))
  on.exit(graphics::par(old))
  graphics::barplot(power, names.arg = names(power), las = 2, col = colours, border = NA,
                    ylab = "BIC increase when made irrelevant",
                    main = sprintf("Discriminative power, K = %s", nbCluster), ...)
  graphics::abline(h = 0, col = "grey30")
  graphics::legend("topright", legend = sprintf(c("relevant (%d)", "irrelevant (%d)"),
                                                c(sum(selection$relevant),
                                                  sum(!selection$relevant))),
                   fill = c("#0072B2", "grey70"), border = NA, bty = "n")
}
