# Fuzzing of RKorvane's R entry: malformed and odd calls to every exported
# function, to the show() methods and to the bare routines, each batch in a
# child R process so that a crash or a hang is caught instead of ending the
# run. Every case ends in one outcome:
#   error    an R error               (fine)
#   ok       a normal return          (fine)
#   warning  a return with a warning, or a warning caught by tryCatch (fine)
#   crash    the child process died during the case             (fault)
#   hang     the case ran longer than --timeout seconds         (fault)
#   bad      status "ok" with a non-finite log-likelihood, NaN posterior
#            probabilities, proportions not summing to 1 or labels outside
#            1..K                                                (fault)
#   evaluated  quoted code passed as an argument was run        (fault)
#   unclear  an R error without a message of its own            (fault)
# A faulty case is written to <out>/failures/<outcome>-<case>.R (the call,
# deparsed) and .rds (the case, replayable with --replay).
#
#   Rscript tools/fuzz.R [--lib DIR] [--out DIR] [--jobs N] [--timeout S]
#                        [--sample N] [--counts FILE] [--memory GB]
#                        [--valgrind "valgrind <options>"]
#   Rscript tools/fuzz.R --replay FILE.rds [--lib DIR]
#
# --sample N runs a fixed subset of N cases spread over the whole list (the
# list is generated from a fixed seed, so it is the same subset every time);
# --counts FILE writes "<cases without fault> <faulty cases>" for make test.
# Options of the cases: warn = 0 with warnings counted, warn = 2 (a warning
# becomes an error and jumps out of the routine), or tryCatch(warning = ),
# so that both ways out of a warning are run through every path.

args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default = NULL) {
  at <- match(paste0("--", name), args)
  if (is.na(at)) default else args[at + 1L]
}
lib <- option("lib", "build/library")
.libPaths(c(lib, .libPaths()))
suppressPackageStartupMessages(library(RKorvane))

# ---------------------------------------------------------------------------
# Running one case (in the child)
# ---------------------------------------------------------------------------

# Text of one line for the results file.
oneLine <- function(x) substr(gsub("[\t\r\n]+", " ", paste(x, collapse = " ")), 1L, 300L)

# The results of a normal return that says "ok", checked for the values a
# success must have.
badResult <- function(results, K) {
  if (!isS4(results) || !methods::.hasSlot(results, "status")) return(NULL)
  if (!identical(results@status, "ok")) return(NULL)
  problems <- character(0)
  if (!isTRUE(is.finite(results@lnlikelihood))) problems <- c(problems, "lnlikelihood not finite")
  if (!all(is.finite(results@proba))) problems <- c(problems, "proba not finite")
  if (length(results@proportions) > 0L &&
      !isTRUE(abs(sum(results@proportions) - 1) < 1e-8)) {
    problems <- c(problems, "proportions do not sum to 1")
  }
  if (!all(results@partition %in% seq_len(results@nbCluster))) {
    problems <- c(problems, "labels outside 1..K")
  }
  if (length(problems) == 0L) NULL else paste(problems, collapse = ", ")
}

# The results object a case wrote, if any: the routines write into the model
# object they are given (in place), the R functions return it.
writtenResults <- function(case, value) {
  model <- if (case$fun %in% c("korvaneCluster", "korvaneClusterCall")) value
           else if (case$fun == ".Call" && identical(case$args[[1L]], "RKorvane_korvaneCluster"))
             case$args[[3L]]
           else NULL
  if (isS4(model) && methods::.hasSlot(model, "results")) model@results else NULL
}

runCase <- function(case) {
  if (exists("fuzzEvaluated", envir = globalenv())) rm("fuzzEvaluated", envir = globalenv())
  warnings <- character(0)
  old <- options(warn = if (case$mode == "warn2") 2L else 0L)
  on.exit(options(old))
  call <- function() do.call(case$fun, case$args, quote = TRUE)
  if (!is.null(nullConnection)) sink(nullConnection)
  outcome <- tryCatch({
    value <- switch(case$mode,
      warn0 = withCallingHandlers(call(), warning = function(w) {
        warnings <<- c(warnings, conditionMessage(w))
        invokeRestart("muffleWarning")
      }),
      warn2 = call(),
      tryWarning = tryCatch(call(), warning = function(w) {
        warnings <<- c(warnings, conditionMessage(w))
        NULL
      }))
    bad <- badResult(writtenResults(case, value), NULL)
    if (!is.null(bad)) list("bad", bad)
    else if (length(warnings) > 0L) list("warning", warnings[1L])
    else list("ok", "")
  }, error = function(e) {
    message <- conditionMessage(e)
    if (!nzchar(trimws(message)) || grepl("unknown reason", message)) list("unclear", message)
    else list("error", message)
  })
  if (!is.null(nullConnection)) sink()
  if (exists("fuzzEvaluated", envir = globalenv())) outcome <- list("evaluated", outcome[[2L]])
  outcome
}

