# The demonstration run by `make demo`: clusters data sets shipped with R the
# way a user would, and shows what a user would look at.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) > 0L) .libPaths(c(args[1], .libPaths()))
library(RKorvane)

# With verbose = TRUE the routine prints the data map and the parameters;
# keep them for the end of each section, where the verbose print-out belongs.
quiet <- function(expr) {
  printed <- utils::capture.output(value <- expr)
  attr(value, "printed") <- printed
  value
}
section <- function(title) cat("\n", strrep("=", 72), "\n", title, "\n", strrep("=", 72), "\n", sep = "")
strategy <- korvaneStrategy()

section("iris[, 1:4], one Gaussian_sjk data set, K = 3")
set.seed(1)
vars <- lapply(names(iris)[1:4], function(name)
  korvaneVariable(iris[[name]], id = "iris", model = "Gaussian_sjk"))
fit <- quiet(korvaneCluster(vars, nbCluster = 3L, strategy = strategy, verbose = TRUE))
print(fit@results)
cat("\nPartition against the species:\n")
print(table(cluster = fit@results@partition, species = iris$Species))
cat("\nEstimated means (clusters by variables):\n")
print(fit@results@parameters$iris$mean)
cat("\nWhat the routine printed:\n")
writeLines(attr(fit, "printed"))

section("faithful, both variables Gaussian_sjk, K = 2")
set.seed(2)
vars <- lapply(names(faithful), function(name)
  korvaneVariable(faithful[[name]], id = "faithful", model = "Gaussian_sjk"))
fit <- quiet(korvaneCluster(vars, nbCluster = 2L, strategy = strategy))
print(fit@results)
print(fit@results@parameters$faithful[c("mean", "sigma")])

section("faithful$waiting alone, Gamma_ajk_bjk, K = 2")
set.seed(3)
vars <- list(korvaneVariable(faithful$waiting, id = "waiting", model = "Gamma_ajk_bjk"))
gammaFit <- quiet(korvaneCluster(vars, nbCluster = 2L, strategy = strategy))
print(gammaFit@results)
p <- gammaFit@results@parameters$waiting
cat("shapes:", format(p$shape, digits = 4), " scales:", format(p$scale, digits = 4),
    " cluster means:", format(p$shape * p$scale, digits = 4), "\n")

section("faithful mixed: eruptions Gaussian_sjk, waiting Gamma_ajk_bjk, K = 2")
set.seed(4)
vars <- list(korvaneVariable(faithful$eruptions, id = "eruptions", model = "Gaussian_sjk"),
             korvaneVariable(faithful$waiting, id = "waiting", model = "Gamma_ajk_bjk"))
mixed <- quiet(korvaneCluster(vars, nbCluster = 2L, strategy = strategy))
print(mixed@results)
cat("\nAgreement with the Gaussian fit of both variables:\n")
print(table(mixed = mixed@results@partition, gaussian = fit@results@partition))

section("korvane(): iris[, 1:4] over K = 1 to 5, K chosen by ICL")
# One call on a data frame: every K fitted, the criteria compared, the best kept.
set.seed(5)
chosen <- korvane(iris[, 1:4], nbCluster = 1:5)
print(summary(chosen))
cat("\nMAP classification against the species:\n")
print(table(cluster = chosen@classification, species = iris$Species))
cat("\nBIC() from stats:", format(BIC(chosen)), "\n")
build <- if (length(args) > 0L) dirname(args[1]) else "build"
# Every picture goes into one folder, listed at the end.
plots <- file.path(build, "demo-plots")
dir.create(plots, showWarnings = FALSE, recursive = TRUE)
saved <- character(0)
savePlot <- function(name, draw, width = 900, height = 800) {
  file <- file.path(plots, paste0(name, ".png"))
  grDevices::png(file, width = width, height = height)
  draw()
  invisible(grDevices::dev.off())
  saved <<- c(saved, file)
}
views <- c("criteria", "classification", "uncertainty", "density", "profile", "discrimination")
for (what in views) savePlot(paste0("iris-", what), function() plot(chosen, what = what))
set.seed(6)
waiting <- korvane(faithful[, "waiting", drop = FALSE], nbCluster = 1:4, models = "Gamma_ajk_bjk")
cat("\nfaithful$waiting, Gamma_ajk_bjk: K =", waiting@nbCluster, "chosen by ICL\n")
savePlot("waiting-density", function() plot(waiting, what = "density"), 800, 600)

section("Tidy results: tidy(), glance(), augment(), as.data.frame(), $")
print(head(tidy(chosen)))
print(glance(chosen))
print(head(augment(chosen), 3))
cat("\nchosen$G =", chosen$G, "; chosen$BIC:\n")
print(chosen$BIC)

section("korvane(): MASS::Cars93 as it comes, every kind of column, K = 1 to 4")
# Price is positive (Gamma), the number of passengers a count (Poisson), the
# factors categorical; the other numeric columns Gaussian.
cars <- MASS::Cars93[, c("Price", "MPG.city", "Horsepower", "Type", "AirBags", "DriveTrain",
                         "Origin", "Passengers")]
set.seed(7)
carsFit <- korvane(cars, nbCluster = 1:4, nbRun = 2L,
                   models = c(Price = "Gamma_ajk_bjk", Passengers = "Poisson_ljk"))
print(summary(carsFit))
cat("\nMAP classification against the type of car:\n")
print(table(cluster = carsFit@classification, type = cars$Type))
cat("\nTwo new cars:\n")
print(predict(carsFit, cars[c(1, 50), ]))
for (what in c(views, "levels")) savePlot(paste0("cars93-", what), function() plot(carsFit, what = what))

section("korvane(): MASS::survey with its factors and missing values, K = 1 to 4")
set.seed(8)
surveyFit <- korvane(MASS::survey, nbCluster = 1:4, nbRun = 2L,
                     strategy = korvaneStrategy(nbEMIter = 200L, missing = "sample"))
surveyFit
cat("\nSex by cluster:\n")
print(coef(surveyFit)$Categorical_pjk$proba$Sex, digits = 3)
cat("\nThe missing cells drawn inside the mixture:\n")
print(head(surveyFit@results@imputed))
for (what in c(views, "levels")) savePlot(paste0("survey-", what), function() plot(surveyFit, what = what))

section("korvane(): 200,000 rows, 6 columns (three Gaussian, two Gamma, a factor), K = 1 to 4")
set.seed(9)
n <- 2e5
group <- sample.int(3, n, replace = TRUE, prob = c(0.5, 0.3, 0.2))
big <- data.frame(x1 = rnorm(n, c(0, 3, 0)[group]), x2 = rnorm(n, c(0, 0, 3)[group]),
                  x3 = rnorm(n, c(0, 1.5, -1.5)[group], c(1, 0.5, 2)[group]),
                  g1 = rgamma(n, c(2, 6, 12)[group]), g2 = rgamma(n, c(8, 3, 5)[group]),
                  f = factor(c("a", "b", "c")[ifelse(runif(n) < 0.7, group, sample.int(3, n, TRUE))]))
started <- proc.time()[["elapsed"]]
bigFit <- korvane(big, nbCluster = 1:4, models = c(g1 = "Gamma_ajk_bjk", g2 = "Gamma_ajk_bjk"))
cat(sprintf("%.1f s\n", proc.time()[["elapsed"]] - started))
bigFit
print(table(cluster = bigFit@classification, truth = group))
for (what in c(views, "levels")) savePlot(paste0("n2e5-", what), function() plot(bigFit, what = what))

cat("\nPlots saved in ", plots, ":\n", sep = "")
cat(paste0("  ", basename(saved)), sep = "\n")
