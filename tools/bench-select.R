#!/usr/bin/env Rscript
# make bench-select: korvane(select = TRUE) beside VarSelLCM (Marbac and
# Sedki's selection for mixed data), on the same data in the same process.
#
# Simulations: 3 clusters, n rows, 10 informative columns (4 Gaussian, 3
# Poisson counts, 3 categorical with 4 levels) and 0, 20 and 100 noise
# columns of the three kinds in turn, each from one law for all the rows.
# For every data set both packages search K in 1:6 with selection, on one
# thread; reported: the ARI of the classification against the simulated
# clusters, the share of columns classified correctly (relevant or not), the
# K chosen and the time. Then MASS::Cars93 and MASS::survey as they come:
# what each package selects.
#
#   Rscript tools/bench-select.R [--lib build/library] [--seeds 5] [--jobs 3]
#                                [--noise 0,20,100] [--n 2000] [--out FILE]
#
# --jobs runs that many data sets at once (each in its own forked process,
# one thread each, both packages timed on the same data in that process),
# the largest first. Each data set's row is kept in a folder beside the
# output (FILE without its extension, or build/bench-select), and a run
# started again takes up the rows already there.

args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  at <- match(paste0("--", name), args)
  if (is.na(at)) default else args[at + 1L]
}
lib <- option("lib", "build/library")
seeds <- seq_len(as.integer(option("seeds", "5")))
jobs <- as.integer(option("jobs", "3"))
noiseLevels <- as.integer(strsplit(option("noise", "0,20,100"), ",")[[1L]])
n <- as.integer(option("n", "2000"))
out <- option("out", "")
Ks <- 1:6

suppressPackageStartupMessages({
  library(RKorvane, lib.loc = lib)
  if (!requireNamespace("VarSelLCM", quietly = TRUE)) {
    stop("VarSelLCM is not installed: run tools/setup --peers", call. = FALSE)
  }
})
options(RKorvane.threads = 1L)

say <- function(...) {
  text <- paste0(...)
  cat(text, "\n", sep = "")
  if (nzchar(out)) cat(text, "\n", sep = "", file = out, append = TRUE)
}
if (nzchar(out)) invisible(file.remove(out[file.exists(out)]))

# The adjusted Rand index of two partitions (Hubert and Arabie 1985).
ari <- function(a, b) {
  tab <- table(a, b)
  pairs <- function(m) sum(m * (m - 1) / 2)
  index <- pairs(tab)
  rows <- pairs(rowSums(tab))
  cols <- pairs(colSums(tab))
  expected <- rows * cols / pairs(sum(tab))
  top <- (rows + cols) / 2
  if (top == expected) return(1)
  (index - expected) / (top - expected)
}

simulate <- function(n, noise, seed) {
  set.seed(seed)
  K <- 3L
  z <- sample.int(K, n, replace = TRUE)
  columns <- list()
  for (j in 1:4) {
    columns[[sprintf("g%d", j)]] <- stats::rnorm(n, mean = c(0, 1, 2)[z] * (if (j %% 2) 1 else -1))
  }
  for (j in 1:3) columns[[sprintf("p%d", j)]] <- stats::rpois(n, c(3, 5, 8)[z])
  probs <- rbind(c(.5, .2, .2, .1), c(.1, .5, .2, .2), c(.2, .1, .2, .5))
  for (j in 1:3) {
    u <- stats::runif(n)
    code <- 1L + (u > probs[z, 1L]) + (u > rowSums(probs[z, 1:2])) + (u > rowSums(probs[z, 1:3]))
    columns[[sprintf("c%d", j)]] <- factor(letters[code], levels = letters[1:4])
  }
  for (j in seq_len(noise)) {
    columns[[sprintf("noise%d", j)]] <- switch(j %% 3L + 1L,
      factor(sample(letters[1:3], n, TRUE, prob = c(.5, .3, .2))),
      stats::rnorm(n, 2, 3),
      stats::rpois(n, 4))
  }
  data <- as.data.frame(columns)
  models <- ifelse(vapply(data, is.integer, logical(1)), "Poisson_ljk",
                   ifelse(vapply(data, is.factor, logical(1)), "Categorical_pjk", "Gaussian_sjk"))
  list(data = data, models = stats::setNames(models, names(data)), z = z,
       relevant = stats::setNames(rep(c(TRUE, FALSE), c(10L, noise)), names(data)))
}

timed <- function(expr) {
  start <- proc.time()[["elapsed"]]
  value <- tryCatch(expr, error = function(e) e)
  list(value = value, time = proc.time()[["elapsed"]] - start)
}

oneSet <- function(noise, seed) {
  s <- simulate(n, noise, seed)
  set.seed(seed)
  k <- timed(korvane(s$data, Ks, models = s$models, select = TRUE, threads = 1L))
  v <- timed(VarSelLCM::VarSelCluster(s$data, gvals = Ks, vbleSelec = TRUE, crit.varsel = "BIC",
                                      nbcores = 1))
  row <- function(package, fit, time, classification, relevant, K) {
    if (inherits(fit, "error")) {
      return(data.frame(noise = noise, seed = seed, package = package, ARI = NA, recovery = NA,
                        K = NA, time = time, error = conditionMessage(fit)))
    }
    data.frame(noise = noise, seed = seed, package = package,
               ARI = ari(classification, s$z), recovery = mean(relevant == s$relevant),
               K = K, time = time, error = "")
  }
  rbind(
    row("RKorvane", k$value, k$time, if (!inherits(k$value, "error")) k$value@classification,
        if (!inherits(k$value, "error")) {
          k$value@selection[[as.character(k$value@nbCluster)]]$relevant[names(s$relevant)]
        }, if (!inherits(k$value, "error")) k$value@nbCluster),
    row("VarSelLCM", v$value, v$time,
        if (!inherits(v$value, "error")) VarSelLCM::fitted(v$value),
        if (!inherits(v$value, "error")) names(s$relevant) %in% v$value@model@names.relevant,
        if (!inherits(v$value, "error")) v$value@model@g))
}

