#!/usr/bin/env Rscript
# Writes the reference tables read by the C++ tests of the numerics
# (tests/cpp/statistics/*_test.cpp) into tests/cpp/data/, using R's own
# special functions and distribution functions as the independent reference.
# Run from the repository root:  Rscript tools/make-reference-tables.R
# Values are written with 17 significant digits (exact round trip of doubles).

out_dir <- file.path("tests", "cpp", "data")
if (!dir.exists(out_dir)) stop("run from the repository root (", out_dir, " not found)")

fmt <- function(v) ifelse(is.na(v), "NaN",
                   ifelse(is.infinite(v), ifelse(v > 0, "inf", "-inf"), sprintf("%.17g", v)))
write_table <- function(df, name) {
  for (j in seq_along(df)) if (is.numeric(df[[j]])) df[[j]] <- fmt(df[[j]])
  write.table(df, file.path(out_dir, name), sep = ",", quote = FALSE, row.names = FALSE)
  cat("wrote", name, "(", nrow(df), "rows )\n")
}

# ---- gamma, lgamma: positive arguments 1e-8 .. 1e4, integers, half-integers,
# ---- negative non-integers in each branch (|z| <= 8, 8 < |z| <= 16, > 16)
pos <- sort(unique(c(10^seq(-8, 4, by = 0.125), 0.3, 0.7, 1.5, 2.5, 3.3, 7.9, 8.01, 9.5,
                     12.345, 15.99, 16.01, 20.5, 49.5, 50.5, 99.7, 170.2, 171.5)))
ints <- c(1:60, 100, 170)
neg <- c(-1e-8, -0.3, -0.5, -0.7, -1.5, -2.3, -3.7, -5.5, -7.9, -8.2, -10.25, -12.5, -15.5,
         -15.9, -16.3, -20.5, -25.1, -33.7, -50.7, -100.3, -150.6, -170.4)
z <- c(pos, ints, neg)
g <- gamma(z)
write_table(data.frame(z = z, gamma = ifelse(is.finite(g), g, NA), lgamma = lgamma(z)),
            "gamma.csv")

# ---- digamma: positive grid, integers 1..25, negative non-integers
zp <- c(10^seq(-8, 4, by = 0.125), 1:25, 0.5, 1.4616321449683622, 2.5, 9.99, 10.5, 20.5,
        -1e-8, -0.3, -0.5, -1.5, -2.3, -7.9, -10.25, -20.7, -100.3)
write_table(data.frame(x = zp, psi = digamma(zp)), "psi.csv")

# ---- constant tables: n!, ln n!, Gamma(n + 1/2) and the Stirling error.
# The Stirling error comes from R's internal stirlerr through the Gamma
# density at its mode: dgamma(z, shape = z + 1) = exp(-E(z)) / sqrt(2 pi z).
n <- 0:99
stirling <- function(zz) -log(dgamma(zz, shape = zz + 1) * sqrt(2 * pi * zz))
write_table(data.frame(n = n,
                       factorial = ifelse(n <= 50, factorial(n), NA),
                       lfactorial = ifelse(n <= 50, lfactorial(n), NA),
                       gammahalf = ifelse(n < 50, gamma(n + 0.5), NA),
                       stirling = ifelse(n == 0, 0, stirling(n)),
                       stirlinghalf = stirling(n + 0.5)),
            "tables.csv")

