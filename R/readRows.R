# The rows of this process read from files, for korvaneMPI(): one file per
# process (process r reads files[r + 1] whole), or one CSV file that every
# process reads a contiguous share of. With one file, the file's bytes are
# cut into as many equal ranges as processes, and each process takes the
# lines that begin in its range: the processes' rows in rank order are the
# file's rows in order, each read once, and no process reads more than its
# own range (plus the end of a line). The range is read in pieces of about
# `chunkBytes` (8 MB, or a 32nd of the range if less), first to count its
# lines, then to parse them (with data.table::fread) straight into columns
# of that length: beside its rows a process holds one piece at a time.
#
# Parquet files (told by their first bytes, "PAR1") are read with
# nanoparquet: one file per process, or more files than processes (a data
# set cut in parts), of which each process reads a contiguous block, the
# blocks balanced by the files' rows (read from their footers); such files
# are read column by column: beside its rows a process holds one column of
# one file being decoded. One file shared by the processes is read by row
# groups (the units a Parquet file is written in): each process reads a
# contiguous block of them, balanced by the groups' rows in the footer, one
# group at a time (beside its rows a process holds one group being
# decoded). Either way the processes' rows in rank order are the files'
# rows in order.
#
# The column kinds are agreed across the processes: a column is numeric (read
# as double) or categorical (text, then levels); one that holds text on a
# process and numbers on another is refused, naming both. Not read: quoted
# fields holding a line break (a line is a row).
readProcessRows <- function(cm, files, chunkBytes = 8 * 2^20) {
  if (!is.character(files) || anyNA(files) || length(files) == 0L) {
    stop("'data' must be the rows of this process or the names of files", call. = FALSE)
  }
  if (length(files) > cm$size) {
    rows <- agree(cm, function() readParquetBlock(files, cm$rank, cm$size))
    own <- attr(rows, "files")
    attr(rows, "files") <- NULL
    return(agree(cm, function() agreeKinds(cm, rows, own)))
  }
  if (length(files) != 1L && length(files) != cm$size) {
    stop(sprintf(paste0("'data' names %d files for %d processes: give one file per process ",
                        "(in rank order), one file for all, or more Parquet files than ",
                        "processes"), length(files), cm$size), call. = FALSE)
  }
  own <- if (length(files) == 1L) files else files[cm$rank + 1L]
  rows <- agree(cm, function() {
    if (!file.exists(own)) stop(sprintf("file '%s' does not exist", own), call. = FALSE)
    if (isParquet(own)) {
      if (length(files) == 1L && cm$size > 1L) {
        readParquetShare(own, cm$rank, cm$size)
      } else {
        readParquetWhole(own)
      }
    } else {
      needReader("data.table", "CSV")
      # (a file of its own is the one range of one process: read in pieces,
      # where fread() of the whole file would map all of it into memory
      # beside the columns it makes)
      if (length(files) == 1L) {
        readCsvRange(own, cm$rank, cm$size, chunkBytes)
      } else {
        readCsvRange(own, 0L, 1L, chunkBytes)
      }
    }
  })
  agree(cm, function() agreeKinds(cm, rows, own))
}

needReader <- function(package, kind) {
  if (!requireNamespace(package, quietly = TRUE)) {
    stop(sprintf("korvaneMPI() reads %s files with the package %s, which is not installed",
                 kind, package), call. = FALSE)
  }
}

# A Parquet file begins (and ends) with the 4 bytes "PAR1".
isParquet <- function(file) {
  identical(readBin(file, "raw", 4L), charToRaw("PAR1"))
}

# The files of process `rank` of `size` among more Parquet files than
# processes: a contiguous block, at least one file each, each block
# beginning at the first file that begins at or after its share of the rows.
readParquetBlock <- function(files, rank, size) {
  absent <- files[!file.exists(files)]
  if (length(absent) > 0L) stop(sprintf("file '%s' does not exist", absent[1L]), call. = FALSE)
  notParquet <- files[!vapply(files, isParquet, logical(1))]
  if (length(notParquet) > 0L) {
    stop(sprintf(paste0("'data' names %d files for %d processes, which is taken for Parquet ",
                        "files only, and '%s' is not one"), length(files), size, notParquet[1L]),
         call. = FALSE)
  }
  counts <- vapply(files, function(file) parquetLayout(file)$nbRow, numeric(1))
  own <- files[parquetBlock(counts, rank, size)]
  rows <- readParquetFiles(own)
  # (named in the messages that follow)
  attr(rows, "files") <- paste(own, collapse = "', '")
  rows
}

