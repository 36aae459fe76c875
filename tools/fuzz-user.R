# Fuzzing of RKorvane's user layer: korvane() on malformed or odd data
# frames, matrices and arguments (edited strategy objects among them), then
# predict(), plot(), summary(), coef() and logLik() on the fit, fits with
# failed runs included, each batch in a child R process (the runner of
# tools/fuzz.R). Every case ends in one outcome:
#   ok       a normal return                                      (fine)
#   warning  a return with a warning, or a warning caught by tryCatch (fine)
#   clear    an R error whose message names what it is about      (fine)
#   unclear  an R error with an empty message, or one that names nothing
#            (no quoted argument, column or value), or an error or
#            warning that passes on the routine's internal text
#            ("cStep fail", "[in Normal::lpdf(...)]", "element 2 of the
#            list of variables", ...)                             (fault)
#   silent   wrong but silent: NaN or NA in what is returned without a
#            warning, a fit that says "ok" with degenerate parameters,
#            the input or the fit changed in place, or a result that
#            disagrees with its recomputation (the log-likelihood from
#            the parameters and the data, interval cells by their
#            probability; the posterior; the free parameters, BIC, ICL
#            and the K chosen; the imputed values; the models'
#            constraints; predict() on the data against fitted()) or
#            with a paired call (keep = "all", threads = 2, nbRun = 2,
#            one K alone, the data times 2^10)                     (fault)
#   crash    the child process died during the case              (fault)
#   hang     the case ran longer than --timeout seconds          (fault)
#
#   Rscript tools/fuzz-user.R [--lib DIR] [--out DIR] [--jobs N] [--timeout S]
#                             [--sample N] [--counts FILE] [--random N] [--memory GB]
#   Rscript tools/fuzz-user.R --replay FILE.rds [--lib DIR]

fuzzSourcedOnly <- TRUE
here <- dirname(normalizePath(sub("^--file=", "",
                                  grep("^--file=", commandArgs(FALSE), value = TRUE)[1L])))
source(file.path(here, "fuzz.R"))
fuzzScript <- file.path(here, "fuzz-user.R")
fuzzNbRandom <- as.integer(option("random", "10500"))
fuzzOutcomes <- c("ok", "warning", "clear", "unclear", "silent", "crash", "hang")
fuzzFaults <- c("unclear", "silent", "crash", "hang")

# ---------------------------------------------------------------------------
# Running one case (in the child)
# ---------------------------------------------------------------------------

# An error message that says what it is about: not empty, and naming an
# argument, a column, a slot or a value in quotes, or a K, a row or a
# function; not one of R's messages that name nothing of the caller's.
unclearPatterns <- c("'arg' should be one of", "unknown reason", "subscript out of bounds",
                     "missing value where TRUE/FALSE needed", "argument is of length zero",
                     "non-numeric argument", "cannot allocate vector", "object of type",
                     "invalid 'type'", "NAs introduced", "\\$ operator")
internalPatterns <- c("cStep fail", "Estimation fail", "mStep fail", "\\[in [A-Za-z_:]+\\(",
                      "BrentMethod", "of the list of variables", "of data set '")
isInternal <- function(message) any(vapply(internalPatterns, grepl, logical(1), message))
isClear <- function(message) {
  nzchar(trimws(message)) && !any(vapply(unclearPatterns, grepl, logical(1), message)) &&
    !isInternal(message) &&
    grepl("'[^']+'|\"[^\"]+\"|`[^`]+`|K = [0-9]|row [0-9]|[a-zA-Z]+\\(\\)", message)
}

# What is wrong with a fit that korvane() returned without a word: the
# chosen clustering must be usable as it stands.
fitProblems <- function(fit) {
  if (!methods::is(fit, "KorvaneFit")) return("korvane() returned no KorvaneFit")
  problems <- character(0)
  r <- fit@results
  if (!isTRUE(is.finite(r@lnlikelihood))) problems <- c(problems, "logLik not finite")
  if (!all(is.finite(r@proba)) || nrow(r@proba) != nrow(fit@data)) {
    problems <- c(problems, "chosen proba not finite or not one row per row")
  }
  if (anyNA(fit@classification)) problems <- c(problems, "NA classification")
  if (!isTRUE(abs(sum(r@proportions) - 1) < 1e-8) || any(r@proportions <= 0)) {
    problems <- c(problems, "proportions")
  }
  for (set in r@parameters) {
    for (name in setdiff(names(set), c("id", "model", "positions"))) {
      m <- set[[name]]
      if (!all(is.finite(m))) problems <- c(problems, paste(name, "not finite"))
      else if (name %in% c("sigma", "shape", "scale") && any(m <= 0)) {
        problems <- c(problems, paste(name, "<= 0"))
      }
    }
  }
  ok <- fit@criteria$status == "ok"
  if (any(ok & !is.finite(fit@criteria$BIC))) problems <- c(problems, "criteria of an ok K not finite")
  paste(problems, collapse = ", ")
}

# NaN or NA anywhere in a returned value (a list of numbers, a matrix).
hasNA <- function(value) {
  if (is.list(value)) return(any(vapply(value, hasNA, logical(1))))
  is.atomic(value) && anyNA(value)
}