runChild <- function(casesFile, idsFile, resultsFile, progressFile) {
  cases <- readRDS(casesFile)
  ids <- as.integer(readLines(idsFile))
  nullConnection <<- file(nullfile(), "w")
  for (id in ids) {
    cat(id, "\n", file = progressFile, append = TRUE)
    outcome <- runCase(cases[[id]])
    cat(id, "\t", outcome[[1L]], "\t", oneLine(outcome[[2L]]), "\n", sep = "",
        file = resultsFile, append = TRUE)
  }
}

# ---------------------------------------------------------------------------
# The cases (generated in the parent from a fixed seed)
# ---------------------------------------------------------------------------

evaluatedCall <- quote(assign("fuzzEvaluated", TRUE, envir = globalenv()))
latin1Id <- iconv("caf\u00e9", "UTF-8", "latin1")
bytesId <- "caf\xe9"
Encoding(bytesId) <- "bytes"

pick <- function(pool) pool[[sample.int(length(pool), 1L)]]

# Column values of n samples, of one kind.
values <- function(kind, n) {
  switch(kind,
    normal = rnorm(n),
    positive = rgamma(n, 2),
    integer = sample.int(10L, n, replace = TRUE),
    constant = rep(2.5, n),
    duplicated = rep(c(1.5, 7, 7), length.out = n),
    tiny = rgamma(n, 2) * 1e-300,
    huge = rgamma(n, 2) * 1e300,
    subnormal = rgamma(n, 2) * 1e-310,
    doubleMax = rep(c(.Machine$double.xmax, 1), length.out = n),
    outlier = c(rgamma(max(n - 1L, 0L), 2), 1e300)[seq_len(n)],
    withNA = replace(rnorm(n), 1L, NA),
    withNaN = replace(rnorm(n), n, NaN),
    withInf = replace(rgamma(n, 2), 1L, Inf),
    withNegInf = replace(rnorm(n), n, -Inf),
    integerNA = replace(sample.int(10L, n, replace = TRUE), 1L, NA),
    negative = -rgamma(n, 2),
    zero = rep(0, n),
    character = sample(letters, n, replace = TRUE),
    characterNA = replace(sample(letters, n, replace = TRUE), 1L, NA),
    logical = rep(c(TRUE, FALSE, NA), length.out = n),
    complex = complex(real = rnorm(n), imaginary = 1),
    complexReal = complex(real = rnorm(n)),
    raw = as.raw(seq_len(n) %% 256L),
    list = as.list(rnorm(n)),
    null = NULL,
    factor = factor(sample(c("a", "b"), n, replace = TRUE)),
    matrix = matrix(rnorm(2L * n), n, 2L),
    date = as.Date("2020-01-01") + seq_len(n),
    empty = numeric(0),
    dataFrame = data.frame(a = rnorm(n)),
    quoted = evaluatedCall,
    environment = new.env(),
    closure = function() 1,
    symbol = as.name("x"),
    stop("unknown kind ", kind))
}
goodKinds <- c("normal", "positive", "integer", "duplicated", "outlier")
oddKinds <- c("constant", "tiny", "huge", "subnormal", "doubleMax", "withNA", "withNaN",
              "withInf", "withNegInf", "integerNA", "negative", "zero", "character",
              "characterNA", "logical", "complex", "complexReal", "raw", "list", "null",
              "factor", "matrix", "date", "empty", "dataFrame", "quoted", "environment",
              "closure", "symbol")

# Rows for the cell lists, in and out of 1..n.
oddRows <- function(n) list(1L, n, 0L, -1L, n + 1L, NA_integer_, NA_real_, NaN, Inf, -Inf,
                            1e10, -1e10, 2.5, TRUE, FALSE, "1", 1:2, integer(0), NULL,
                            list(1L), 1 + 0i, 1 + 1i, as.raw(1), evaluatedCall,
                            .Machine$integer.max, -.Machine$integer.max)
oddVals <- list(1.5, c(0, 1), c(1, 0), numeric(0), NA, NaN, c(-Inf, Inf), "a", NULL,
                list(1, 2), 1:3, TRUE, 1e300, complex(real = 1, imaginary = 1), evaluatedCall)