# The files (positions in `counts`, the files' rows) of process `rank`.
parquetBlock <- function(counts, rank, size) {
  M <- length(counts)
  begins <- c(0, cumsum(counts))[seq_len(M)]
  first <- integer(size + 1L)
  first[size + 1L] <- M + 1L
  for (r in seq_len(size) - 1L) {
    at <- which(begins >= sum(counts) * r / size)[1L]
    if (is.na(at)) at <- M + 1L
    low <- if (r == 0L) 1L else first[r] + 1L
    first[r + 1L] <- min(max(at, low), M - size + r + 1L)
  }
  first[1L] <- 1L
  seq.int(first[rank + 1L], first[rank + 2L] - 1L)
}

# The columns and rows of a Parquet file, from its footer.
parquetLayout <- function(file) {
  needReader("nanoparquet", "Parquet")
  fail <- function(e) {
    stop(sprintf("file '%s' cannot be read as Parquet: %s", file, conditionMessage(e)),
         call. = FALSE)
  }
  schema <- tryCatch(nanoparquet::read_parquet_schema(file), error = fail)
  nested <- !is.na(schema$num_children) & schema$num_children > 0
  nested[1L] <- FALSE  # (the root)
  if (any(nested)) {
    stop(sprintf("file '%s' has nested columns (%s); give one value per cell", file,
                 paste(schema$name[nested], collapse = ", ")), call. = FALSE)
  }
  list(columns = schema$name[-1L],
       nbRow = as.numeric(tryCatch(nanoparquet::read_parquet_info(file)$num_rows, error = fail)),
       fail = fail)
}

readParquetWhole <- function(file) readParquetFiles(file)

# The share of process `rank` of `size` processes of one Parquet file: a
# contiguous block of its row groups, at least one each, balanced by their
# rows (parquetBlock() on the groups' rows, from the footer), read a group
# at a time into columns of the block's length: numbers (integer or double)
# as double, anything else as text, as readParquetFiles() reads them.
readParquetShare <- function(file, rank, size) {
  layout <- parquetLayout(file)
  reader <- rowGroupReader()
  if (is.null(reader)) {
    stop(sprintf(paste0("file '%s' is a Parquet file shared by %d processes, and this version ",
                        "of nanoparquet (%s) reads no row group of a file: give one Parquet ",
                        "file per process (in rank order), or a CSV file that the processes ",
                        "share"), file, size, format(utils::packageVersion("nanoparquet"))),
         call. = FALSE)
  }
  groups <- tryCatch(as.numeric(nanoparquet::read_parquet_metadata(file)$row_groups$num_rows),
                     error = layout$fail)
  if (length(groups) < size) {
    stop(sprintf(paste0("file '%s' has %d row group(s) for %d processes, and each process reads ",
                        "whole row groups of a shared Parquet file: write it with at least ",
                        "one row group per process (nanoparquet::write_parquet() with the ",
                        "option num_rows_per_row_group), or give one file per process"),
                 file, length(groups), size), call. = FALSE)
  }
  own <- parquetBlock(groups, rank, size)
  n <- sum(groups[own])
  columns <- layout$columns
  options <- nanoparquet::parquet_options(class = "data.frame")
  out <- vector("list", length(columns))
  filled <- 0
  # (each group decoded leaves its data frame and temporaries behind, about
  # 1.5 times its values, which R collects late: left to it, they grew to
  # more than the share itself; they are collected once the groups read
  # since the last collection hold 16 MB of values, a collection every
  # group or two of nanoparquet's default size)
  garbage <- 0
  for (g in own) {
    # (nanoparquet numbers the row groups from 0)
    part <- tryCatch(reader(file, g - 1L, options = options), error = layout$fail)
    if (!identical(names(part), columns) || nrow(part) != groups[g]) {
      stop(sprintf("file '%s': row group %d does not hold the %.0f rows of the columns %s that its footer gives",
                   file, g, groups[g], paste(columns, collapse = ", ")), call. = FALSE)
    }
    at <- filled + seq_len(groups[g])
    for (j in seq_along(columns)) {
      column <- .subset2(part, j)
      column <- if (is.numeric(column) && !is.object(column)) as.double(column) else
        as.character(column)
      if (is.null(out[[j]])) {
        out[[j]] <- if (is.double(column)) rep(NA_real_, n) else rep(NA_character_, n)
      }
      out[[j]][at] <- column
      column <- NULL
    }
    filled <- filled + groups[g]
    part <- NULL
    garbage <- garbage + groups[g] * length(columns) * 8
    if (garbage >= 16 * 2^20) {
      releaseMemory()
      garbage <- 0
    }
  }
  names(out) <- columns
  structure(out, class = "data.frame", row.names = c(NA_integer_, -as.integer(n)))
}