# ---- regularised incomplete gamma ratio P and Q (pgamma both tails), with
# ---- the branch the algorithm takes for each (a, x)
grid <- rbind(
  expand.grid(a = c(1e-8, 1e-3, 0.1, 0.5, 1, 2.5, 10, 50, 150),
              x = c(1e-8, 1e-4, 0.01, 0.1, 0.5, 0.9, 1)),
  do.call(rbind, lapply(c(5, 20, 100, 500, 1e4), function(a)
    data.frame(a = a, x = pmax(a * c(0.05, 0.3, 0.5, 0.7, 0.74), 1.01)))),
  do.call(rbind, lapply(c(1.5, 3, 10, 50, 99.5, 300), function(a)
    data.frame(a = a, x = a / 0.75 * c(1.01, 1.5, 3, 10)))),
  expand.grid(a = c(1e-3, 0.1, 0.5, 1), x = c(1.5, 3, 10, 50, 200, 700)),
  do.call(rbind, lapply(c(2, 10, 50, 99), function(a)
    data.frame(a = a, x = a * c(0.8, 0.95, 1.05, 1.3)))),
  do.call(rbind, lapply(c(100, 150, 1000, 1e4), function(a)
    data.frame(a = a, x = a * c(0.76, 0.9, 0.99, 1, 1.01, 1.1, 1.3))))
)
branch <- with(grid, ifelse(x <= 1, "smallx",
                ifelse(x < 0.75 * a, "series",
                ifelse(0.75 * x > a, ifelse(a > 1, "recurrence", "fraction"),
                ifelse(a < 100, ifelse(a > x, "series", ifelse(a > 1, "recurrence", "fraction")),
                       "asymptotic")))))
write_table(data.frame(branch = branch, a = grid$a, x = grid$x,
                       P = pgamma(grid$x, grid$a, lower.tail = TRUE),
                       Q = pgamma(grid$x, grid$a, lower.tail = FALSE)),
            "gammaratio.csv")

# ---- Poisson density for real counts: lambda^x e^-lambda / Gamma(x + 1) is
# ---- the Gamma(x + 1, 1) density at lambda
pg <- expand.grid(x = c(0.3, 1, 2.5, 7.5, 15.3, 16.5, 33.3, 99.5, 150.2, 10000.5),
                  lambda = c(0.1, 1, 5, 20, 100, 10000))
write_table(data.frame(x = pg$x, lambda = pg$lambda,
                       pdf = dgamma(pg$lambda, shape = pg$x + 1),
                       lnpdf = dgamma(pg$lambda, shape = pg$x + 1, log = TRUE)),
            "poisson.csv")

# ---- Poisson log-density at whole counts, R's dpois, for the count model:
# ---- counts 0 .. 5000 around and far from the rates, rates 0.01 .. 2000
dg <- expand.grid(x = c(0, 1, 2, 3, 7, 12, 40, 99, 100, 101, 500, 1999, 2000, 5000),
                  lambda = c(0.01, 0.5, 1, 3.7, 12, 100, 2000))
write_table(data.frame(x = dg$x, lambda = dg$lambda,
                       lnpdf = dpois(dg$x, dg$lambda, log = TRUE)),
            "dpois.csv")

# ---- Gamma law density (shape a, scale b)
gg <- expand.grid(x = c(1e-8, 0.01, 0.5, 1, 3, 10, 100, 1e4),
                  a = c(0.3, 1, 2.5, 7.5, 100), b = c(0.5, 2))
write_table(data.frame(x = gg$x, a = gg$a, b = gg$b,
                       pdf = dgamma(gg$x, shape = gg$a, scale = gg$b),
                       lpdf = dgamma(gg$x, shape = gg$a, scale = gg$b, log = TRUE)),
            "gammalaw.csv")

# ---- Gamma law log-density at extreme arguments: denormal, tiny and huge x,
# ---- shapes 0.05 .. 1e4. Only the log-density is written: for shape < 1
# ---- and denormal x R's dgamma multiplies a denormal Poisson density by
# ---- shape / x and loses digits (dgamma(4.9e-324, 0.999) is 2, not 2.104),
# ---- so the tests compare the density with exp() of this column.
ge <- expand.grid(x = c(4.9406564584124654e-324, 1e-320, 1e-315, 1e-310, 2.2250738585072014e-308,
                        1e-300, 1e-100, 1e-20, 1e-8, 0.01, 0.5, 1, 3, 10, 100, 1e4, 1e6, 1e100,
                        1e300, 1.7976931348623157e308),
                  a = c(0.05, 0.3, 0.999, 1, 1.001, 2.5, 7.5, 100, 1e3, 1e4),
                  b = c(0.5, 1, 2))
write_table(data.frame(x = ge$x, a = ge$a, b = ge$b,
                       lpdf = dgamma(ge$x, shape = ge$a, scale = ge$b, log = TRUE)),
            "gammalaw_extreme.csv")