runCase <- function(case) {
  warnings <- character(0)
  old <- options(warn = if (case$mode == "warn2") 2L else 0L)
  on.exit(options(old))
  if (!is.null(nullConnection)) sink(nullConnection)
  grDevices::pdf(NULL)
  before <- serialize(case$args, NULL)
  withHandling <- function(expr) {
    switch(case$mode,
      warn0 = withCallingHandlers(expr, warning = function(w) {
        warnings <<- c(warnings, conditionMessage(w))
        invokeRestart("muffleWarning")
      }),
      warn2 = expr,
      tryWarning = tryCatch(expr, warning = function(w) {
        warnings <<- c(warnings, conditionMessage(w))
        NULL
      }))
  }
  outcome <- tryCatch({
    set.seed(case$id)
    fit <- withHandling(do.call(korvane, case$args, quote = TRUE))
    problem <- if (is.null(fit)) "" else fitProblems(fit)
    if (!nzchar(problem) && methods::is(fit, "KorvaneFit")) {
      # (the oracles' own warnings are theirs, not the case's)
      call <- function(args) {
        set.seed(case$id)
        suppressWarnings(do.call(korvane, args, quote = TRUE))
      }
      problem <- tryCatch(suppressWarnings({
        p <- oracleProblems(fit, case$args)
        if (nzchar(p)) p else pairedProblems(fit, case, call)
      }), error = function(e) paste("the oracle failed:", conditionMessage(e)))
    }
    if (!identical(serialize(case$args, NULL), before)) problem <- "the arguments were changed"
    if (nzchar(problem)) {
      list("silent", problem)
    } else {
      if (!is.null(fit) && !is.null(case$then)) {
        saved <- serialize(fit, NULL)
        nbWarning <- length(warnings)
        value <- withHandling(do.call(case$then$fun, c(list(fit), case$then$args), quote = TRUE))
        if (case$then$fun == "summary") print(value)
        if (!identical(serialize(fit, NULL), saved)) problem <- paste(case$then$fun, "changed the fit")
        # (the criteria of a K whose runs all failed are NA, as documented,
        # and korvane() warned of it)
        else if (hasNA(if (case$then$fun == "summary") value[names(value) != "criteria"] else value) &&
                 length(warnings) == nbWarning) {
          problem <- paste(case$then$fun, "returned NA or NaN without a warning")
        }
      }
      if (nzchar(problem)) list("silent", problem)
      else if (any(vapply(warnings, isInternal, logical(1)))) {
        list("unclear", Filter(isInternal, warnings)[[1L]])
      } else if (length(warnings) > 0L) list("warning", warnings[1L])
      else list("ok", "")
    }
  }, error = function(e) {
    message <- conditionMessage(e)
    list(if (isClear(message)) "clear" else "unclear", message)
  })
  grDevices::dev.off()
  if (!is.null(nullConnection)) sink()
  outcome
}

# ---------------------------------------------------------------------------
# Oracles: what a returned fit must satisfy, recomputed here apart from the
# package from coef()-level parameters, the data and the bounds, and paired
# calls whose results must agree
# ---------------------------------------------------------------------------

lnAddOracle <- function(a, b) {
  top <- pmax(a, b)
  ifelse(top == -Inf, -Inf, top + log(exp(a - top) + exp(b - top)))
}

# log(exp(x) - exp(y)), x >= y.
lnDiffOracle <- function(x, y) ifelse(y == -Inf, x, ifelse(x > y, x + log1p(-exp(y - x)), -Inf))

# ln P(lo <= X <= hi) for one cluster's law: the normal and Gamma laws from
# the tail that keeps the digits, a narrow interval from the density at its
# midpoint times the width with the second Taylor term; counts summed.
lnIntervalOracle <- function(model, lo, hi, p1, p2) {
  out <- numeric(length(lo))
  for (i in seq_along(lo)) {
    a <- lo[i]
    b <- hi[i]
    out[i] <- if (model %in% c("Gaussian_sjk", "Gaussian_s")) {
      w <- b - a
      if (is.finite(w) && w / p2 < 1e-3) {
        m <- a + w / 2
        z <- (m - p1) / p2
        log(w) + stats::dnorm(m, p1, p2, log = TRUE) + log1p((w / 2 / p2)^2 * (z^2 - 1) / 6)
      } else if (a >= p1) {
        lnDiffOracle(stats::pnorm(a, p1, p2, lower.tail = FALSE, log.p = TRUE),
                     stats::pnorm(b, p1, p2, lower.tail = FALSE, log.p = TRUE))
      } else if (b <= p1) {
        lnDiffOracle(stats::pnorm(b, p1, p2, log.p = TRUE), stats::pnorm(a, p1, p2, log.p = TRUE))
      } else {
        log1p(-(stats::pnorm(a, p1, p2) + stats::pnorm(b, p1, p2, lower.tail = FALSE)))
      }
    } else if (model %in% c("Gamma_ajk_bjk", "Gamma_ajk_bj")) {
      a <- max(a, 0)
      w <- b - a
      if (is.finite(w) && a > 0 && w / a < 1e-3) {
        m <- a + w / 2
        d1 <- (p1 - 1) / m - 1 / p2
        d2 <- -(p1 - 1) / m^2
        log(w) + stats::dgamma(m, shape = p1, scale = p2, log = TRUE) +
          log1p((w / 2)^2 * (d1^2 + d2) / 6)
      } else if (a >= p1 * p2) {
        lnDiffOracle(stats::pgamma(a, p1, scale = p2, lower.tail = FALSE, log.p = TRUE),
                     stats::pgamma(b, p1, scale = p2, lower.tail = FALSE, log.p = TRUE))
      } else {
        lnDiffOracle(stats::pgamma(b, p1, scale = p2, log.p = TRUE),
                     if (a == 0) -Inf else stats::pgamma(a, p1, scale = p2, log.p = TRUE))
      }
    } else {
      first <- ceiling(max(a, 0))
      last <- floor(b)
      if (last < first) -Inf
      else if (first > p1) {
        lnDiffOracle(stats::ppois(first - 1, p1, lower.tail = FALSE, log.p = TRUE),
                     if (is.finite(last)) stats::ppois(last, p1, lower.tail = FALSE, log.p = TRUE) else -Inf)
      } else {
        lnDiffOracle(if (is.finite(last)) stats::ppois(last, p1, log.p = TRUE) else 0,
                     if (first == 0) -Inf else stats::ppois(first - 1, p1, log.p = TRUE))
      }
    }
  }
  out
}

