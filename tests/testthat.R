library(testthat)
library(RKorvane)

test_check("RKorvane")
