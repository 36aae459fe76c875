# A process that fails during the estimation, run by tools/run-mpi-tests:
#   mpirun -np P Rscript tests/mpi/test-rank-fails.R <library> exit|error
# The last process exits (exit: quit() with status 7, as a process killed
# or lost would vanish) or meets an R error (error) in its 40th reduction,
# in the middle of the estimation. The others are then waiting in the next
# reduction: the job must end (mpirun's report names the process that exited;
# after an error the process prints its rank and cause and aborts the job),
# never hang. Nothing here says whether it passed: the caller reads the
# exit status and the output.
args <- commandArgs(trailingOnly = TRUE)
suppressMessages(library(Rmpi))
library(RKorvane, lib.loc = args[1L])
korv <- asNamespace("RKorvane")
mode <- args[2L]
cm <- korv$mpiCommunicator(0L)
calls <- 0
failing <- cm
failing$sum <- function(x) {
  calls <<- calls + 1
  if (cm$rank == cm$size - 1L && calls == 40) {
    if (mode == "exit") quit(save = "no", status = 7L)
    stop("the link to the other machines was lost")
  }
  cm$sum(x)
}
set.seed(3)
N <- 4000L
z <- sample.int(2L, N, replace = TRUE)
x <- data.frame(a = rnorm(N, c(0, 4)[z]), b = rnorm(N, c(1, -2)[z]))
bounds <- floor(N * (0:cm$size) / cm$size)
mine <- (bounds[cm$rank + 1L] + 1):bounds[cm$rank + 2L]
fit <- korvaneMPI(x[mine, ], 2:3, strategy = korvaneStrategy(seed = 1L), comm = failing)
cat("the estimation ended on process", cm$rank, "although process", cm$size - 1L, "failed\n")
invisible(mpi.finalize())
