# R's resident memory over 1,000 successive calls of each kind: complete
# clusterings, clusterings that fail with a warning made an error by
# options(warn = 2), and calls refused with an R error once the data are
# read. Prints the resident size and R's own memory in use (after a full
# garbage collection) every 100 calls, and the growth from call 200 (the C
# library's allocator settles within the first couple of hundred calls) to
# call 1,000.
#
#   Rscript tools/memory.R [library]     (Linux: reads /proc/self/statm)
args <- commandArgs(trailingOnly = TRUE)
if (length(args) > 0L) .libPaths(c(args[1], .libPaths()))
suppressPackageStartupMessages(library(RKorvane))
if (!file.exists("/proc/self/statm")) stop("this script reads /proc/self/statm (Linux)")

residentMB <- function() {
  as.numeric(strsplit(readLines("/proc/self/statm"), " ")[[1]][2]) * 4096 / 2^20
}
rMB <- function() sum(gc(full = TRUE)[, 2])

set.seed(1)
n <- 2000
x <- cbind(c(rnorm(n / 2, -3), rnorm(n / 2, 3)), rnorm(n))
positive <- c(rgamma(n / 2, 2), rgamma(n / 2, 20))
variables <- function() {
  # Fresh values at every call: a list kept protected would keep them all.
  noise <- stats::runif(1, 0, 1e-9)
  list(korvaneVariable(x[, 1] + noise, id = "g"), korvaneVariable(x[, 2], id = "g"),
       korvaneVariable(positive, id = "p", model = "Gamma_ajk_bjk"))
}
strategy <- korvaneStrategy(nbIter = 20L, nbBurnInIter = 10L, nbTrialInInit = 2L, seed = 1L)
failing <- korvaneModel()
methods::slot(failing, "strategy", check = FALSE) <-
  local({
    # (a strategy without a start, which korvaneStrategy() refuses: the
    # routine's failure path)
    s <- korvaneStrategy(nbIter = 20L, nbBurnInIter = 0L, seed = 1L)
    s@nbTrialInInit <- 0L
    s
  })
kinds <- list(
  "complete clustering (n = 2000, 3 variables, K = 2)" = function() {
    korvaneCluster(variables(), 2L, strategy)
  },
  "failed run, its warning an error under warn = 2" = function() {
    # No try of the initialisation: the run warns that it failed.
    .Call("RKorvane_korvaneCluster", variables(), failing, 2L, PACKAGE = "RKorvane")
  },
  "refused after the data are read (listMissing = list(1e10))" = function() {
    vars <- list(korvaneVariable(x[, 1] + stats::runif(1), id = "x", listMissing = list(1e10)))
    .Call("RKorvane_korvaneCluster", vars, korvaneModel(), 2L, PACKAGE = "RKorvane")
  })

sink(nullfile())
rows <- list()
ended <- list()
for (kind in names(kinds)) {
  call <- kinds[[kind]]
  old <- options(warn = 2)
  outcomes <- character(0)
  for (i in 1:1000) {
    outcome <- tryCatch({ call(); "returned" }, error = function(e) "R error")
    outcomes <- union(outcomes, outcome)
    if (i %% 100 == 0) {
      rows[[length(rows) + 1L]] <- data.frame(kind = kind, call = i, resident = residentMB(),
                                              r = rMB())
    }
  }
  options(old)
  ended[[kind]] <- paste(outcomes, collapse = " and ")
}
sink()
table <- do.call(rbind, rows)
for (kind in names(kinds)) {
  t <- table[table$kind == kind, ]
  cat("\n", kind, " (each call: ", ended[[kind]], ")\n", sep = "")
  cat("  calls:       ", sprintf("%7d", t$call), "\n")
  cat("  resident MB: ", sprintf("%7.1f", t$resident), "\n")
  cat("  R memory MB: ", sprintf("%7.1f", t$r), "\n")
  cat(sprintf("  growth from call 200 to 1000: resident %+.1f MB, R %+.2f MB\n",
              t$resident[10] - t$resident[2], t$r[10] - t$r[2]))
}
