# Reads the valgrind logs in the folder given as first argument (one per R
# process, from make valgrind) and fails unless they are clean: no invalid
# read, write or free, no use of uninitialised memory, no process ended by
# a signal other than SIGTERM, and no block definitely lost whose
# allocation stack passes through the package's library. R itself keeps
# some memory until exit (still reachable, possibly lost) and is not ours
# to judge, nor are the system libraries it loads (fontconfig and pango,
# for the plots, lose blocks): their definite leaks are counted, not
# failed on.
args <- commandArgs(trailingOnly = TRUE)
logs <- list.files(args[1], pattern = "\\.log$", full.names = TRUE)
if (length(logs) == 0L) stop("no valgrind log in ", args[1])

records <- function(file) {
  lines <- sub("^==[0-9]+== ?", "", readLines(file, warn = FALSE))
  # A record is a line that is not indented (a leak record starts with its
  # byte count) and its stack, up to the next empty line.
  starts <- which(grepl("^[^ ]", lines) & !grepl("^(Memcheck|Copyright|Using|Command|Parent|HEAP|LEAK|ERROR|For lists|For counts|Rerun|Reachable|To see)", lines))
  lapply(starts, function(s) {
    end <- s
    while (end < length(lines) && nzchar(lines[end + 1L])) end <- end + 1L
    lines[s:end]
  })
}
memoryError <- "^(Invalid (read|write|free)|Mismatched free|Conditional jump or move depends on uninitialised|Use of uninitialised|Syscall param .* uninitialised|Source and destination overlap)"
ours <- "RKorvane\\.so"
# A process that forks (system(), pipes) leaves a short log for the child
# until it runs another program; only logs with a summary are of R runs.
summarised <- vapply(logs, function(f) any(grepl("ERROR SUMMARY", readLines(f, warn = FALSE))),
                     logical(1))
nbProcess <- sum(summarised)
# The workers of mclapply() (korvane() with cores > 1) are forks that R ends
# with SIGTERM once their results are read: their log is whole, as for a
# process that returns. Any other signal that ends a process is a crash.
nbForks <- 0L
errors <- list(); ourLeaks <- list(); otherLeaks <- 0L
for (file in logs) {
  for (r in records(file)) {
    if (grepl("^Process terminating with default action of signal", r[1])) {
      if (grepl("signal 15 ", r[1], fixed = TRUE)) nbForks <- nbForks + 1L
      else errors[[length(errors) + 1L]] <- c(basename(file), r)
    }
    if (grepl(memoryError, r[1])) errors[[length(errors) + 1L]] <- c(basename(file), r)
    if (grepl("definitely lost in loss record", r[1])) {
      if (any(grepl(ours, r))) ourLeaks[[length(ourLeaks) + 1L]] <- c(basename(file), r)
      else otherLeaks <- otherLeaks + 1L
    }
  }
}
show <- function(list) for (r in head(list, 5L)) cat(paste0("  ", r), sep = "\n")
cat(sprintf("valgrind: %d R processes run to their end (%d of them forked workers ended by R with SIGTERM); %d memory errors (invalid read/write/free, uninitialised, a crash); %d definite leaks from the package's library; %d definite leaks elsewhere (R and the system libraries it loads)\n",
            nbProcess, nbForks, length(errors), length(ourLeaks), otherLeaks))
if (length(errors) > 0L) { cat("memory errors:\n"); show(errors) }
if (length(ourLeaks) > 0L) { cat("definite leaks from the package:\n"); show(ourLeaks) }
quit(status = if (length(errors) + length(ourLeaks) > 0L || nbProcess == 0L) 1L else 0L)