cellList <- function(kind, n) {
  switch(kind,
    missing = pick(list(list(), list(pick(oddRows(n))), lapply(1:3, function(i) pick(oddRows(n))),
                        c(1L, 2L), NULL, "1", evaluatedCall, as.pairlist(list(1L)),
                        new.env(), as.list(seq_len(n)), list(NULL))),
    known = pick(list(list(),
                      list(list(pos = pick(oddRows(n)), listvals = pick(oddVals))),
                      list(list(pick(oddRows(n)), pick(oddVals))),
                      list(list(pos = 1L)), list(list(listvals = c(0, 1))),
                      list(list(pos = 1L, listvals = c(0, 1), extra = 3)),
                      list(c(pos = 1, listvals = 2)), list(1), list(NULL), list(list()),
                      list(evaluatedCall), evaluatedCall, NULL, "x",
                      list(as.pairlist(list(pos = 1L, listvals = c(0, 1)))),
                      list(list(pos = 1L, listvals = c(0, 1)), list(pos = n + 1L, listvals = 1)))))
}

# A variable with a valid start, then with some of its parts made odd (slots
# set past the validity checks).
oddVariable <- function(n, id = "x", model = pick(c("Gaussian_sjk", "Gamma_ajk_bjk")),
                        mutate = runif(1) < 0.6) {
  kind <- if (model == "Gamma_ajk_bjk") "positive" else pick(goodKinds)
  v <- korvaneVariable(values(kind, n), id = id, model = model, listMissing = list())
  if (!mutate) return(v)
  aug <- v@augData
  for (part in sample(c("type", "model", "id", "data", "augData", "listMissing",
                        "listFiniteValues", "listIntervals"), sample.int(2L, 1L))) suppressWarnings(tryCatch({
    # (an augData already made odd may take no entry: it then stays as it is)
    if (part == "type") {
      methods::slot(v, "type", check = FALSE) <-
        pick(list("double", "integer", "character", "numeric", "logical", NA_character_, "",
                  c("double", "double"), character(0), 1, NULL, evaluatedCall))
    } else if (part == "model") {
      methods::slot(v, "model", check = FALSE) <-
        pick(list("Gaussian_sjk", "Gamma_ajk_bjk", "gaussian_SJK", "Gaussian_s", "Gamma_ajk_bj",
                  "Poisson", "", NA_character_, strrep("G", 1e4), c("Gaussian_sjk", "x"),
                  character(0), 2L, evaluatedCall))
    } else if (part == "id") {
      methods::slot(v, "id", check = FALSE) <-
        pick(list("x", "y", "", "caf\u00e9", latin1Id, bytesId, NA_character_,
                  strrep("i", 1e5), "\u4e2d\u6587", "a\tb\nc", "%s%d%n", c("x", "y"),
                  character(0), 1, NULL, evaluatedCall))
    } else if (part == "data") {
      aug$data <- values(pick(c(goodKinds, oddKinds)), pick(list(n, n, 0L, 1L, n + 1L)))
    } else if (part == "augData") {
      aug <- pick(list(unname(aug), aug[c("data", "listMissing")], aug[-1L],
                       c(aug, list(data = 1)), rev(aug), as.pairlist(aug), NULL, 1, "data",
                       evaluatedCall, list2env(aug), as.data.frame(list(a = 1)),
                       list(data = aug$data), setNames(aug, c("data", NA, "", "listIntervals"))))
    } else if (part == "listMissing") {
      aug$listMissing <- cellList("missing", n)
    } else {
      aug[[part]] <- cellList("known", n)
    }
  }, error = function(e) NULL))
  # The slot takes lists only: anything else (a pairlist, an environment,
  # quoted code) goes in as the attribute behind the slot, NULL removes it.
  if (is.list(aug) && !is.pairlist(aug)) methods::slot(v, "augData", check = FALSE) <- aug
  else attr(v, "augData") <- aug
  v
}

# Lists of variables: mostly lists of 1 to 3 variables of n samples, some with
# odd parts, and objects that are not such lists.
OtherVariable <- setClass("OtherVariable", slots = c(type = "character", model = "character",
                                                     id = "character", augData = "list"))
oddList <- function(n = pick(list(1L, 2L, 3L, 5L, 10L, 20L))) {
  r <- runif(1)
  if (r < 0.75) {
    nbVar <- sample.int(3L, 1L)
    ids <- sample(c("x", "y"), nbVar, replace = TRUE)
    lapply(seq_len(nbVar), function(j) oddVariable(n, ids[j]))
  } else if (r < 0.85) {
    vars <- list(oddVariable(n, mutate = FALSE))
    pick(list(c(vars, list(1)), c(vars, list(NULL)), c(vars, list(korvaneModel())),
              c(vars, list(korvaneStrategy())), c(vars, list(vars)),
              c(vars, list(oddVariable(n + 1L, mutate = FALSE))),
              c(vars, OtherVariable(type = "double", model = "Gaussian_sjk", id = "x",
                                    augData = vars[[1]]@augData)),
              as.pairlist(vars), setNames(vars, "a"), rep(vars, 200)))
  } else {
    pick(list(NULL, list(), 1, "x", TRUE, evaluatedCall, as.name("x"), new.env(),
              function() 1, korvaneModel(), korvaneVariable(1, id = "x"),
              data.frame(a = 1:3), matrix(1:4, 2), 1:3, expression(1), NA))
  }
}