# nanoparquet's reader of one row group of a file, read_parquet_row_group(),
# which its versions up to 0.5 have without exporting it (its own tests
# cover it); NULL in a version without it.
rowGroupReader <- function() {
  reader <- tryCatch(utils::getFromNamespace("read_parquet_row_group", "nanoparquet"),
                     error = function(e) NULL)
  if (is.function(reader) && all(c("file", "row_group", "options") %in% names(formals(reader)))) {
    reader
  } else {
    NULL
  }
}

# Every column of the Parquet files, one column of one file at a time,
# their rows in order: numbers (integer or double) as double, anything else
# (text, factors, logicals, dates) as text, as a CSV file's columns are
# read. A column of numbers in one file and of text in another is refused
# (unless one of them holds only missing values).
readParquetFiles <- function(files) {
  layouts <- lapply(files, parquetLayout)
  columns <- layouts[[1L]]$columns
  for (f in seq_along(files)) {
    if (!identical(layouts[[f]]$columns, columns)) {
      stop(sprintf("file '%s' has the columns %s, file '%s' %s", files[f],
                   paste(layouts[[f]]$columns, collapse = ", "), files[1L],
                   paste(columns, collapse = ", ")), call. = FALSE)
    }
  }
  nbRows <- vapply(layouts, `[[`, numeric(1), "nbRow")
  ends <- cumsum(nbRows)
  options <- nanoparquet::parquet_options(class = "data.frame")
  out <- vector("list", length(columns))
  for (j in seq_along(columns)) {
    kindFile <- 0L
    for (f in seq_along(files)) {
      column <- tryCatch(.subset2(nanoparquet::read_parquet(files[f], col_select = j,
                                                            options = options), 1L),
                         error = layouts[[f]]$fail)
      column <- if (is.numeric(column) && !is.object(column)) as.double(column) else
        as.character(column)
      if (is.null(out[[j]])) {
        out[[j]] <- if (length(files) == 1L) column else
          if (is.double(column)) rep(NA_real_, ends[length(ends)]) else
            rep(NA_character_, ends[length(ends)])
        if (length(files) == 1L) next
      }
      if (typeof(out[[j]]) != typeof(column)) {
        filled <- seq_len(ends[f] - nbRows[f])
        if (all(is.na(column))) {
          column <- as.vector(column, typeof(out[[j]]))
        } else if (all(is.na(out[[j]][filled]))) {
          out[[j]] <- as.vector(out[[j]], typeof(column))
        } else {
          stop(sprintf("column '%s' holds %s in file '%s' and %s in file '%s'", columns[j],
                       if (is.double(column)) "numbers" else "text", files[f],
                       if (is.double(column)) "text" else "numbers", files[kindFile]),
               call. = FALSE)
        }
      }
      if (!all(is.na(column)) && kindFile == 0L) kindFile <- f
      out[[j]][ends[f] - nbRows[f] + seq_len(nbRows[f])] <- column
      column <- NULL
    }
  }
  names(out) <- columns
  structure(out, class = "data.frame", row.names = c(NA_integer_, -as.integer(ends[length(ends)])))
}

# The fields read as missing: an empty one (fread's default reads it as ""
# in a column of text, which would be a level of its own) and "NA".
emptyOrNA <- c("", "NA")

# Every column of a whole file, read as numbers or as text.
readCsvWhole <- function(file) {
  rows <- tableWarnings(
    tryCatch(data.table::fread(file, data.table = FALSE, showProgress = FALSE,
                               na.strings = emptyOrNA),
             error = function(e) {
               stop(sprintf("file '%s' cannot be read: %s", file, conditionMessage(e)),
                    call. = FALSE)
             }), file)
  numericColumns(rows, file)
}

