# The rows korvaneMPI() reads from files: each process its share of one CSV
# file, or its own file; the kinds of the columns agreed across processes.

korv <- asNamespace("RKorvane")
skip_if_not_installed("data.table")

csvFixture <- function(n = 523L) {
  set.seed(8)
  data.frame(x = round(rnorm(n), 6), k = sample(c("a", "bb", "c d"), n, replace = TRUE),
             n = rpois(n, 3), y = ifelse(runif(n) < 0.05, NA, rgamma(n, 2)))
}

test_that("the shares of one file, in rank order, are its rows, whatever the pieces' size", {
  rows <- csvFixture()
  file <- tempfile(fileext = ".csv")
  on.exit(unlink(file))
  data.table::fwrite(rows, file)
  whole <- korv$numericColumns(data.table::fread(file, data.table = FALSE), file)
  for (case in list(c(P = 1, chunk = 64 * 2^20), c(P = 3, chunk = 100), c(P = 7, chunk = 37),
                    c(P = 4, chunk = 1e4))) {
    shares <- lapply(seq_len(case[["P"]]) - 1L, function(r) {
      korv$readCsvRange(file, r, case[["P"]], case[["chunk"]])
    })
    expect_equal(sum(vapply(shares, nrow, integer(1))), nrow(rows))
    joined <- do.call(rbind, shares)
    rownames(joined) <- NULL
    expect_equal(joined, whole, label = sprintf("%d shares, pieces of %d bytes", case[["P"]],
                                                case[["chunk"]]))
  }
})

test_that("a file without a line end at the end and more processes than lines still splits", {
  file <- tempfile(fileext = ".csv")
  on.exit(unlink(file))
  writeChar("a,b\n1,2\n3,4", file, eos = NULL)
  shares <- lapply(0:4, function(r) korv$readCsvRange(file, r, 5L, 64))
  joined <- do.call(rbind, shares)
  expect_equal(joined$a, c(1, 3))
  expect_equal(joined$b, c(2, 4))
})

test_that("the kinds of a column are agreed across processes, text against numbers refused", {
  numbers <- data.frame(a = c(1, 2), b = c("u", "v"))
  empty <- data.frame(a = c(NA, NA), b = c(NA, NA))
  text <- data.frame(a = c("p", "q"), b = c("u", "v"))
  comm <- function(other) {
    korvaneCommunicator(rank = 0L, size = 2L, gather = function(object) {
      list(object, list(names = names(other), kinds = vapply(other, function(column) {
        if (all(is.na(column))) "missing" else if (is.numeric(column)) "numeric" else "text"
      }, character(1))))
    })
  }
  agreed <- korv$agreeKinds(comm(numbers), empty, "mine")
  expect_type(agreed$a, "double")
  expect_type(agreed$b, "character")
  expect_error(korv$agreeKinds(comm(text), numbers, "mine"),
               "column 'a' holds text on process 1 and numbers on process 0")
  expect_error(korv$agreeKinds(comm(data.frame(z = 1)), numbers, "mine"),
               "differ from those process 1 read")
})

test_that("files that do not fit the processes are refused, naming the file", {
  one <- korvaneCommunicator()
  expect_error(korv$readProcessRows(korvaneCommunicator(rank = 0L, size = 3L), c("a", "b")),
               "names 2 files for 3 processes")
  expect_error(korv$readProcessRows(one, tempfile()), "process 0 of 1: file '.*' does not exist")
  bad <- tempfile(fileext = ".csv")
  on.exit(unlink(bad))
  writeLines(c("a,b", "1,2", "3"), bad)
  expect_error(korvaneMPI(bad, 2L, comm = one), "process 0 of 1: file '.*'")
})