countPool <- list(0L, 1L, 2L, 5L, 20L, -1L, -1e10, NA_integer_, NA_real_, NaN, Inf, -Inf,
                  1e10, 2.5, "5", TRUE, integer(0), c(1L, 2L), 1 + 0i, 2 + 3i, as.raw(3),
                  list(5L), NULL, evaluatedCall)
seedPool <- list(NA_integer_, 0L, 1L, -1L, .Machine$integer.max, -.Machine$integer.max,
                 NA_real_, 1e10, 2.5, "1", integer(0), c(1L, 2L), NULL, TRUE)
initPool <- list("randomClassInit", "randomInit", "randomFuzzyInit", "RandomInit", "",
                 NA_character_, c("randomInit", "randomInit"), character(0), 1, NULL,
                 bytesId, evaluatedCall)

# A strategy with small counts (quick runs), some of its slots made odd.
oddStrategy <- function() {
  s <- korvaneStrategy(initMethod = pick(c("randomClassInit", "randomInit", "randomFuzzyInit")),
                       nbIter = pick(list(0L, 1L, 5L, 30L)),
                       nbBurnInIter = pick(list(0L, 1L, 10L)),
                       nbTrialInInit = pick(list(1L, 1L, 3L)),
                       seed = pick(list(NULL, 1L, 42L)),
                       nbEMIter = pick(list(0L, 0L, 5L, 100L)))
  # (korvaneStrategy() refuses a strategy without a start; the routine is
  # given one all the same)
  if (runif(1) < 1 / 3) s@nbTrialInInit <- 0L
  if (runif(1) < 0.5) {
    for (slot in sample(c("initMethod", "nbIter", "nbBurnInIter", "nbTrialInInit", "seed",
                          "nbEMIter"), sample.int(2L, 1L))) {
      value <- switch(slot, initMethod = pick(initPool), seed = pick(seedPool), pick(countPool))
      if (is.null(value)) attr(s, slot) <- NULL
      else methods::slot(s, slot, check = FALSE) <- value
    }
  }
  s
}

# A model object holding `strategy` and `results` as they are, unchecked.
modelOf <- function(strategy = korvaneStrategy(), results = korvaneResults()) {
  m <- korvaneModel()
  methods::slot(m, "strategy", check = FALSE) <- strategy
  methods::slot(m, "results", check = FALSE) <- results
  m
}

OtherModel <- setClass("OtherModel", slots = c(strategy = "ANY", results = "ANY"))
OnlyStrategy <- setClass("OnlyStrategy", slots = c(strategy = "KorvaneStrategy"))
SmallResults <- setClass("SmallResults", slots = c(nbCluster = "integer"))
FunctionResults <- setClass("FunctionResults", contains = "function")
EnvResults <- setClass("EnvResults", contains = "environment")

oddModel <- function() {
  r <- runif(1)
  if (r < 0.8) return(modelOf(oddStrategy()))
  pick(list(NULL, list(strategy = korvaneStrategy(), results = korvaneResults()), 1, "model",
            evaluatedCall, korvaneStrategy(), korvaneResults(),
            OnlyStrategy(strategy = korvaneStrategy()),
            OtherModel(strategy = korvaneStrategy(), results = 1),
            OtherModel(strategy = 1, results = korvaneResults()),
            OtherModel(strategy = korvaneStrategy(), results = SmallResults(nbCluster = 1L)),
            OtherModel(strategy = korvaneStrategy(), results = FunctionResults(function() 1)),
            OtherModel(strategy = korvaneStrategy(), results = EnvResults(new.env())),
            OtherModel(strategy = korvaneModel(), results = korvaneResults()),
            OtherModel(strategy = NULL, results = NULL)))
}

clusterPool <- list(1L, 2L, 2L, 3L, 4L, 0L, -1L, NA_integer_, NA_real_, NaN, Inf, -Inf, 1e10,
                    2^31, .Machine$integer.max, 1e7, 2.5, "2", TRUE, NULL, integer(0),
                    c(2L, 3L), 1 + 0i, 2 + 1i, as.raw(2), list(2L), factor(2), evaluatedCall)