# `expr`, a call of fread() on `file`: fread() warns, and reads on, where a
# line has other fields than the header: that is an error here (a row cut or
# run together); its other warnings (a previous call interrupted) are not.
tableWarnings <- function(expr, file) {
  withCallingHandlers(expr, warning = function(w) {
    if (grepl("Stopped early|Discarded|fields", conditionMessage(w))) {
      stop(sprintf("file '%s' cannot be read as a table: %s", file, conditionMessage(w)),
           call. = FALSE)
    }
    invokeRestart("muffleWarning")
  })
}

# Integer and logical-free numeric columns as double; text stays text.
numericColumns <- function(rows, file) {
  for (j in seq_along(rows)) {
    column <- .subset2(rows, j)
    if (is.numeric(column) && !is.double(column)) rows[[j]] <- as.double(column)
  }
  rows
}

# The lines of `file` that begin in byte range `rank` of `size` (after the
# header line), as a data frame.
readCsvRange <- function(file, rank, size, chunkBytes) {
  bytes <- file.size(file)
  con <- file(file, "rb")
  on.exit(close(con))
  header <- readLines(con, n = 1L, warn = FALSE)
  if (length(header) == 0L) stop(sprintf("file '%s' is empty", file), call. = FALSE)
  headerEnd <- nchar(header, type = "bytes") + 1
  columns <- names(data.table::fread(text = paste0(header, "\n"), data.table = FALSE))
  # The first byte of the first line beginning at or after byte `at`.
  lineStart <- function(at) {
    if (at <= headerEnd) return(headerEnd)
    if (at >= bytes) return(bytes)
    seek(con, at - 1)
    position <- at - 1
    repeat {
      block <- readBin(con, "raw", 65536L)
      if (length(block) == 0L) return(bytes)
      newline <- which(block == as.raw(10L))
      if (length(newline) > 0L) return(position + newline[1L])
      position <- position + length(block)
    }
  }
  from <- lineStart(floor(bytes * rank / size))
  to <- lineStart(floor(bytes * (rank + 1) / size))
  # A piece's temporaries are about nine times its size: pieces of a 32nd
  # of the range (1 MB at least) keep them to about a third of the rows'
  # data on a small share, where 8 MB pieces would weigh most.
  chunkBytes <- min(chunkBytes, max(2^20, ceiling((to - from) / 32)))
  # The range in pieces, each ending at a line end (or the range's end):
  # `piece(state)` returns the next piece and the state after it. A piece's
  # temporaries (its bytes, their text, the comparison with the line end)
  # are a few times `chunkBytes`; the line end is looked for in its last
  # 64 kB only, where the last line of a piece ends.
  newline <- as.raw(10L)
  startPieces <- function() {
    seek(con, from)
    list(left = to - from, carry = raw(0))
  }
  nextPiece <- function(state) {
    repeat {
      if (state$left <= 0 && length(state$carry) == 0L) return(NULL)
      block <- if (state$left > 0) readBin(con, "raw", min(state$left, chunkBytes)) else raw(0)
      state$left <- state$left - length(block)
      block <- if (length(state$carry) > 0L) c(state$carry, block) else block
      end <- length(block)
      if (state$left > 0) {
        window <- max(1L, end - 65535L):end
        ends <- window[block[window] == newline]
        end <- if (length(ends) > 0L) ends[length(ends)] else 0L
        if (end == 0L && length(window) < length(block)) {
          ends <- which(block == newline)
          end <- if (length(ends) > 0L) ends[length(ends)] else 0L
        }
      }
      if (end == 0L) {
        state$carry <- block
        next
      }
      state$carry <- if (end < length(block)) block[(end + 1L):length(block)] else raw(0)
      return(list(piece = block[seq_len(end)], state = state))
    }
  }
  nbLine <- 0
  state <- startPieces()
  while (!is.null(next_ <- nextPiece(state))) {
    piece <- next_$piece
    state <- next_$state
    # (the line ends' positions, a few per hundred bytes, where a comparison
    # of every byte would make a vector four times the piece)
    nbLine <- nbLine + length(grepRaw(newline, piece, fixed = TRUE, all = TRUE)) +
      (piece[length(piece)] != newline)
    next_ <- NULL
    piece <- NULL
    releaseMemory()
  }
  out <- NULL
  filled <- 0L
  state <- startPieces()
  while (!is.null(next_ <- nextPiece(state))) {
    text <- rawToChar(next_$piece)
    state <- next_$state
    next_ <- NULL
    part <- tableWarnings(tryCatch(
      data.table::fread(text = text, header = FALSE, col.names = columns,
                        data.table = FALSE, showProgress = FALSE, na.strings = emptyOrNA),
      error = function(e) {
        stop(sprintf("file '%s', lines after byte %.0f: %s", file, from, conditionMessage(e)),
             call. = FALSE)
      }), file)
    rm(text)
    if (ncol(part) != length(columns)) {
      stop(sprintf("file '%s' has %d columns in its header and %d in the lines after byte %.0f",
                   file, length(columns), ncol(part), from), call. = FALSE)
    }
    part <- numericColumns(part, file)
    if (is.null(out)) {
      out <- lapply(part, function(column) {
        if (is.double(column)) rep(NA_real_, nbLine) else rep(NA_character_, nbLine)
      })
    }
    at <- filled + seq_len(nrow(part))
    for (j in seq_along(columns)) {
      column <- .subset2(part, j)
      if (is.double(out[[j]]) && !is.double(column)) {
        if (all(is.na(column))) {
          column <- as.double(column)
        } else if (filled == 0L || all(is.na(out[[j]][seq_len(filled)]))) {
          out[[j]] <- as.character(out[[j]])
        } else {
          stop(sprintf(paste0("column '%s' of file '%s' holds numbers and, after line %.0f of ",
                              "this range, text"), columns[j], file, filled), call. = FALSE)
        }
      }
      if (is.character(out[[j]]) && !is.character(column)) column <- as.character(column)
      out[[j]][at] <- column
    }
    filled <- filled + nrow(part)
    rm(part)
    # (the piece's temporaries go before the next piece's are made: left to
    # R, they would pile up to several times the rows before a collection)
    releaseMemory()
  }
  if (is.null(out)) {
    out <- stats::setNames(rep(list(double(0)), length(columns)), columns)
  }
  # (cut only when lines were fewer than counted: a copy of every column)
  if (filled < nbLine) out <- lapply(out, function(column) column[seq_len(filled)])
  # (the columns made a data frame where they are: data.frame() would copy them)
  names(out) <- columns
  attr(out, "row.names") <- .set_row_names(filled)
  class(out) <- "data.frame"
  out
}

