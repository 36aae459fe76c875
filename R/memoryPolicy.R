# The memory of one korvane() call: which memberships (n x K posterior
# probabilities and n labels) are held between the K, whether the routine
# holds its copy of the data between them, and when the memory the steps
# leave behind is collected.
#
# Only the memberships of the best K so far are kept, the others dropped as
# soon as their K ends. When the runs are made in this process, keep is
# "chosen" and no missing cell is drawn, even those are not held while the
# next K runs: a clustering ends with the E-step of the estimate it returns,
# so one E-step of the routine from that estimate gives them back to the bit
# (restore()). That holds on data the routine does not change (it draws the
# missing cells under missing = "sample"); should the E-step not give the
# run's log-likelihood to the bit, the run is made again from its seed.
#
# On large data (1e7 cells, 80 MB, or more) the memory is collected where
# column-sized temporaries have just been dropped (after the checks, after
# the routine's variables are made, after every K, before the fit's copy of
# the data), rather than whenever R next needs it, so that it is free
# before the routine or the assembly makes its own copy. Below that the
# garbage weighs a few tens of MB, while a full collection costs some 20-50
# ms whatever the data's size (it scans every object of the session): nine
# of them were a quarter of a call on 1e5 rows of 10 columns.
memoryPolicy <- function() {
  self <- new.env(parent = emptyenv())
  large <- FALSE
  job <- NULL
  recompute <- FALSE
  leader <- NA_integer_
  # The size of the data checked (n rows, d columns).
  self$sized <- function(n, d) {
    large <<- largeData(n, d)
    invisible(self)
  }
  self$collect <- function() if (large) collectGarbage()
  # Whether the routine holds its standardised copy of the data from one K
  # to the next: it saves a pass over the data per call, but on large data,
  # where that pass is a small part of a call, the copy would be held
  # through the writing of every K's memberships too, adding the data's size
  # to the peak.
  self$holdsData <- function() !large
  # The routine's variables and prepared data let go of (the memory of the
  # prepared data freed at once).
  self$release <- function() {
    if (!is.null(job$prepared)) .Call("RKorvane_releaseData", job$prepared, PACKAGE = "RKorvane")
    job$prepared <- NULL
    job$variables <- NULL
  }
  # The job whose memberships are held; its plan decides whether they can
  # be recomputed: only runs made in this process have their estimate here.
  self$follow <- function(fitted, plan) {
    job <<- fitted
    recompute <<- plan$cores == 1L && job$keep == "chosen" && !job$drawsMissing
    invisible(self)
  }
  # After the runs of the k-th K (`results` every run, `kept` the run kept
  # per K, `rows` the criteria rows): `results` with only the memberships
  # the policy holds. The caller collects (collect()) once it has let go of
  # the list it passed, which holds the memberships dropped here.
  self$afterK <- function(results, kept, rows, k) {
    if (job$keep == "chosen") {
      value <- rows[[k]][[job$criterion]]
      if (!is.na(value) && (is.na(leader) || value < rows[[leader]][[job$criterion]])) {
        if (!is.na(leader)) results[[kept[leader]]] <- withoutMemberships(results[[kept[leader]]])
        leader <<- k
      } else {
        results[[kept[k]]] <- withoutMemberships(results[[kept[k]]])
      }
      if (recompute && !is.na(leader) && k < length(job$nbCluster)) {
        results[[kept[leader]]] <- withoutMemberships(results[[kept[leader]]])
      }
    }
    results
  }
  # The chosen K's `results` with its memberships, recomputed when they
  # were not held (`rerun()` makes its run again).
  self$restore <- function(results, plan, rerun) {
    if (!recompute || nrow(results@proba) == job$n) return(results)
    recomputedMemberships(results, attr(results, "estimate"), job$prepared, plan$strategy,
                          plan$threads, rerun)
  }
  self
}

collectGarbage <- function() invisible(gc(verbose = FALSE))

# Whether n rows of d columns are data whose temporaries korvane() collects
# as it goes (see memoryPolicy()).
largeData <- function(n, d) as.numeric(n) * d >= 1e7