# Results objects for show() and validObject(), odd slots set by hand.
oddResults <- function() {
  r <- korvaneResults()
  values <- list(nbCluster = list(0L, 2L, NA_integer_, -1L, 1e9L, integer(0), c(1L, 2L)),
                 lnlikelihood = list(NA_real_, Inf, numeric(0), c(1, 2), -1e300),
                 proportions = list(numeric(0), c(0.5, 0.5), NA_real_, rep(0.1, 1e5)),
                 partition = list(numeric(0), c(1, 2, 2), c(NA, 1), c(-1, 1e10), 1:1e5 * 1),
                 proba = list(matrix(0, 0, 0), matrix(0.5, 3, 2), matrix(NA_real_, 1, 1)),
                 status = list(character(0), "ok", NA_character_, c("a", "b"), "failed"))
  for (slot in sample(names(values), sample.int(3L, 1L))) {
    methods::slot(r, slot, check = FALSE) <- pick(values[[slot]])
  }
  r
}

# Half the time a number of clusters a run can take, so that runs happen.
pickK <- function() if (runif(1) < 0.5) pick(list(1L, 2L, 3L)) else pick(clusterPool)

argsOrMissing <- function(args) args[runif(length(args)) < 0.8]

# One random case of `family`.
makeCase <- function(family) {
  switch(family,
    routine = list(fun = ".Call",
                   args = list("RKorvane_korvaneCluster", oddList(), oddModel(),
                               pickK(), PACKAGE = "RKorvane")),
    readData = list(fun = ".Call",
                    args = list("RKorvane_readDataInternal", oddList(),
                                pick(list(NULL, NULL, "x", "y", c("x", "y"), NA_character_, 1,
                                          character(0), c("x", "x"), evaluatedCall)),
                                PACKAGE = "RKorvane")),
    cluster = list(fun = "korvaneCluster",
                   args = argsOrMissing(list(variables = oddList(), nbCluster = pickK(),
                                             strategy = pick(list(oddStrategy(), oddStrategy(),
                                                                  korvaneModel(), NULL, 1))))),
    clusterCall = list(fun = "korvaneClusterCall",
                       args = list(oddList(), oddModel(), pickK())),
    variable = list(fun = "korvaneVariable",
                    args = argsOrMissing(list(
                      data = values(pick(c(goodKinds, oddKinds)), pick(list(0L, 1L, 2L, 10L))),
                      id = pick(list("x", "", NA_character_, latin1Id, bytesId, c("a", "b"),
                                     character(0), 1, NULL, evaluatedCall)),
                      model = pick(list("Gaussian_sjk", "Gamma_ajk_bjk", "gamma_ajk_bjk",
                                        "Poisson", NA_character_, character(0), 1, NULL)),
                      type = pick(list(NULL, "double", "integer", "character", "numeric",
                                       NA_character_, c("double", "integer"), 1)),
                      listMissing = cellList("missing", 10L),
                      listFiniteValues = cellList("known", 10L),
                      listIntervals = cellList("known", 10L)))),
    strategy = list(fun = "korvaneStrategy",
                    args = argsOrMissing(list(initMethod = pick(initPool),
                                              nbIter = pick(countPool),
                                              nbBurnInIter = pick(countPool),
                                              nbTrialInInit = pick(countPool),
                                              seed = pick(seedPool),
                                              nbEMIter = pick(countPool)))),
    model = list(fun = "korvaneModel",
                 args = argsOrMissing(list(strategy = pick(list(oddStrategy(), korvaneResults(),
                                                                NULL, 1, evaluatedCall)),
                                           results = pick(list(oddResults(), korvaneResults(),
                                                               korvaneStrategy(), NULL, "r"))))),
    results = list(fun = "korvaneResults",
                   args = pick(list(list(), list(1), list(nbCluster = 2L), list(evaluatedCall)))),
    show = list(fun = pick(c("show", "validObject", "print")),
                args = list(pick(list(oddResults(), oddResults(), oddStrategy(),
                                      oddVariable(pick(list(0L, 1L, 5L))),
                                      modelOf(oddStrategy(), oddResults()))))),
    stop("unknown family ", family))
}

