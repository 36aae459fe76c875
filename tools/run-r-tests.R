# Runs the testthat suite against the package installed in the library given
# as first argument, and writes "<passed> <failed>" (counted per test_that()
# block) to the file given as second argument.
args <- commandArgs(trailingOnly = TRUE)
.libPaths(c(args[1], .libPaths()))
library(testthat)
results <- as.data.frame(test_dir("tests/testthat", package = "RKorvane",
                                  load_package = "installed",
                                  stop_on_failure = FALSE,
                                  reporter = ProgressReporter$new(show_praise = FALSE)))
failed <- sum(results$failed > 0 | results$error)
passed <- sum(!(results$failed > 0 | results$error) & !results$skipped)
writeLines(paste(passed, failed), args[2])