test_that("korvaneMPI() on a file in one process is korvane() on the file's rows", {
  # (more than twice the start's subsample: on fewer rows korvane() starts on
  # every row, and compares two climbs, which korvaneMPI() does not)
  rows <- csvFixture(2600L)
  file <- tempfile(fileext = ".csv")
  on.exit(unlink(file))
  data.table::fwrite(rows, file)
  read <- korv$readCsvWhole(file)
  strategy <- korvaneStrategy(seed = 2L)
  single <- korvane(read, 2:3, strategy = strategy)
  fromFile <- korvaneMPI(file, 2:3, strategy = strategy, comm = korvaneCommunicator())
  expect_equal(fromFile@criteria$logLik, single@criteria$logLik, tolerance = 1e-12)
  # The data matrix made again after the fits: the file's values, the
  # categorical column as its level codes.
  expect_identical(unname(fromFile@data), unname(single@data))
  expect_identical(fromFile@levels, single@levels)
})

# Parquet files, read with nanoparquet: the same rows and column kinds as
# the same table written as CSV.
test_that("a Parquet file reads as the same table written as CSV, over several row groups", {
  skip_if_not_installed("nanoparquet")
  set.seed(3)
  n <- 301L
  rows <- data.frame(x = round(rnorm(n), 6), i = rpois(n, 4), f = factor(sample(c("p", "q r"), n, TRUE)),
                     s = sample(c("a", "b"), n, TRUE), l = sample(c(TRUE, FALSE), n, TRUE),
                     d = as.Date("2024-01-01") + sample.int(20L, n, TRUE))
  rows$x[c(2L, 50L)] <- NA
  rows$s[7L] <- NA
  csv <- tempfile(fileext = ".csv")
  # (no extension: the kind of file is told by its first bytes)
  parquet <- tempfile()
  on.exit(unlink(c(csv, parquet)))
  data.table::fwrite(rows, csv)
  nanoparquet::write_parquet(rows, parquet,
                             options = nanoparquet::parquet_options(num_rows_per_row_group = 64L))
  expect_gt(nanoparquet::read_parquet_info(parquet)$num_row_groups, 1)
  one <- korvaneCommunicator()
  fromParquet <- korv$readProcessRows(one, parquet)
  fromCsv <- korv$readProcessRows(one, csv)
  expect_equal(fromParquet, fromCsv)
  # (an empty field of text is a missing value, not a level "")
  expect_identical(fromCsv$s[7L], NA_character_)
  expect_type(fromParquet$i, "double")
  expect_type(fromParquet$f, "character")
})

test_that("the shares of one Parquet file, in rank order, are its rows, by blocks of row groups", {
  skip_if_not_installed("nanoparquet")
  skip_if(is.null(korv$rowGroupReader()), "this nanoparquet reads no row group")
  rows <- csvFixture(700L)
  rows$k[rows$n == 0] <- NA
  file <- tempfile(fileext = ".parquet")
  on.exit(unlink(file))
  # (row groups of unequal sizes: 5, 195, 40, 260, 200 rows)
  nanoparquet::write_parquet(rows, file, row_groups = c(1L, 6L, 201L, 241L, 501L))
  expected <- rows
  expected$n <- as.double(expected$n)
  process <- function(r, P) {
    korvaneCommunicator(rank = r, size = P, gather = function(object) rep(list(object), P))
  }
  for (P in 2:5) {
    shares <- lapply(seq_len(P) - 1L, function(r) korv$readProcessRows(process(r, P), file))
    expect_true(all(vapply(shares, nrow, integer(1)) > 0L), label = sprintf("%d processes", P))
    joined <- do.call(rbind, shares)
    rownames(joined) <- NULL
    expect_equal(joined, expected, label = sprintf("%d processes", P))
  }
  # (by rows, not by groups: of two processes, the second begins at the
  # first group at or after row 350, the last one)
  expect_equal(nrow(korv$readProcessRows(process(1L, 2L), file)), 200)
  expect_error(korv$readProcessRows(process(2L, 6L), file),
               "process 2 of 6: file '.*' has 5 row group\\(s\\) for 6 processes")
})

