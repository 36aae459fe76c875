# The threads of the routine's calls. `threads` is what the user asked for,
# NA for the default: the option "RKorvane.threads" when set, otherwise half
# the logical processors, and at most 2 when R CMD check limits the cores.
# A request beyond the processors is lowered to them, and with `cores` > 1
# to one thread (the runs then go to forked processes, where OpenMP's
# threads cannot be used), with a message when the user asked for more.
callThreads <- function(threads, cores = 1L) {
  processors <- detectedProcessors()
  asked <- !is.na(threads)
  if (!asked) threads <- defaultThreads(processors)
  limit <- if (cores > 1L) 1L else processors
  if (threads > limit) {
    if (asked) {
      message(if (cores > 1L) {
        sprintf("threads = %d lowered to 1: with cores = %d each forked process runs one thread",
                threads, cores)
      } else {
        sprintf("threads = %d lowered to %d, the number of processors", threads, processors)
      })
    }
    threads <- limit
  }
  as.integer(threads)
}

# Counted once per session: parallel::detectCores() reads the system's
# table of processors through a shell of its own, which on small data cost
# a korvane() call more than its own R code. On Linux the table is read
# here as detectCores() reads it (its "processor" lines), without a shell.
detectedProcessors <- function() {
  if (is.null(processorCount$n)) {
    n <- if (file.exists("/proc/cpuinfo")) {
      tryCatch(sum(startsWith(readLines("/proc/cpuinfo", warn = FALSE), "processor")),
               error = function(e) NA_integer_)
    } else {
      NA_integer_
    }
    if (is.na(n) || n < 1L) n <- suppressWarnings(parallel::detectCores())
    processorCount$n <- if (is.na(n) || n < 1L) 1L else as.integer(n)
  }
  processorCount$n
}
processorCount <- new.env(parent = emptyenv())

defaultThreads <- function(processors = detectedProcessors()) {
  option <- getOption("RKorvane.threads")
  if (!is.null(option)) return(asCount(option, "option RKorvane.threads", min = 1L))
  threads <- max(1L, processors %/% 2L)
  limit <- tolower(Sys.getenv("_R_CHECK_LIMIT_CORES_", ""))
  if (nzchar(limit) && limit != "false") threads <- min(threads, 2L)
  as.integer(threads)
}