# Cases named one by one: each path the issue lists, the degenerate data of
# both models, and the extreme counts paired with data that end a run soon.
tableCases <- function() {
  cases <- list()
  add <- function(fun, ...) cases[[length(cases) + 1L]] <<- list(fun = fun, args = list(...))
  routine <- function(rList, model = korvaneModel(strategy = korvaneStrategy(seed = 1L)), K = 2L)
    add(".Call", "RKorvane_korvaneCluster", rList, model, K, PACKAGE = "RKorvane")
  v <- function(x, id = "x", model = "Gaussian_sjk")
    korvaneVariable(x, id = id, model = model, listMissing = list())
  aug <- function(...) {
    a <- list(data = c(1, 2, 3), listMissing = list(), listFiniteValues = list(),
              listIntervals = list())
    a[names(list(...))] <- list(...)
    a
  }
  withAug <- function(a) {
    x <- v(c(1, 2, 3))
    methods::slot(x, "augData", check = FALSE) <- a
    x
  }
  strategyWith <- function(slot, value) {
    s <- korvaneStrategy(seed = 1L, nbIter = 5L, nbBurnInIter = 5L)
    methods::slot(s, slot, check = FALSE) <- value
    modelOf(s)
  }
  # Quoted code wherever a list is expected.
  routine(evaluatedCall)
  routine(list(withAug(evaluatedCall)))
  routine(list(withAug(aug(listMissing = evaluatedCall))))
  routine(list(withAug(aug(listFiniteValues = list(evaluatedCall)))))
  routine(list(withAug(aug(listIntervals = evaluatedCall))))
  routine(list(v(1:3 * 1)), evaluatedCall)
  # Ids in every encoding.
  routine(list(v(c(1, 2, 3), "caf\u00e9"), v(c(2, 3, 4), latin1Id)))
  routine(list(v(c(1, 2, 3), bytesId)))
  routine(list(v(c(1, 2, 3), strrep("\u00e9", 1e4))))
  # Huge compact data, and 1e5 values of every kind.
  routine(list(withAug(aug(data = seq_len(2^31)))))
  for (kind in c("normal", "withNA", "character", "complex"))
    routine(list(withAug(aug(data = values(kind, 1e5)))))
  # Rows out of range in each cell list.
  for (row in list(0L, -1L, 4L, NA_integer_, 1e10, NaN, Inf, .Machine$integer.max)) {
    routine(list(withAug(aug(listMissing = list(row)))))
    routine(list(withAug(aug(listFiniteValues = list(list(pos = row, listvals = 1))))))
    routine(list(withAug(aug(listIntervals = list(list(pos = row, listvals = c(0, 1)))))))
  }
  # Extreme counts, each with data whose run ends at once (K = 4 over two
  # distinct values) or is refused before any run.
  twoValues <- list(v(rep(c(0, 10), 5)))
  for (slot in c("nbIter", "nbBurnInIter", "nbTrialInInit", "nbEMIter", "seed")) {
    for (value in list(.Machine$integer.max, 1e10, -1L, NA_integer_, NaN, Inf, 2 + 1i,
                       integer(0), "1")) {
      routine(twoValues, strategyWith(slot, value), 4L)
      routine(twoValues, strategyWith(slot, value), 11L)
    }
  }
  for (K in list(.Machine$integer.max, 1e8, 1e7, 2^31, -2^31, 1e300, NA, NaN, -Inf))
    routine(twoValues, K = K)
  # Degenerate data, both models: n = 1, K = n, constant columns, duplicated
  # rows, values near the limits of double, one huge outlier, d = 500.
  set.seed(500)
  for (model in c("Gaussian_sjk", "Gamma_ajk_bjk")) {
    cols <- function(x) lapply(seq_len(ncol(x)), function(j) v(x[, j], "x", model))
    base <- matrix(rgamma(60, 3), 30, 2)
    routine(cols(matrix(2, 1, 1)), K = 1L)
    routine(cols(matrix(c(2, 3), 1, 2)), K = 1L)
    routine(cols(matrix(2, 1, 1)), K = 2L)
    routine(cols(base[1:5, ]), K = 5L)
    routine(cols(base), K = 30L)
    routine(cols(cbind(base[, 1], 5)), K = 2L)
    routine(cols(matrix(5, 30, 2)), K = 2L)
    routine(cols(base[rep(1:3, 10), ]), K = 2L)
    routine(cols(base[rep(1:3, 10), ]), K = 3L)
    routine(cols(base[rep(1:3, 10), ]), K = 4L)
    for (scale in c(1e-300, 1e300, 1e-310, 1e308))
      routine(cols(base * scale), K = 2L)
    routine(cols(cbind(c(rep(1e-300, 15), rep(1e300, 15)), base[, 2])), K = 2L)
    routine(cols(rbind(base[-1, ], c(1e300, 1))), K = 2L)
    routine(cols(rbind(base[-1, ], c(1e15, 1))), K = 2L)
    routine(cols(matrix(rgamma(40 * 500, 3), 40, 500)), K = 3L)
    routine(cols(matrix(rgamma(1e4, 3), 1e4, 1)), K = 50L)
  }
  cases
}

# The whole list: the table, then random cases of every family, each case
# in the three ways a warning may be handled.
makeCases <- function(nbRandom) {
  set.seed(15)
  families <- c(routine = 6, readData = 1, cluster = 2, clusterCall = 1, variable = 1.5,
                strategy = 1, model = 0.5, results = 0.2, show = 0.8)
  random <- lapply(sample(names(families), nbRandom, replace = TRUE, prob = families), makeCase)
  cases <- c(tableCases(), random)
  modes <- c("warn0", "warn2", "tryWarning")
  for (i in seq_along(cases)) {
    cases[[i]]$id <- i
    cases[[i]]$mode <- modes[(i %% 3L) + 1L]
  }
  cases
}