test_that("a file that is not Parquet, though it begins as one, is refused, naming it", {
  skip_if_not_installed("nanoparquet")
  broken <- tempfile(fileext = ".parquet")
  on.exit(unlink(broken))
  writeBin(c(charToRaw("PAR1"), as.raw(1:40)), broken)
  expect_error(korv$readProcessRows(korvaneCommunicator(), broken),
               "process 0 of 1: file '.*' cannot be read as Parquet")
  shared <- korvaneCommunicator(rank = 1L, size = 2L, gather = function(object) list(object, object))
  expect_error(korv$readProcessRows(shared, broken),
               "process 1 of 2: file '.*' cannot be read as Parquet")
})

test_that("korvaneMPI() on a Parquet file in one process is korvane() on its rows", {
  skip_if_not_installed("nanoparquet")
  rows <- csvFixture(2600L)
  file <- tempfile(fileext = ".parquet")
  on.exit(unlink(file))
  nanoparquet::write_parquet(rows, file)
  strategy <- korvaneStrategy(seed = 2L)
  single <- korvane(korv$readParquetWhole(file), 2:3, strategy = strategy)
  fromFile <- korvaneMPI(file, 2:3, strategy = strategy, comm = korvaneCommunicator())
  expect_equal(fromFile@criteria$logLik, single@criteria$logLik, tolerance = 1e-12)
  expect_identical(unname(fromFile@data), unname(single@data))
})

test_that("more Parquet files than processes are read in contiguous blocks balanced by rows", {
  # (file rows, processes, then the files of each process)
  cases <- list(list(c(10, 10, 10, 10, 10), 2L, list(1:3, 4:5)),
                list(c(1000, 1, 1), 3L, list(1L, 2L, 3L)),
                list(c(1, 1, 1, 1000), 2L, list(1:3, 4L)),
                list(rep(1, 7), 3L, list(1:3, 4:5, 6:7)))
  for (case in cases) {
    blocks <- lapply(seq_len(case[[2]]) - 1L, function(r) korv$parquetBlock(case[[1]], r, case[[2]]))
    expect_identical(blocks, case[[3]], label = paste(case[[1]], collapse = ","))
  }
})

test_that("the processes' blocks of Parquet files, in rank order, are the files' rows", {
  skip_if_not_installed("nanoparquet")
  rows <- csvFixture(700L)
  rows$k[rows$n == 0] <- NA
  cuts <- c(0, 50, 260, 300, 520, 700)
  files <- vapply(seq_len(5L), function(f) tempfile(fileext = ".parquet"), character(1))
  on.exit(unlink(files))
  for (f in seq_len(5L)) {
    part <- rows[(cuts[f] + 1):cuts[f + 1L], ]
    # (a text column missing in every row of one file is written as numbers)
    if (f == 3L) part$k <- NA_real_
    nanoparquet::write_parquet(part, files[f])
  }
  expected <- rows
  expected$k[261:300] <- NA
  expected$n <- as.double(expected$n)
  process <- function(r, P) {
    korvaneCommunicator(rank = r, size = P, gather = function(object) rep(list(object), P))
  }
  shares <- lapply(0:2, function(r) korv$readProcessRows(process(r, 3L), files))
  joined <- do.call(rbind, shares)
  rownames(joined) <- NULL
  expect_equal(joined, expected)
  nanoparquet::write_parquet(transform(rows[1:10, ], k = seq_len(10)), files[2L])
  expect_error(korv$readProcessRows(process(0L, 3L), files),
               "column 'k' holds numbers in file '.*' and text in file '.*'")
  csv <- c(tempfile(fileext = ".csv"), files)
  on.exit(unlink(csv[1L]), add = TRUE)
  writeLines(c("a", "1"), csv[1L])
  expect_error(korv$readProcessRows(process(0L, 2L), csv),
               "names 6 files for 2 processes, which is taken for Parquet files only")
})
