# Reads the ASan and UBSan logs in the folder given as first argument (one
# file per process that wrote anything, from make sanitize), writes the
# number of reports to the file given as second argument and fails unless
# it is 0. R runs with allocator_may_return_null=1, so that a request above
# ASan's maximum size makes malloc return NULL, as R expects, instead of
# ending the process; ASan still writes one warning line for it. Such lines
# are counted and shown apart: the test that R turns the NULL into an error
# is R's own (testthat), and a request refused this way in C++ code (operator
# new) is still a fatal report. Any other line of a log is a report.
args <- commandArgs(trailingOnly = TRUE)
logs <- list.files(args[1], full.names = TRUE)
refusal <- "^(==[0-9]+==)?WARNING: AddressSanitizer failed to allocate 0x[0-9a-f]+ bytes$"

refused <- character(0)
reported <- list()
for (file in logs) {
  lines <- readLines(file, warn = FALSE)
  lines <- lines[nzchar(trimws(lines))]
  isRefusal <- grepl(refusal, lines)
  refused <- c(refused, sub(".*allocate (0x[0-9a-f]+) bytes$", "\\1", lines[isRefusal]))
  if (any(!isRefusal)) reported[[basename(file)]] <- lines
}
writeLines(as.character(length(reported)), args[2])
if (length(refused) > 0L) {
  # R runs a garbage collection and asks again before it gives up, so one
  # vector too large makes two calls.
  sizes <- table(sprintf("%.1f GB", as.numeric(refused) / 2^30))
  cat(sprintf("allocations ASan refused, NULL returned to R (not reports): %s\n",
              paste(sprintf("%d of %s", as.integer(sizes), names(sizes)), collapse = ", ")))
}
cat(sprintf("sanitizer reports: %d (in %s)\n", length(reported), args[1]))
for (name in names(reported)) {
  cat(paste0("--- ", name), head(reported[[name]], 40L), sep = "\n")
}
quit(status = if (length(reported) > 0L) 1L else 0L)