# The bounds of the fit's interval cells as korvane() reads them (full
# matrices with the data's columns), or NULL.
oracleBounds <- function(args, x) {
  one <- function(b) {
    if (is.null(b)) return(matrix(NA_real_, nrow(x), ncol(x), dimnames = dimnames(x)))
    b <- as.matrix(b)
    full <- matrix(NA_real_, nrow(x), ncol(x), dimnames = dimnames(x))
    if (is.null(colnames(b))) full[] <- as.numeric(b) else full[, colnames(b)] <- as.numeric(b)
    full
  }
  if (is.null(args$lower) && is.null(args$upper)) return(NULL)
  lo <- one(args$lower)
  hi <- one(args$upper)
  known <- !is.na(lo) | !is.na(hi)
  if (!any(known)) return(NULL)
  lo[known & is.na(lo)] <- -Inf
  hi[known & is.na(hi)] <- Inf
  list(known = known, lower = lo, upper = hi)
}

# The n x K matrix of log(p_k) + log f_k(row i) of the fit's data under the
# results of one K: observed cells by their density, interval cells by their
# probability, cells drawn under missing = "sample" by the density of the
# value they ended with, the other missing cells left out. Its attribute
# "allowance" bounds, per row, what the rounding of the reported parameters
# and of the terms of a log-density can move it by (a mean of data shifted
# by 1e12 keeps 4 digits of its deviations; a Gamma shape of 1e24 leaves
# none to ln Gamma(shape)).
oracleLogDensities <- function(fit, r, bounds) {
  x <- fit@data
  n <- nrow(x)
  K <- r@nbCluster
  sample <- identical(fit@strategy@missing, "sample")
  if (sample && nrow(r@imputed) > 0L) x[cbind(r@imputed$row, r@imputed$position)] <- r@imputed$value
  out <- matrix(log(r@proportions), n, K, byrow = TRUE)
  allowance <- numeric(n)
  eps <- .Machine$double.eps
  for (set in r@parameters) {
    model <- set$model
    if (model == "Categorical_pjk") {
      L <- set$nbLevels[1L, ]
      offset <- c(0, cumsum(L))[seq_along(L)]
    }
    for (c in seq_along(set$positions)) {
      j <- set$positions[c]
      v <- x[, j]
      interval <- if (is.null(bounds)) rep(FALSE, n) else bounds$known[, j]
      seen <- !is.na(v)
      for (k in seq_len(K)) {
        term <- numeric(n)
        term[seen] <- switch(model,
          Gaussian_sjk = , Gaussian_s = stats::dnorm(v[seen], set$mean[k, c], set$sigma[k, c], log = TRUE),
          Gamma_ajk_bjk = , Gamma_ajk_bj = stats::dgamma(v[seen], shape = set$shape[k, c],
                                                        scale = set$scale[k, c], log = TRUE),
          Poisson_ljk = stats::dpois(v[seen], set$lambda[k, c], log = TRUE),
          Categorical_pjk = log(set$proba[k, offset[c] + v[seen]]))
        if (any(interval)) {
          p <- switch(model, Gaussian_sjk = , Gaussian_s = c(set$mean[k, c], set$sigma[k, c]),
                      Gamma_ajk_bjk = , Gamma_ajk_bj = c(set$shape[k, c], set$scale[k, c]),
                      Poisson_ljk = c(set$lambda[k, c], NA))
          term[interval] <- lnIntervalOracle(model, bounds$lower[interval, j],
                                             bounds$upper[interval, j], p[1L], p[2L])
        }
        out[, k] <- out[, k] + term
      }
      # The rounding of the cell's log-density, largest over the clusters.
      vv <- ifelse(is.na(v), 0, abs(v))
      worst <- switch(model,
        Gaussian_sjk = , Gaussian_s = apply(vapply(seq_len(K), function(k) {
          m <- set$mean[k, c]
          s <- set$sigma[k, c]
          dev <- abs(ifelse(is.na(v), 0, v) - m)
          4 * eps * ((dev / s) * ((abs(m) + vv) / s) + 1 + (dev / s)^2)
        }, numeric(n)), 1L, max),
        Gamma_ajk_bjk = , Gamma_ajk_bj = apply(vapply(seq_len(K), function(k) {
          a <- set$shape[k, c]
          b <- set$scale[k, c]
          4 * eps * (abs(a - 1) * abs(log(pmax(vv, 1e-300))) + vv / b + abs(lgamma(a)) + a * abs(log(b)) + 1)
        }, numeric(n)), 1L, max),
        Poisson_ljk = apply(vapply(seq_len(K), function(k) {
          l <- set$lambda[k, c]
          4 * eps * (vv * abs(log(max(l, 1e-300))) + l + lgamma(vv + 1) + 1)
        }, numeric(n)), 1L, max),
        rep(4 * eps, n))
      allowance <- allowance + worst * (!is.na(v) | interval)
    }
  }
  attr(out, "allowance") <- allowance
  out
}