# ---- normal distribution function (lower tail, including tails beyond 4),
# ---- then a grid of step 1/64 over the whole range where R's pnorm is
# ---- neither 0 nor 1, and both sides of each switch of Cody's forms
# ---- (0.46875 sqrt 2 and 4 sqrt 2 = sqrt 32)
zn <- c(-38, -37.5, -35, -30, -20, -12, -8, -6, -5, -4.5, -4.01, -4, -3.99, -3, -2, -1.96,
        -1, -0.663, -0.5, -0.1, 0, 0.1, 0.5, 0.6629, 0.67, 1, 1.96, 2, 3, 3.99, 4, 4.01,
        4.5, 5, 6, 8)
cuts <- c(0.46875 * sqrt(2), sqrt(32))
zn <- c(zn, seq(-37.5, 8.25, by = 1 / 64) + pi / 1000,  # off the dyadic grid: z^2 is rounded
        as.vector(outer(c(-1, 1), as.vector(outer(cuts, c(-1e-9, 0, 1e-9), "+")))))
write_table(data.frame(z = zn, p = pnorm(zn), q = pnorm(zn, lower.tail = FALSE)), "pnorm.csv")

# ---- normal quantile
pq <- c(1e-300, 1e-100, 1e-20, 1e-10, 1e-5, 0.001, 0.01, 0.02, 0.02425, 0.025, 0.1, 0.3, 0.49,
        0.5000001, 0.51, 0.7, 0.9, 0.975, 0.98, 0.99, 0.999, 1 - 1e-5, 1 - 1e-10)
write_table(data.frame(p = pq, q = qnorm(pq)), "qnorm.csv")
# probabilities so small that the refinement step cannot be taken
pqTiny <- c(1e-310, 1e-315, 1e-320, 4.9e-324)
write_table(data.frame(p = pqTiny, q = qnorm(pqTiny)), "qnorm_tiny.csv")

# ==== Mixture models (tests/cpp/models) ====================================

# ---- Normal log-densities cell by cell: x, mu, sigma and dnorm(log = TRUE).
# sigma from 1e-300 to 1e300, x at mu + z sigma and at the ends of the
# doubles. (sigma = 0 follows the toolkit's own rule and is tested there.)
nc <- do.call(rbind, lapply(c(1e-300, 1e-10, 1e-3, 1, 2.5, 1e3, 1e10, 1e300), function(s)
  do.call(rbind, lapply(c(0, -5, 1e10), function(m)
    data.frame(mu = m, sigma = s,
               x = c(m + s * c(0, 0.5, -1, 3, 37.5, -40), 1e-300, -1e300, 1e300))))))
nc <- nc[is.finite(nc$x), ]
write_table(data.frame(x = nc$x, mu = nc$mu, sigma = nc$sigma,
                       lpdf = dnorm(nc$x, nc$mu, nc$sigma, log = TRUE)), "model_normal_cells.csv")

# ---- Gamma log-densities cell by cell: x, shape a, scale b, dgamma(log = TRUE).
# Shapes 0.05 .. 1e4, scales 1e-3 .. 1e3; x at the ends of the doubles and
# around each law's bulk (mode, quantiles).
gc <- do.call(rbind, lapply(c(0.05, 0.3, 1, 1.5, 2.5, 10, 100, 1e3, 1e4), function(a)
  do.call(rbind, lapply(c(1e-3, 1, 1e3), function(b)
    data.frame(a = a, b = b,
               x = unique(c(1e-300, 1e-100, 1e-10, 1e-3, 1, 1e3, 1e10, 1e100, 1e300,
                            a * b * c(0.5, 0.9, 1, 1.01, 1.1, 2),
                            qgamma(c(1e-6, 0.01, 0.5, 0.99), shape = a, scale = b))))))))
gc <- gc[gc$x > 0 & is.finite(gc$x), ]
write_table(data.frame(x = gc$x, a = gc$a, b = gc$b,
                       lpdf = dgamma(gc$x, shape = gc$a, scale = gc$b, log = TRUE)),
            "model_gamma_cells.csv")