# ---------------------------------------------------------------------------
# The parent: batches in child processes, crashes and hangs caught
# ---------------------------------------------------------------------------

writeFailure <- function(case, outcome, message, out) {
  dir.create(file.path(out, "failures"), showWarnings = FALSE, recursive = TRUE)
  base <- file.path(out, "failures", sprintf("%s-%d", outcome, case$id))
  saveRDS(case, paste0(base, ".rds"))
  text <- c(sprintf("# case %d: %s (options: %s)", case$id, outcome, case$mode),
            if (nzchar(message)) paste("#", message),
            sprintf("# replay: Rscript tools/%s --replay <this file with .rds>", basename(fuzzScript)),
            tryCatch(deparse(as.call(c(as.name(case$fun), case$args)), width.cutoff = 100L,
                             nlines = 200L),
                     error = function(e) paste("# (the call cannot be deparsed:",
                                               conditionMessage(e), ")")))
  writeLines(text, paste0(base, ".R"))
}

readResults <- function(file) {
  if (!file.exists(file)) return(data.frame(id = integer(0), outcome = character(0),
                                            message = character(0)))
  lines <- readLines(file, warn = FALSE)
  parts <- strsplit(lines, "\t", fixed = TRUE)
  data.frame(id = as.integer(vapply(parts, `[`, "", 1L)),
             outcome = vapply(parts, `[`, "", 2L),
             message = vapply(parts, function(p) if (length(p) >= 3L) p[3L] else "", ""),
             stringsAsFactors = FALSE)
}

# What the parent runs and counts; tools/fuzz-user.R sources this file with
# its own cases, its own runCase() and these set to its own.
if (!exists("fuzzScript")) fuzzScript <- "tools/fuzz.R"
if (!exists("fuzzNbRandom")) fuzzNbRandom <- 11000L
if (!exists("fuzzOutcomes")) {
  fuzzOutcomes <- c("error", "ok", "warning", "crash", "hang", "bad", "evaluated", "unclear")
}
if (!exists("fuzzFaults")) fuzzFaults <- c("crash", "hang", "bad", "evaluated", "unclear")