oracleFreeParameters <- function(fit, K) {
  p <- K - 1
  for (j in seq_along(fit@models)) {
    p <- p + switch(fit@models[[j]], Gaussian_sjk = 2 * K, Gaussian_s = K, Gamma_ajk_bjk = 2 * K,
                    Gamma_ajk_bj = K + 1, Poisson_ljk = K,
                    Categorical_pjk = K * (length(fit@levels[[names(fit@models)[j]]]) - 1))
  }
  p + any(fit@models == "Gaussian_s")
}

# What is wrong with `fit` against the recomputations, "" when nothing.
oracleProblems <- function(fit, args) {
  bounds <- oracleBounds(args, fit@data)
  n <- nrow(fit@data)
  criteria <- fit@criteria
  rel <- function(a, b) abs(a - b) / max(1, abs(b))
  for (K in criteria$K[!is.na(criteria$BIC)]) {
    r <- fit@fits[[as.character(K)]]
    lf <- oracleLogDensities(fit, r, bounds)
    top <- apply(lf, 1L, max)
    if (!all(is.finite(top))) next  # (far rows: the posterior takes its limit)
    lnRow <- top + log(rowSums(exp(lf - top)))
    lnL <- sum(lnRow)
    allowance <- attr(lf, "allowance")
    if (abs(r@lnlikelihood - lnL) > 1e-8 * max(1, abs(lnL)) + sum(allowance)) {
      return(sprintf("K = %d: logLik %.12g, recomputed from the parameters %.12g", K,
                     r@lnlikelihood, lnL))
    }
    t <- exp(lf - lnRow)
    fitted <- fitted(fit, nbCluster = K)
    if (any(abs(fitted - t) > 1e-7 + pmin(2 * allowance, 1))) {
      return(sprintf("K = %d: fitted() differs from the recomputed posterior by %.3g", K,
                     max(abs(fitted - t))))
    }
    p <- oracleFreeParameters(fit, K)
    row <- criteria[criteria$K == K, ]
    if (!identical(as.numeric(row$nbFreeParameter), as.numeric(p))) {
      return(sprintf("K = %d: %s free parameters, recounted %s", K, row$nbFreeParameter, p))
    }
    bic <- -2 * lnL + p * log(n)
    icl <- bic - 2 * sum(log(t[cbind(seq_len(n), max.col(fitted, "first"))]))
    slack <- 2 * sum(allowance) + 1e-8 * max(1, abs(bic))
    if (abs(row$BIC - bic) > slack || abs(row$ICL - icl) > slack + 2 * sum(pmin(2 * allowance, 1) / pmax(apply(t, 1L, max), 1e-300)) + 1e-7 * max(1, abs(icl))) {
      return(sprintf("K = %d: BIC %.10g / ICL %.10g, recomputed %.10g / %.10g", K, row$BIC,
                     row$ICL, bic, icl))
    }
    for (set in r@parameters) {
      if (set$model == "Gaussian_s" && diff(range(set$sigma)) > 1e-12 * max(set$sigma)) {
        return(sprintf("K = %d: Gaussian_s has more than one standard deviation", K))
      }
      if (set$model == "Gamma_ajk_bj" &&
          any(apply(set$scale, 2L, function(s) diff(range(s)) > 1e-12 * max(s)))) {
        return(sprintf("K = %d: Gamma_ajk_bj has a scale that differs between clusters", K))
      }
    }
    if (abs(sum(r@proportions) - 1) > 1e-10) return(sprintf("K = %d: proportions do not sum to 1", K))
    imputed <- r@imputed
    if (nrow(imputed) > 0L && !is.null(bounds)) {
      cells <- cbind(imputed$row, imputed$position)
      inside <- bounds$known[cells]
      if (any(inside & (imputed$value < bounds$lower[cells] | imputed$value > bounds$upper[cells]))) {
        return(sprintf("K = %d: an interval cell is imputed outside its interval", K))
      }
    }
    if (nrow(imputed) > 0L && identical(fit@strategy@missing, "marginal")) {
      # A missing cell (no bound) of a Gaussian, Gamma or Poisson column:
      # sum_k t_ik E_k[x].
      for (q in seq_len(nrow(imputed))) {
        i <- imputed$row[q]
        j <- imputed$position[q]
        if (!is.null(bounds) && bounds$known[i, j]) next
        set <- Filter(function(s) j %in% s$positions, r@parameters)[[1L]]
        c <- match(j, set$positions)
        mean <- switch(set$model, Gaussian_sjk = , Gaussian_s = set$mean[, c],
                       Gamma_ajk_bjk = , Gamma_ajk_bj = set$shape[, c] * set$scale[, c],
                       Poisson_ljk = set$lambda[, c], NULL)
        if (is.null(mean)) next
        expected <- sum(fitted[i, ] * mean)
        if (abs(imputed$value[q] - expected) > 1e-8 * max(abs(mean))) {
          return(sprintf("K = %d: the imputed value of row %d, column %d is %.10g, expected %.10g",
                         K, i, j, imputed$value[q], expected))
        }
      }
    }
  }
  ok <- !is.na(criteria[[fit@criterion]])
  if (any(ok)) {
    best <- criteria$K[ok][which.min(criteria[[fit@criterion]][ok])]
    if (!identical(as.integer(best), fit@nbCluster)) {
      return(sprintf("chose K = %d, but the %s is smallest at K = %d", fit@nbCluster,
                     fit@criterion, best))
    }
  }
  # predict() on the data clustered, when it has no missing or interval cell.
  if (!anyNA(fit@data)) {
    for (K in criteria$K[!is.na(criteria$BIC)]) {
      p <- suppressWarnings(predict(fit, fit@data, nbCluster = K)$proba)
      gap <- max(abs(p - fitted(fit, nbCluster = K)))
      if (!is.finite(gap) || gap > 1e-10) {
        return(sprintf("K = %d: predict() on the data clustered differs from fitted() by %.3g", K, gap))
      }
    }
  }
  ""
}