# ---- Row sums over three variables for two clusters: the parameters of each
# (cluster, variable), then rows of data with the sum of the log-densities.
set.seed(20240611)
rowsTable <- function(family, p1, p2, draw) {
  x <- matrix(draw(60), ncol = 3)
  do.call(rbind, lapply(1:2, function(k) {
    lp <- sapply(1:3, function(j)
      if (family == "gaussian") dnorm(x[, j], p1[k, j], p2[k, j], log = TRUE)
      else dgamma(x[, j], shape = p1[k, j], scale = p2[k, j], log = TRUE))
    data.frame(family = family, k = k, row = seq_len(nrow(x)),
               x1 = x[, 1], x2 = x[, 2], x3 = x[, 3],
               p11 = p1[k, 1], p12 = p1[k, 2], p13 = p1[k, 3],
               p21 = p2[k, 1], p22 = p2[k, 2], p23 = p2[k, 3], sum = rowSums(lp))
  }))
}
write_table(rbind(
  rowsTable("gaussian", rbind(c(0, -3, 1e3), c(5, 2, 999)), rbind(c(1, 0.01, 20), c(2.5, 3, 1e-2)),
            function(n) c(rnorm(n / 3), rnorm(n / 3, -3, 0.5), rnorm(n / 3, 1e3, 10))),
  rowsTable("gamma", rbind(c(0.3, 2, 150), c(5, 1, 2e3)), rbind(c(2, 0.01, 7), c(0.5, 100, 0.3)),
            function(n) c(rgamma(n / 3, 0.4, scale = 3), rgamma(n / 3, 2, scale = 1e-2),
                          rgamma(n / 3, 200, scale = 5)))),
  "model_rows.csv")

# ---- Maximum-likelihood Gamma shapes of one cluster (all weights 1): for
# each data set, its mean m, the mean of its logarithms l and the root of
# ln a - psi(a) = ln m - l by uniroot (tol 1e-14). For large a the left side
# is computed from its asymptotic series 1/(2a) + 1/(12a^2) - 1/(120a^4) +
# 1/(252a^6), free of the cancellation of ln a - psi(a); the series is used
# above 1e3, where its error is below 1e-20. The data sets go from very
# skewed (shapes near 0.05) to nearly constant (shapes up to ~1e8).
g <- function(a) {
  if (a > 1e3) 1 / (2 * a) + 1 / (12 * a^2) - 1 / (120 * a^4) + 1 / (252 * a^6)
  else log(a) - digamma(a)
}
mlShape <- function(m, l) {
  c0 <- log(m) - l
  uniroot(function(a) g(a) - c0, c(1e-6, 1e12), tol = 1e-14, maxiter = 10000)$root
}
set.seed(7)
sets <- list(
  skewed_two_points = c(1, 1e16),
  skewed_three_points = c(1e-12, 1, 3e2),
  rgamma_0p05 = rgamma(40, shape = 0.05) + 1e-300,
  rgamma_0p1 = rgamma(40, shape = 0.1),
  rgamma_0p5 = rgamma(40, shape = 0.5, scale = 3),
  rgamma_1 = rgamma(40, shape = 1, scale = 1e-3),
  one_to_four = 1:4,
  rgamma_5 = rgamma(40, shape = 5, scale = 1e3),
  rgamma_50 = rgamma(40, shape = 50),
  rgamma_1e3 = rgamma(40, shape = 1e3, scale = 1e-2),
  rgamma_1e4 = rgamma(40, shape = 1e4),
  constant_1em2 = 10 * (1 + 1e-2 * rnorm(30)),
  constant_1em3 = 1e5 * (1 + 1e-3 * rnorm(30)),
  constant_1em4 = 3 * (1 + 1e-4 * rnorm(30)),
  constant_1em5 = 1 + 1e-5 * rnorm(30))
cases <- data.frame(case = names(sets), n = sapply(sets, length),
                    m = sapply(sets, mean), l = sapply(sets, function(x) mean(log(x))))
cases$shape <- mapply(mlShape, cases$m, cases$l)
write_table(cases, "model_gamma_shape.csv")
write_table(data.frame(case = rep(names(sets), sapply(sets, length)), x = unlist(sets, use.names = FALSE)),
            "model_gamma_shape_data.csv")