folder <- if (nzchar(out)) sub("[.][^.]*$", "", out) else "build/bench-select"
dir.create(folder, showWarnings = FALSE, recursive = TRUE)
tasks <- expand.grid(seed = seeds, noise = noiseLevels)
tasks <- tasks[order(-tasks$noise, tasks$seed), ]
rows <- parallel::mclapply(seq_len(nrow(tasks)), function(i) {
  file <- file.path(folder, sprintf("noise%d-seed%d-n%d.rds", tasks$noise[i], tasks$seed[i], n))
  if (file.exists(file)) return(readRDS(file))
  row <- oneSet(tasks$noise[i], tasks$seed[i])
  saveRDS(row, file)
  row
}, mc.cores = jobs, mc.preschedule = FALSE)
failed <- !vapply(rows, is.data.frame, logical(1))
if (any(failed)) stop("a task failed: ", paste(unlist(rows[failed]), collapse = "; "))
all <- do.call(rbind, rows)
all <- all[order(all$noise, all$seed), ]

say(sprintf("# Variable selection: RKorvane %s beside VarSelLCM %s", packageVersion("RKorvane"),
            packageVersion("VarSelLCM")))
say(sprintf(paste0("n = %d, 3 clusters, 10 informative columns (4 Gaussian, 3 Poisson, 3 categorical)",
                   " + noise columns; K in %d:%d; one thread; %d seeds (%s); %d data sets at once"),
            n, min(Ks), max(Ks), length(seeds), paste(range(seeds), collapse = "-"), jobs))
say("RKorvane: korvane(select = TRUE) (ICL for K, BIC for the columns); ",
    "VarSelLCM: VarSelCluster(vbleSelec = TRUE, crit.varsel = \"BIC\")")
say("")
say("| noise columns | package | ARI mean (min) | columns right mean (min) | K chosen (counts) | time s mean | time ratio |")
say("|---|---|---|---|---|---|---|")
for (noise in noiseLevels) {
  mine <- all[all$noise == noise, ]
  ratio <- mine$time[mine$package == "RKorvane"] / mine$time[mine$package == "VarSelLCM"]
  for (package in c("RKorvane", "VarSelLCM")) {
    r <- mine[mine$package == package, ]
    Kcount <- table(r$K)
    say(sprintf("| %d | %s | %.3f (%.3f) | %.1f%% (%.1f%%) | %s | %.1f | %s |", noise, package,
                mean(r$ARI), min(r$ARI), 100 * mean(r$recovery), 100 * min(r$recovery),
                paste(sprintf("%s: %d", names(Kcount), Kcount), collapse = ", "), mean(r$time),
                if (package == "RKorvane") sprintf("%.3f", mean(ratio)) else ""))
  }
}
errors <- all[nzchar(all$error), ]
if (nrow(errors) > 0L) {
  say("")
  say("Errors:")
  for (i in seq_len(nrow(errors))) {
    say(sprintf("  noise %d seed %d %s: %s", errors$noise[i], errors$seed[i], errors$package[i],
                errors$error[i]))
  }
}
say("")
say("Per data set:")
capture <- utils::capture.output(print(all[, c("noise", "seed", "package", "ARI", "recovery",
                                              "K", "time")], digits = 3, row.names = FALSE))
for (line in capture) say(line)

# The real sets as they come.
say("")
say("## MASS::Cars93 and MASS::survey as they come (K in 1:6)")
for (name in c("Cars93", "survey")) {
  env <- new.env()
  utils::data(list = name, package = "MASS", envir = env)
  data <- get(name, envir = env)
  set.seed(1)
  k <- timed(korvane(data, Ks, select = TRUE, threads = 1L))
  v <- timed(VarSelLCM::VarSelCluster(data, gvals = Ks, vbleSelec = TRUE, crit.varsel = "BIC",
                                      nbcores = 1))
  say("")
  say(sprintf("### %s (%d rows, %d columns)", name, nrow(data), ncol(data)))
  if (inherits(k$value, "error")) {
    say("RKorvane: error: ", conditionMessage(k$value))
  } else {
    selection <- k$value@selection[[as.character(k$value@nbCluster)]]
    say(sprintf("RKorvane: K = %d, %.1f s, %d relevant: %s", k$value@nbCluster, k$time,
                sum(selection$relevant), paste(names(which(selection$relevant)), collapse = ", ")))
    say("  irrelevant: ", paste(names(which(!selection$relevant)), collapse = ", "))
    dropped <- setdiff(names(data), colnames(k$value@data))
    if (length(dropped) > 0L) {
      say("  left out by korvane() (they name the rows): ", paste(dropped, collapse = ", "))
    }
  }
  if (inherits(v$value, "error")) {
    say("VarSelLCM: error: ", conditionMessage(v$value))
  } else {
    relevant <- v$value@model@names.relevant
    say(sprintf("VarSelLCM: K = %d, %.1f s, %d relevant: %s", v$value@model@g, v$time,
                length(relevant), paste(relevant, collapse = ", ")))
    say("  irrelevant: ", paste(setdiff(names(data), relevant), collapse = ", "))
  }
}