# A paired call: the same case with one argument changed, whose result must
# agree with the first in a known way. "" when it does.
pairedProblems <- function(fit, case, call) {
  pair <- case$pair
  if (is.null(pair)) return("")
  args <- case$args
  ok <- function(f) f@criteria$K[!is.na(f@criteria$BIC)]
  if (pair == "keepAll") {
    args$keep <- "all"
    other <- call(args)
    for (K in intersect(ok(fit), ok(other))) {
      gap <- max(abs(unname(fitted(fit, nbCluster = K)) - other@fits[[as.character(K)]]@proba))
      if (gap > 1e-12) return(sprintf("K = %d: fitted() with keep = \"chosen\" and \"all\" differ by %.3g", K, gap))
    }
  } else if (pair == "threads") {
    args$threads <- 2L
    other <- call(args)
    if (!identical(fit@criteria, other@criteria)) return("the criteria differ with threads = 2")
  } else if (pair == "nbRun") {
    args$nbRun <- 2L
    other <- call(args)
    # (the runs of a K are ranked by their log-likelihood)
    objective <- "logLik"
    for (K in intersect(ok(fit), ok(other))) {
      a <- fit@criteria[[objective]][fit@criteria$K == K]
      b <- other@criteria[[objective]][other@criteria$K == K]
      if (b < a - 1e-9 * abs(a)) return(sprintf("K = %d: nbRun = 2 reaches a lower %s than nbRun = 1", K, objective))
    }
  } else if (pair == "singleK") {
    K <- max(ok(fit))
    args$nbCluster <- K
    other <- call(args)
    a <- fit@criteria$logLik[fit@criteria$K == K]
    if (!identical(a, other@criteria$logLik)) {
      return(sprintf("K = %d alone gives logLik %.12g, within %s %.12g", K, other@criteria$logLik,
                     deparse(case$args$nbCluster), a))
    }
  } else if (pair == "scale") {
    # The Gaussian and Gamma columns times 2^10 (an exact map): the same fit,
    # the log-likelihood lowered by 10 log 2 per cell with a density.
    scaled <- names(fit@models)[fit@models %in% c("Gaussian_sjk", "Gaussian_s", "Gamma_ajk_bjk",
                                                   "Gamma_ajk_bj")]
    if (length(scaled) == 0L) return("")
    for (name in scaled) {
      args$data[[name]] <- args$data[[name]] * 2^10
      for (b in c("lower", "upper")) {
        if (!is.null(args[[b]]) && name %in% colnames(args[[b]])) args[[b]][, name] <- args[[b]][, name] * 2^10
      }
    }
    other <- call(args)
    bounds <- oracleBounds(case$args, fit@data)
    cells <- !is.na(fit@data[, scaled, drop = FALSE])
    if (identical(fit@strategy@missing, "sample")) cells[] <- TRUE
    # (a narrow interval cell is fitted as a value, but its probability, like
    # every interval cell's, does not change with the scale)
    shift <- sum(cells) * 10 * log(2)
    for (K in intersect(ok(fit), ok(other))) {
      a <- fit@criteria$logLik[fit@criteria$K == K]
      b <- other@criteria$logLik[other@criteria$K == K]
      if (abs(b - (a - shift)) > 1e-9 * max(1, abs(a))) {
        return(sprintf("K = %d: data times 2^10 give logLik %.12g, expected %.12g", K, b, a - shift))
      }
      gap <- max(abs(fitted(fit, K) - fitted(other, K)))
      if (gap > 1e-10) return(sprintf("K = %d: data times 2^10 move fitted() by %.3g", K, gap))
    }
  }
  ""
}

# ---------------------------------------------------------------------------
# The cases (generated in the parent from a fixed seed)
# ---------------------------------------------------------------------------

pick <- function(pool) pool[[sample.int(length(pool), 1L)]]

# One column of n values, of one kind.
column <- function(kind, n) {
  switch(kind,
    normal = rnorm(n),
    positive = rgamma(n, 2),
    integer = sample.int(10L, n, replace = TRUE),
    twoGroups = c(rnorm(n %/% 2), rnorm(n - n %/% 2, 6)),
    huge = rnorm(n) * 1e154,
    tiny = rgamma(n, 2) * 1e-300,
    shifted = round(rnorm(n) * 8) / 8 + 1e12,
    nearMax = rgamma(n, 2) * 1e307,
    constant = rep(2.5, n),
    duplicated = rep(c(1.5, 7, 7), length.out = n),
    withNA = replace(rnorm(n), 1L, NA),
    withInf = replace(rnorm(n), n, Inf),
    negative = -rgamma(n, 2),
    zero = rep(0, n),
    character = sample(letters, n, replace = TRUE),
    logical = rep(c(TRUE, FALSE), length.out = n),
    factor = factor(sample(c("a", "b"), n, replace = TRUE)),
    complex = complex(real = rnorm(n), imaginary = 1),
    date = as.Date("2020-01-01") + seq_len(n),
    stop("unknown kind ", kind))
}
goodKinds <- c("normal", "positive", "integer", "twoGroups", "twoGroups")
scaleKinds <- c("huge", "tiny", "shifted", "nearMax")
oddKinds <- c("constant", "duplicated", "withNA", "withInf", "negative", "zero", "character",
              "logical", "factor", "complex", "date")
columnKind <- function() {
  r <- runif(1)
  if (r < 0.75) pick(goodKinds) else if (r < 0.9) pick(scaleKinds) else pick(oddKinds)
}

