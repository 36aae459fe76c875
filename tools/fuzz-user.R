# Fuzzing of RKorvane's user layer: korvane() on malformed or odd data
# frames, matrices and arguments (edited strategy objects among them), then
# predict(), plot(), summary(), coef() and logLik() on the fit, fits with
# failed runs included, each batch in a child R process (the runner of
# tools/fuzz.R). Every case ends in one outcome:
#   ok       a normal return                                      (fine)
#   warning  a return with a warning, or a warning caught by tryCatch (fine)
#   clear    an R error whose message names what it is about      (fine)
#   unclear  an R error with an empty message, or one that names nothing
#            (no quoted argument, column or value)                (fault)
#   silent   wrong but silent: NaN or NA in what is returned without a
#            warning, a fit that says "ok" with degenerate parameters,
#            or the input or the fit changed in place              (fault)
#   crash    the child process died during the case              (fault)
#   hang     the case ran longer than --timeout seconds          (fault)
#
#   Rscript tools/fuzz-user.R [--lib DIR] [--out DIR] [--jobs N] [--timeout S]
#                             [--sample N] [--counts FILE] [--random N]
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
isClear <- function(message) {
  nzchar(trimws(message)) && !any(vapply(unclearPatterns, grepl, logical(1), message)) &&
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
    fit <- withHandling(do.call(korvane, case$args, quote = TRUE))
    problem <- if (is.null(fit)) "" else fitProblems(fit)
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
      else if (length(warnings) > 0L) list("warning", warnings[1L])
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
  n <- NROW(data)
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
  if (!is.data.frame(data) || ncol(data) == 0L || !is.numeric(data[[1L]]) || nrow(data) < 4L) {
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

# One case: a good data frame and good arguments with, most of the time,
# one part made odd: the data, one argument or the strategy, so that the
# odd part is what the case is about.
makeCase <- function() {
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