# The kinds of the columns over every process: the same names everywhere;
# a column of text on one process is text on all (a process that holds only
# missing values in it reads them as text too), never numbers elsewhere.
agreeKinds <- function(cm, rows, file) {
  # (a column with one value is not all missing: is.na() of every cell, a
  # vector of the column's length, is looked at only for one whose first
  # cell is)
  kinds <- vapply(rows, function(column) {
    empty <- length(column) == 0L || (is.na(column[1L]) && all(is.na(column)))
    if (empty) "missing" else if (is.numeric(column)) "numeric" else "text"
  }, character(1))
  all <- cm$gather(list(names = names(rows), kinds = kinds))
  for (r in seq_along(all)) {
    if (!identical(all[[r]]$names, names(rows))) {
      stop(sprintf("the columns of '%s' (%s) differ from those process %d read (%s)", file,
                   paste(names(rows), collapse = ", "), r - 1L,
                   paste(all[[r]]$names, collapse = ", ")), call. = FALSE)
    }
  }
  seen <- do.call(rbind, lapply(all, `[[`, "kinds"))
  for (j in seq_along(rows)) {
    text <- which(seen[, j] == "text")
    numbers <- which(seen[, j] == "numeric")
    if (length(text) > 0L && length(numbers) > 0L) {
      stop(sprintf(paste0("column '%s' holds text on process %d and numbers on process %d: ",
                          "give it one kind in every row"), names(rows)[j], text[1L] - 1L,
                   numbers[1L] - 1L), call. = FALSE)
    }
    column <- .subset2(rows, j)
    if (length(text) > 0L && !is.character(column)) rows[[j]] <- as.character(column)
    if (length(text) == 0L && !is.double(column)) rows[[j]] <- as.double(column)
  }
  rows
}