# A data frame with odd parts, a matrix, or something else.
oddData <- function() {
  n <- pick(list(1L, 2L, 3L, 5L, 12L, 30L, 60L, 60L, 100L))
  d <- pick(list(1L, 2L, 3L, 4L))
  frame <- as.data.frame(lapply(seq_len(d), function(j) column(columnKind(), n)),
                         col.names = paste0("c", seq_len(d)), stringsAsFactors = FALSE)
  r <- runif(1)
  if (r < 0.7) return(frame)
  if (r < 0.85) {
    m <- as.matrix(frame)
    return(pick(list(m, unname(m), m[, 1L, drop = FALSE], m[0L, , drop = FALSE])))
  }
  if (r < 0.95) {
    return(pick(list(
      unname(frame),
      stats::setNames(frame, rep("a", d)),
      stats::setNames(frame, c(NA, rep("", d - 1L))),
      structure(list(a = rnorm(n + 1L), b = rnorm(max(n - 1L, 1L))), row.names = c(NA, -n),
                class = "data.frame"),
      structure(list(a = rnorm(n)), row.names = c(NA, -1e9), class = "data.frame"),
      structure(list(a = rnorm(n)), row.names = c(NA, -2L^31 + 1L), class = "data.frame"),
      structure(list(a = rnorm(n)), row.names = "x", class = "data.frame"),
      structure(list(), row.names = integer(0), class = "data.frame"),
      structure(list(a = as.list(rnorm(n))), row.names = c(NA, -n), class = "data.frame"),
      structure(list(a = matrix(rnorm(2 * n), n)), row.names = c(NA, -n), class = "data.frame"),
      frame[0L, , drop = FALSE],
      frame[, 0L, drop = FALSE],
      cbind(frame, extra = I(as.list(seq_len(n)))))))
  }
  pick(list(NULL, list(1, 2), 1:10, "data", function() 1, new.env(), NA, as.name("x"),
            quote(f(x)), array(1:8, c(2, 2, 2)), matrix(list(1, 2, 3, 4), 2),
            table(c(1, 2, 2))))
}

strategyPool <- function() {
  s <- korvaneStrategy(initMethod = pick(c("randomClassInit", "randomInit", "randomFuzzyInit")),
                       nbIter = pick(list(0L, 2L, 10L)), nbBurnInIter = pick(list(0L, 5L)),
                       nbTrialInInit = pick(list(1L, 3L)), seed = pick(list(NULL, 1L, 7L)),
                       nbEMIter = pick(list(0L, 20L)),
                       missing = pick(c("marginal", "marginal", "error", "sample")))
  if (runif(1) < 0.7) {
    slot <- pick(c("initMethod", "nbIter", "nbBurnInIter", "nbTrialInInit", "seed", "nbEMIter",
                   "missing"))
    value <- pick(list(NA_integer_, -1L, 1e10, "5", c(1L, 2L), integer(0), NA_character_,
                       "other", 2.5, TRUE))
    methods::slot(s, slot, check = FALSE) <- value
  }
  if (runif(1) < 0.2) return(pick(list(NULL, list(nbIter = 5L), korvaneModel(), "SEM", 1)))
  s
}

argPools <- list(
  nbCluster = list(1L, 2L, 3L, 1:3, 2:4, c(2, 2), 0L, -1L, NA, 2.5, "2", integer(0), 1e9, Inf,
                   TRUE, list(2L), factor(2)),
  models = list(NULL, NULL, "Gamma_ajk_bjk", "gaussian_SJK", "Gaussian_s", "Poisson", NA, 1,
                c(c1 = "Gamma_ajk_bjk"), c(c9 = "Gamma_ajk_bjk"), c("Gamma_ajk_bjk", "x"),
                list("Gaussian_sjk"), character(0), c(a = "Gaussian_sjk", "Gamma_ajk_bjk")),
  criterion = list("ICL", "BIC", "AIC", "icl", NA, c("ICL", "BIC"), 1, NULL, character(0)),
  nbRun = list(1L, 2L, 0L, NA, 1.5, "1", -1, c(1, 2)),
  cores = list(1L, 2L, 1e6, 0L, NA, "2", 2.5),
  verbose = list(FALSE, TRUE, NA, "yes", 1, c(TRUE, FALSE)),
  keep = list("chosen", "all", "none", NA, 1, c("chosen", "all"))
)

# Bounds of censored cells for `data` (korvane()'s lower and upper): good
# ones on its NA cells, and odd ones (on cells with a value, of the wrong
# shape or type, crossed, a single point, names the data lack).
oddBounds <- function(data) {
  # (a data frame that claims 1e9 rows gets bounds of fewer: a matrix of
  # its size would fill the machine's memory)
  n <- min(NROW(data), 1e4)
  d <- max(NCOL(data), 1L)
  blank <- matrix(NA_real_, n, d, dimnames = list(NULL, colnames(data)))
  missingCells <- if (is.data.frame(data) || is.matrix(data)) {
    suppressWarnings(tryCatch(is.na(as.matrix(data)), error = function(e) blank > 0))
  } else blank > 0
  onMissing <- function(value) replace(blank, which(missingCells), value)
  pick(list(NULL, blank, onMissing(0.5), onMissing(-Inf), onMissing(Inf), onMissing(NA),
            replace(blank, 1L, 2), as.data.frame(onMissing(1)), onMissing(1)[, 1L, drop = FALSE],
            matrix(1, n + 1L, d), matrix("1", n, d), list(1), 1, "x", TRUE,
            stats::setNames(as.data.frame(onMissing(1)), paste0("z", seq_len(d))),
            array(1, c(n, d, 2))))
}