# ---- the normal and Gamma laws on an interval: ln P(a <= X <= b) from R's
# ---- pnorm / pgamma in log space (each bound's tail from the side where it
# ---- is small), the truncated mean and mean square by integrate(), and for
# ---- the Gamma law E[ln X] by integrate(); the tolerance of each row.
logdiff <- function(x, y) if (y == -Inf) x else x + log1p(-exp(y - x))
normalLnP <- function(a, b, mu, s) {
  al <- (a - mu) / s; be <- (b - mu) / s
  if (al >= 0) logdiff(pnorm(al, lower.tail = FALSE, log.p = TRUE), pnorm(be, lower.tail = FALSE, log.p = TRUE))
  else if (be <= 0) logdiff(pnorm(be, log.p = TRUE), pnorm(al, log.p = TRUE))
  else log(pnorm(be) - pnorm(al))
}
gammaLnP <- function(a, b, shape, scale) {
  if (a / scale >= shape) logdiff(pgamma(a, shape, scale = scale, lower.tail = FALSE, log.p = TRUE),
                                  pgamma(b, shape, scale = scale, lower.tail = FALSE, log.p = TRUE))
  else logdiff(pgamma(b, shape, scale = scale, log.p = TRUE), pgamma(a, shape, scale = scale, log.p = TRUE))
}
moment <- function(f, a, b, lnP) {
  integrate(function(x) f(x), a, b, rel.tol = 1e-13, subdivisions = 1000L)$value / exp(lnP)
}
normalCases <- rbind(
  c(-Inf, Inf, 0, 1), c(-1, 1, 0, 1), c(-Inf, -1.5, 0.3, 2), c(2, Inf, 0, 1), c(0.5, 0.50001, 0, 1),
  c(-Inf, -10, 0, 1), c(-Inf, -40, 0, 1), c(8, Inf, 0, 1), c(30, 31, 0, 1), c(-3, 7, 2, 0.5),
  c(-Inf, 0.2, 5, 3), c(1e3, Inf, 0, 10))
n <- data.frame(law = "normal", a = normalCases[, 1], b = normalCases[, 2], p1 = normalCases[, 3],
                p2 = normalCases[, 4])
n$lnP <- mapply(normalLnP, n$a, n$b, n$p1, n$p2)
n$mean <- n$meanSquare <- n$meanLog <- NaN
for (r in seq_len(nrow(n))) {
  if (n$lnP[r] < -30) next  # integrate() cannot see the mass there: identities only
  lo <- max(n$a[r], n$p1[r] - 40 * n$p2[r]); hi <- min(n$b[r], n$p1[r] + 40 * n$p2[r])
  d <- function(x) dnorm(x, n$p1[r], n$p2[r])
  n$mean[r] <- moment(function(x) x * d(x), lo, hi, n$lnP[r])
  n$meanSquare[r] <- moment(function(x) x^2 * d(x), lo, hi, n$lnP[r])
}
gammaCases <- rbind(
  c(0, Inf, 2, 1), c(0, 0.5, 3, 1), c(0, 1e-3, 0.3, 2), c(4, Inf, 2, 1), c(60, Inf, 2, 1),
  c(1, 2, 10, 0.2), c(0, 1, 200, 0.01), c(2.5, 2.6, 200, 0.01), c(0, 0.1, 8, 0.5), c(5, 9, 1, 1),
  c(0, 20, 0.5, 30), c(100, 200, 30, 2))
g <- data.frame(law = "gamma", a = gammaCases[, 1], b = gammaCases[, 2], p1 = gammaCases[, 3],
                p2 = gammaCases[, 4])
