# Failing calls must leave nothing behind: an R condition that jumps over
# the routine's C++ frames (a warning turned into an error by
# options(warn = 2), a user's tryCatch(warning = )) would skip their
# destructors, leaking the data's copies, and keep the list of variables
# protected from R's garbage collector for the rest of the session.

# R's memory in use after a full collection (MB) and the process's resident
# memory (MB; NA where /proc is not there).
memoryInUse <- function() {
  cells <- gc(full = TRUE)
  statm <- "/proc/self/statm"
  resident <- if (file.exists(statm)) {
    as.numeric(strsplit(readLines(statm), " ")[[1]][2]) * 4096 / 2^20
  } else NA_real_
  c(r = sum(cells[, 2]), resident = resident)
}

test_that("failing calls under options(warn = 2) leave R's memory flat", {
  old <- options(warn = 2)
  on.exit(options(old))
  n <- 1e5
  # Each call gets fresh values, so a list left protected would keep them all.
  calls <- list(
    # The clustering fails (no try of the initialisation): its warning is an
    # error here.
    failedRun = function() {
      vars <- list(korvaneVariable(stats::rnorm(n), id = "x", listMissing = list()))
      callRoutine(vars, modelWith(nbTrialInInit = 0L, nbIter = 2L, nbBurnInIter = 0L,
                                  seed = 1L), 2L)
    },
    # Values R would coerce with a warning.
    hugeNbIter = function() {
      m <- modelWithStrategySlot("nbIter", 1e10)
      callRoutine(list(korvaneVariable(stats::rnorm(n), id = "x")), m, 2L)
    },
    # Refused once the data are copied into the ingredients.
    hugeMissingRow = function() {
      v <- korvaneVariable(stats::rnorm(n), id = "x", listMissing = list(1e10))
      callRoutine(list(v), korvaneModel(), 2L)
    },
    hugeNbCluster = function() callRoutine(list(korvaneVariable(stats::rnorm(n), id = "x")),
                                           korvaneModel(), 1e10)
  )
  for (name in names(calls)) {
    call <- calls[[name]]
    expect_error(quietly(call()), info = name)
    # R's and the C library's allocators grow over the first calls, then stay.
    for (i in 1:10) quietly(try(call(), silent = TRUE))
    # Two batches of 30 calls, each measured: a leak keeps at least the
    # values (0.8 MB) per call, 24 MB in every batch; skipped destructors
    # also keep the C++ copies (several MB a call). The allocator's own
    # growth (new arenas of threads, a busy machine's page reuse) comes once,
    # so the smaller batch's growth is the one that tells a leak.
    batch <- function() {
      before <- memoryInUse()
      for (i in 1:30) quietly(try(call(), silent = TRUE))
      memoryInUse() - before
    }
    first <- batch()
    second <- batch()
    growth <- pmin(first, second)
    expect_lt(growth[["r"]], 8, label = paste(name, "R memory growth (MB)"))
    # Under AddressSanitizer freed blocks wait in its quarantine (up to
    # 256 MB), and valgrind delays the reuse of freed blocks too: the
    # resident size then says nothing about leaks (valgrind reports them).
    underChecker <- nzchar(Sys.getenv("ASAN_OPTIONS")) ||
      grepl("vgpreload", Sys.getenv("LD_PRELOAD"), fixed = TRUE)
    if (!is.na(growth[["resident"]]) && !underChecker) {
      expect_lt(growth[["resident"]], 24, label = paste(name, "resident growth (MB)"))
    }
  }
})

test_that("the routine reads double vectors in place, with the results of a copy", {
  # Whole numbers: as integers the routine must convert (copy) them, as
  # doubles it reads R's vectors themselves. Both must give the same bits,
  # leave the vectors as they were, and hold nothing of them afterwards.
  set.seed(3)
  values <- lapply(1:3, function(j) as.integer(round(c(stats::rnorm(150, 0, 3),
                                                       stats::rnorm(150, 12, 3)))))
  run <- function(columns) {
    vars <- lapply(columns, function(v) korvaneVariable(v, id = "x", listMissing = list()))
    m <- modelWith(seed = 4L)
    utils::capture.output(callRoutine(vars, m, 2L))
    m@results
  }
  doubles <- lapply(values, as.double)
  kept <- lapply(doubles, function(v) v + 0)
  lent <- run(doubles)
  copied <- run(values)
  expect_identical(lent, copied)
  expect_identical(doubles, kept)
  rm(doubles)
  invisible(gc())
  expect_true(all(is.finite(lent@proba)))
  expect_identical(lent@proba, copied@proba)
})