# Data with its lowest cells of the first column censored, and good bounds
# of them: list(data, lower, upper).
censoredCase <- function(data) {
  # (nor data frames that claim more rows than they hold: bounds of 1e9 rows
  # would fill the machine's memory)
  if (!is.data.frame(data) || ncol(data) == 0L || !is.numeric(data[[1L]]) || nrow(data) < 4L ||
      nrow(data) > 1e4) {
    return(list(data = data))
  }
  x <- data[[1L]]
  limit <- stats::quantile(x, 0.2, na.rm = TRUE, names = FALSE)
  below <- !is.na(x) & x < limit
  data[[1L]][below] <- NA
  upper <- matrix(NA_real_, nrow(data), ncol(data), dimnames = list(NULL, names(data)))
  upper[below, 1L] <- limit
  list(data = data, lower = pick(list(NULL, replace(upper, which(!is.na(upper)), -Inf))),
       upper = upper)
}

# The follow-up call on the fit, with odd arguments.
oddFollowUp <- function(data) {
  farRow <- suppressWarnings(tryCatch(1e155 * data[1L, , drop = FALSE], error = function(e) 1e155))
  newdata <- function() pick(list(NULL, data, oddData(), oddData(), farRow, "x", list(1)))
  k <- function() pick(list(NULL, 1L, 2L, 3L, 7L, NA, "2", c(1L, 2L), 2.5))
  switch(pick(c("predict", "predict", "plot", "summary", "coef", "logLik", "show")),
    predict = list(fun = "predict", args = Filter(Negate(is.null),
                                                  list(newdata = newdata(), nbCluster = k()))),
    plot = list(fun = "plot", args = Filter(Negate(is.null), list(
      what = pick(list(NULL, "criteria", "classification", "density", "x", NA, 1)),
      nbCluster = k()))),
    summary = list(fun = "summary", args = list()),
    coef = list(fun = "coef", args = Filter(Negate(is.null), list(nbCluster = k()))),
    logLik = list(fun = "logLik", args = list()),
    show = list(fun = "show", args = list()))
}

# A good call on mixed data whose result the oracles can recompute: two or
# three groups in Gaussian, Gamma, count and categorical columns, missing
# cells, interval cells (wide, one-sided, narrow, of counts) under the
# marginal likelihood or drawn cells, and one paired call.
oracleCase <- function() {
  n <- pick(list(20L, 40L, 80L))
  G <- pick(list(2L, 3L))
  g <- sample.int(G, n, replace = TRUE)
  kinds <- sample(c("gauss", "gauss", "gamma", "count", "level"), pick(list(1L, 2L, 3L)), replace = TRUE)
  data <- as.data.frame(lapply(kinds, function(kind) switch(kind,
    # (a shift only of values it leaves distinct)
    gauss = if (runif(1) < 0.5) {
      pick(list(1, 1e-3, 1e6, 1e-300, 1e300)) * rnorm(n, c(0, 3, -2)[g], pick(list(1, 0.5)))
    } else {
      rnorm(n, c(0, 3, -2)[g], pick(list(1, 0.5))) + pick(list(1e9, 1e12, 1e15))
    },
    gamma = rgamma(n, c(3, 15, 6)[g], scale = pick(list(0.5, 1e-4, 1e5, 1e-300, 1e300))),
    count = as.integer(rpois(n, c(2, 9, 30)[g])),
    level = factor(c("u", "v", "w")[ifelse(runif(n) < 0.8, g, 3L)]))),
    col.names = paste0("c", seq_along(kinds)))
  models <- stats::setNames(vapply(seq_along(kinds), function(j) switch(kinds[j],
    gauss = pick(c("Gaussian_sjk", "Gaussian_s")), gamma = pick(c("Gamma_ajk_bjk", "Gamma_ajk_bj")),
    count = "Poisson_ljk", level = "Categorical_pjk"), character(1)), names(data))
  missing <- pick(c("marginal", "marginal", "sample"))
  args <- list(data = data, nbCluster = pick(list(1:2, 1:3, 2:3, 2L)), models = models,
               strategy = korvaneStrategy(nbIter = pick(list(10L, 30L)), nbBurnInIter = 5L,
                                          nbEMIter = pick(list(20L, 100L)), missing = missing,
                                          nbTry = pick(list(1L, 3L))))
  numeric <- which(kinds != "level")
  if (length(kinds) > 1L && runif(1) < 0.4) {
    for (j in seq_along(kinds)) {
      holes <- sample.int(n, pick(list(1L, 2L)))
      if (sum(!is.na(replace(args$data[[j]], holes, NA))) > 3L) args$data[[j]][holes] <- NA
    }
  }
  if (missing == "marginal" && length(numeric) > 0L && runif(1) < 0.5) {
    lower <- upper <- matrix(NA_real_, n, length(kinds), dimnames = list(NULL, names(data)))
    j <- numeric[sample.int(length(numeric), 1L)]
    rows <- sample(which(!is.na(args$data[[j]])), min(3L, n %/% 5L))
    v <- args$data[[j]][rows]
    spread <- stats::sd(data[[j]], na.rm = TRUE)
    for (r in seq_along(rows)) {
      if (kinds[j] == "count") {
        bounds <- pick(list(c(v[r], v[r]), c(max(v[r] - 2, 0), v[r] + 1), c(v[r], Inf)))
      } else {
        w <- spread * pick(list(0.5, 1e-4, 1e-9, 1e-14))
        bounds <- pick(list(c(v[r] - w / 2, v[r] + w / 2), c(v[r], Inf),
                            c(if (kinds[j] == "gamma") 0 else -Inf, v[r])))
        if (bounds[2L] <= bounds[1L]) bounds <- c(v[r], v[r] * (1 + 1e-6) + 1e-300)
      }
      lower[rows[r], j] <- bounds[1L]
      upper[rows[r], j] <- bounds[2L]
    }
    args$data[[j]][rows] <- NA
    args$lower <- lower
    args$upper <- upper
  }
  case <- list(fun = "korvane", args = args, oracle = TRUE,
               pair = pick(list(NULL, NULL, "keepAll", "threads", "nbRun", "singleK", "scale")))
  if (runif(1) < 0.3) case$then <- oddFollowUp(args$data)
  case
}