g$lnP <- mapply(gammaLnP, g$a, g$b, g$p1, g$p2)
g$mean <- g$meanSquare <- g$meanLog <- NaN
# The Gamma moments in closed form from R's pgamma (E[X] = a s R(a + 1) / R(a),
# E[X^2] = a (a + 1) s^2 R(a + 2) / R(a)); E[ln X] by integrate() over
# t = ln x, on the part of the interval where the integrand is above e^-60 of
# its largest value (the log-integrand is concave; found by uniroot()).
for (r in seq_len(nrow(g))) {
  a <- g$p1[r]; s <- g$p2[r]
  g$mean[r] <- a * s * exp(gammaLnP(g$a[r], g$b[r], a + 1, s) - g$lnP[r])
  g$meanSquare[r] <- a * (a + 1) * s^2 * exp(gammaLnP(g$a[r], g$b[r], a + 2, s) - g$lnP[r])
  h <- function(t) a * t - exp(t) / s
  lt <- if (g$a[r] > 0) log(g$a[r]) else log(a * s) - 80 / a - 20
  ut <- if (is.finite(g$b[r])) log(g$b[r]) else log(a * s) + log(80 / a + 1) + 5
  tm <- min(max(log(a * s), lt), ut)
  if (h(lt) < h(tm) - 60) lt <- uniroot(function(t) h(t) - h(tm) + 60, c(lt, tm), tol = 1e-12)$root
  if (h(ut) < h(tm) - 60) ut <- uniroot(function(t) h(t) - h(tm) + 60, c(tm, ut), tol = 1e-12)$root
  dt <- function(t) exp(h(t) - h(tm))
  g$meanLog[r] <- integrate(function(t) t * dt(t), lt, ut, rel.tol = 1e-13, subdivisions = 1000L)$value /
    integrate(dt, lt, ut, rel.tol = 1e-13, subdivisions = 1000L)$value
}
# The Poisson law on the counts of [a, b]: ln P from ppois in log space (the
# tail on the side where it is small), the truncated mean and mean square by
# summing x dpois(x) over the counts (up to 60 sd above the mean when b is
# infinite), the terms scaled by their largest.
poissonLnP <- function(a, b, lambda) {
  lo <- ceiling(max(a, 0)); hi <- floor(b)
  if (lo > lambda) logdiff(ppois(lo - 1, lambda, lower.tail = FALSE, log.p = TRUE),
                           if (is.finite(hi)) ppois(hi, lambda, lower.tail = FALSE, log.p = TRUE) else -Inf)
  else if (hi < lambda) logdiff(ppois(hi, lambda, log.p = TRUE),
                                if (lo > 0) ppois(lo - 1, lambda, log.p = TRUE) else -Inf)
  else log1p(-((if (lo > 0) ppois(lo - 1, lambda) else 0) +
               (if (is.finite(hi)) ppois(hi, lambda, lower.tail = FALSE) else 0)))
}
poissonCases <- rbind(
  c(0, Inf, 3), c(0, 2, 3), c(4, Inf, 3), c(0, 0, 0.5), c(2.5, 7.2, 4), c(30, Inf, 2),
  c(0, 5, 200), c(150, 160, 200), c(10, 10, 10), c(0, 3, 1e-3), c(500, Inf, 400), c(1, Inf, 0.01))
pz <- data.frame(law = "poisson", a = poissonCases[, 1], b = poissonCases[, 2], p1 = poissonCases[, 3],
                 p2 = NaN)
pz$lnP <- mapply(poissonLnP, pz$a, pz$b, pz$p1)
pz$mean <- pz$meanSquare <- pz$meanLog <- NaN
for (r in seq_len(nrow(pz))) {
  lambda <- pz$p1[r]
  lo <- ceiling(max(pz$a[r], 0))
  hi <- if (is.finite(pz$b[r])) floor(pz$b[r]) else ceiling(max(lo, lambda) + 60 * sqrt(lambda) + 200)
  x <- lo:hi
  l <- dpois(x, lambda, log = TRUE)
  w <- exp(l - max(l))
  pz$mean[r] <- sum(w * x) / sum(w)
  pz$meanSquare[r] <- sum(w * x^2) / sum(w)
}
intervals <- rbind(n, g, pz)
intervals$tolLnP <- 1e-12     # relative to max(|ln P|, 1)
# [0.5, 0.50001]: the probability of a narrow interval is a difference of
# two close cdfs in R as here, with a relative error near 2e-11 itself.
intervals$tolLnP[intervals$law == "normal" & intervals$b - intervals$a < 1e-3] <- 1e-10
intervals$tolMoment <- 1e-9   # relative: integrate()'s own accuracy
write_table(intervals, "interval.csv")