runParent <- function() {
  out <- option("out", "build/fuzz")
  jobs <- as.integer(option("jobs", max(1L, parallel::detectCores() - 1L)))
  timeout <- as.numeric(option("timeout", "60"))
  sampleSize <- option("sample")
  countsFile <- option("counts")
  batchSize <- as.integer(option("batch", "150"))
  memoryCap <- as.numeric(option("memory", "6"))
  # A valgrind command line (make valgrind): each child R runs under it.
  valgrind <- option("valgrind")
  unlink(out, recursive = TRUE)
  dir.create(out, recursive = TRUE)
  work <- file.path(out, "work")
  dir.create(work)

  cases <- makeCases(nbRandom = fuzzNbRandom)
  ids <- seq_along(cases)
  if (!is.null(sampleSize)) {
    ids <- unique(round(seq(1, length(cases), length.out = as.integer(sampleSize))))
  }
  casesFile <- file.path(work, "cases.rds")
  saveRDS(cases, casesFile)
  script <- normalizePath(fuzzScript)
  rscript <- file.path(R.home("bin"), "Rscript")

  pending <- split(ids, ceiling(seq_along(ids) / batchSize))
  running <- list()
  results <- list()
  faults <- list()
  nextBatch <- 0L
  start <- function(batchIds) {
    nextBatch <<- nextBatch + 1L
    stem <- file.path(work, sprintf("batch-%04d", nextBatch))
    writeLines(as.character(batchIds), paste0(stem, ".ids"))
    childArgs <- c("--child", casesFile, paste0(stem, ".ids"), paste0(stem, ".results"),
                   paste0(stem, ".progress"), "--lib", lib)
    p <- if (is.null(valgrind)) {
      # Each child's address space is capped (--memory, in GB): a case whose
      # data claim 2^31 rows then meets a refused allocation, the same on
      # every machine, instead of filling a shared machine's memory until
      # the kernel kills a process, maybe this runner.
      processx::process$new("sh", c("-c", sprintf('ulimit -v %.0f; exec "$0" "$@"', memoryCap * 2^20),
                                    rscript, script, childArgs),
                            stdout = paste0(stem, ".out"), stderr = "2>&1")
    } else {
      processx::process$new(file.path(R.home("bin"), "R"),
                            c("-d", valgrind, "--no-save", "--no-restore", "--slave",
                              "-f", script, "--args", childArgs),
                            stdout = paste0(stem, ".out"), stderr = "2>&1")
    }
    list(process = p, ids = batchIds, stem = stem, current = NA_integer_, since = Sys.time())
  }
  # The batch's cases without a result, and the one that was running.
  finish <- function(run, killedFor = NULL) {
    done <- readResults(paste0(run$stem, ".results"))
    results[[length(results) + 1L]] <<- done
    started <- suppressWarnings(as.integer(readLines(paste0(run$stem, ".progress"), warn = FALSE)))
    left <- setdiff(run$ids, done$id)
    if (length(left) == 0L) return(integer(0))
    culprit <- if (length(started) > 0L && tail(started, 1L) %in% left) tail(started, 1L)
               else left[1L]
    outcome <- if (is.null(killedFor)) "crash" else killedFor
    detail <- if (is.null(killedFor)) {
      status <- run$process$get_exit_status()
      sprintf("exit status %s: %s", status,
              oneLine(tail(readLines(paste0(run$stem, ".out"), warn = FALSE), 3L)))
    } else sprintf("still running after %g s", timeout)
    results[[length(results) + 1L]] <<- data.frame(id = culprit, outcome = outcome,
                                                   message = detail, stringsAsFactors = FALSE)
    writeFailure(cases[[culprit]], outcome, detail, out)
    setdiff(left, culprit)
  }
  while (length(pending) > 0L || length(running) > 0L) {
    while (length(running) < jobs && length(pending) > 0L) {
      running[[length(running) + 1L]] <- start(pending[[1L]])
      pending <- pending[-1L]
    }
    Sys.sleep(0.2)
    keep <- list()
    for (run in running) {
      if (!run$process$is_alive()) {
        left <- finish(run)
        if (length(left) > 0L) pending <- c(list(left), pending)
        next
      }
      progress <- paste0(run$stem, ".progress")
      current <- if (file.exists(progress)) {
        suppressWarnings(as.integer(tail(readLines(progress, warn = FALSE), 1L)))
      } else NA_integer_
      if (!identical(current, run$current)) {
        run$current <- current
        run$since <- Sys.time()
      } else if (difftime(Sys.time(), run$since, units = "secs") > timeout) {
        run$process$kill()
        left <- finish(run, killedFor = "hang")
        if (length(left) > 0L) pending <- c(list(left), pending)
        next
      }
      keep[[length(keep) + 1L]] <- run
    }
    running <- keep
  }

  all <- do.call(rbind, results)
  all <- all[order(all$id), ]
  for (i in which(all$outcome %in% setdiff(fuzzFaults, c("crash", "hang")))) {
    writeFailure(cases[[all$id[i]]], all$outcome[i], all$message[i], out)
  }
  write.table(all, file.path(out, "outcomes.tsv"), sep = "\t", quote = FALSE,
              row.names = FALSE)
  counts <- table(factor(all$outcome, levels = fuzzOutcomes))
  calls <- length(all$id)
  # The most frequent error messages, numbers blanked, for a look at their
  # wording.
  errors <- all$message[all$outcome %in% c("error", "clear", "unclear")]
  shapes <- sort(table(gsub("[0-9]+(\\.[0-9]+)?(e[+-]?[0-9]+)?", "#", errors)),
                 decreasing = TRUE)
  writeLines(sprintf("%6d  %s", as.integer(shapes), names(shapes)),
             file.path(out, "error-messages.txt"))
  cat(sprintf("fuzz: %d cases (%s), %d distinct error messages (see %s)\n", calls,
              if (is.null(sampleSize)) "all" else "fixed sample",
              length(shapes), file.path(out, "error-messages.txt")))
  cat(paste(sprintf("%s %d", names(counts), as.integer(counts)), collapse = ", "), "\n")
  nbFault <- sum(counts[fuzzFaults])
  if (nbFault > 0L) cat("faulty cases written to", file.path(out, "failures"), "\n")
  if (!is.null(countsFile)) writeLines(paste(calls - nbFault, nbFault), countsFile)
  quit(status = if (nbFault > 0L || calls != length(ids)) 1L else 0L)
}

fuzzMain <- function() {
  if (!is.na(match("--child", args))) {
    at <- match("--child", args)
    runChild(args[at + 1L], args[at + 2L], args[at + 3L], args[at + 4L])
  } else if (!is.null(option("replay"))) {
    case <- readRDS(option("replay"))
    nullConnection <<- NULL
    print(runCase(case))
  } else {
    runParent()
  }
}

# A script that sources this file for its runner sets fuzzSourcedOnly and
# calls fuzzMain() itself.
if (!exists("fuzzSourcedOnly")) fuzzMain()
