# Writes one process's CSV file for the whole-call benchmark over files
# (tools/bench-mpi --call with BENCH_MPI_FILES=1):
#   Rscript tools/bench-mpi-write.R <n> <P> <rank> <file>
# The rows floor(n r / P) + 1 to floor(n (r + 1) / P) of the benchmark's
# data (d = 10 Gaussian columns around 4 centres, those of one seed), in
# pieces of 1e6 rows with 6 significant digits, each piece from a seed of
# its own: no process holds more than a piece.
args <- commandArgs(trailingOnly = TRUE)
n <- as.numeric(args[1L]); P <- as.integer(args[2L]); rank <- as.integer(args[3L]); file <- args[4L]
d <- 10L
K <- 4L
set.seed(1)
centres <- matrix(stats::rnorm(K * d, sd = 2.5), K, d)
first <- floor(n * rank / P)
last <- floor(n * (rank + 1) / P)
piece <- 1e6
unlink(file)
for (start in seq(first, last - 1, by = piece)) {
  m <- min(piece, last - start)
  set.seed(1e6 + start / piece)
  z <- sample.int(K, m, replace = TRUE)
  x <- matrix(stats::rnorm(m * d), m, d, dimnames = list(NULL, sprintf("x%d", seq_len(d))))
  x <- signif(x + centres[z, ], 6)
  data.table::fwrite(as.data.frame(x), file, append = start > first, col.names = start == first)
}