# One case: a good data frame and good arguments with, most of the time,
# one part made odd: the data, one argument or the strategy, so that the
# odd part is what the case is about.
makeCase <- function() {
  if (runif(1) < 0.35) return(oracleCase())
  odd <- sample(c("none", "data", "argument", "strategy"), 1L, prob = c(0.25, 0.4, 0.25, 0.1))
  data <- if (odd == "data") oddData() else {
    n <- pick(list(12L, 30L, 60L, 100L))
    d <- pick(list(1L, 2L, 3L))
    as.data.frame(lapply(seq_len(d), function(j) column(pick(c(goodKinds, scaleKinds)), n)),
                  col.names = paste0("c", seq_len(d)))
  }
  args <- list(data = data, nbCluster = pick(list(1L, 2L, 1:3, 2:3)), strategy = strategyPool())
  if (odd != "strategy") {
    args$strategy <- korvaneStrategy(nbIter = pick(list(0L, 2L, 10L)), nbBurnInIter = pick(list(0L, 5L)),
                                     nbTrialInInit = pick(list(1L, 3L)), seed = pick(list(NULL, 1L, 7L)),
                                     nbEMIter = pick(list(0L, 20L)),
                                     missing = pick(c("marginal", "marginal", "error", "sample")))
  }
  if (odd == "argument") {
    name <- pick(c("nbCluster", "nbCluster", "models", "criterion", "nbRun", "cores", "verbose", "keep",
                   "lower", "upper"))
    args[name] <- list(if (name %in% c("lower", "upper")) oddBounds(data) else pick(argPools[[name]]))
  } else if (runif(1) < 0.3) {
    # Good values of the other arguments.
    name <- pick(c("models", "criterion", "nbRun", "keep", "censored"))
    if (name == "censored") {
      # (an odd data frame that cannot take the NA stays as it is)
      censored <- tryCatch(censoredCase(args$data), error = function(e) list(data = args$data))
      args[names(censored)] <- censored
      data <- args$data
    } else {
      args[[name]] <- switch(name, models = pick(list("Gamma_ajk_bjk", "Gaussian_s")),
                             criterion = "BIC", nbRun = 2L, keep = "all")
    }
  }
  if (identical(args$cores, 1e6) || identical(args$cores, 2L)) {
    # A few parallel runs only: forks are slow to start.
    if (runif(1) < 0.7) args$cores <- 1L
  }
  case <- list(fun = "korvane", args = args)
  if (runif(1) < 0.75) case$then <- oddFollowUp(data)
  case
}

# Cases named one by one: the faults the user layer was found with.
tableCases <- function() {
  cases <- list()
  add <- function(args, then = NULL) cases[[length(cases) + 1L]] <<-
    list(fun = "korvane", args = args, then = then)
  quick <- korvaneStrategy(nbIter = 10L, nbBurnInIter = 5L, nbEMIter = 20L, seed = 1L)
  iris4 <- iris[, 1:4]
  far <- iris[1:2, 1:4]
  far[1, ] <- 1e155
  for (value in list(1e155, -1e200, 1e200, 1e300)) {
    far[1, ] <- value
    add(list(data = iris4, nbCluster = 3L, strategy = quick),
        list(fun = "predict", args = list(newdata = far)))
  }
  add(list(data = structure(list(a = c(1, 2, 3, 4), b = c(10, 20)), row.names = c(NA, -3L),
                            class = "data.frame"), nbCluster = 1L, strategy = quick))
  add(list(data = structure(list(a = rnorm(60)), row.names = c(NA, -1e9), class = "data.frame"),
           nbCluster = 1L, strategy = quick))
  add(list(data = unname(iris), strategy = quick))
  add(list(data = iris4, criterion = "AIC", strategy = quick))
  add(list(data = iris4, nbCluster = 2L, strategy = quick),
      list(fun = "plot", args = list(what = "x")))
  for (a in c(1e154, 1e-300, 1e300)) add(list(data = iris4 * a, nbCluster = 2:3, strategy = quick))
  add(list(data = iris4 + 1e12, nbCluster = 2:3, strategy = quick))
  add(list(data = iris4[1:20, ], nbCluster = 1L, strategy = quick, cores = 1e6))
  # Fits with failed runs: many clusters on few distinct values.
  for (follow in list(list(fun = "summary", args = list()), list(fun = "coef", args = list()),
                      list(fun = "predict", args = list(nbCluster = 6L)),
                      list(fun = "plot", args = list(what = "criteria")))) {
    add(list(data = data.frame(a = rep(c(0, 10, 20), 4)), nbCluster = 1:6, strategy = quick),
        follow)
  }
  cases
}

makeCases <- function(nbRandom) {
  set.seed(20)
  cases <- c(tableCases(), lapply(seq_len(nbRandom), function(i) makeCase()))
  modes <- c("warn0", "warn2", "tryWarning")
  for (i in seq_along(cases)) {
    cases[[i]]$id <- i
    cases[[i]]$mode <- modes[(i %% 3L) + 1L]
  }
  cases
}

fuzzMain()
