// Regularised incomplete gamma ratio against R's pgamma (both tails), one
// case per branch of the algorithm, plus identities.
#include "statistics/GammaRatio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ReferenceTable.h"
#include "sdk/Exceptions.h"

namespace {

using ORB::Funct::gammaRatio;
constexpr double kEps = 2.220446049250313e-16;

// Tolerance shared by the branches: 1e-13 relative, widened by 16 eps per
// unit of |ln(reference)|. Deep tails are exp(-D) with D up to ~600 (Loader's
// deviance term, the exponent of the normal density in the asymptotic
// expansion); D carries an absolute error of a few eps times its magnitude,
// which becomes that relative error of the result whatever the algorithm.
double tolerance(double reference, double atol) {
  const double logScale = (reference > 0.0) ? std::abs(std::log(reference)) : 0.0;
  return (1e-13 + 16 * kEps * logScale) * std::abs(reference) + atol;
}

struct BranchCase {
  std::string branch;
  double atolQ;  // absolute floor on Q (see the instantiation)
};

class GammaRatioReference : public ::testing::TestWithParam<BranchCase> {};

TEST_P(GammaRatioReference, BothTailsMatchR) {
  orbtest::ReferenceTable table("gammaratio.csv");
  double worstP = 0.0, worstQ = 0.0;
  int nbRows = 0;
  for (std::size_t i = 0; i < table.nbRows(); ++i) {
    if (table.text(i, "branch") != GetParam().branch) continue;
    ++nbRows;
    const double a = table.value(i, "a"), x = table.value(i, "x");
    const double P = table.value(i, "P"), Q = table.value(i, "Q");
    EXPECT_NEAR(gammaRatio(a, x, true), P, tolerance(P, 0.0)) << "P(" << a << "," << x << ")";
    EXPECT_NEAR(gammaRatio(a, x, false), Q, tolerance(Q, GetParam().atolQ))
        << "Q(" << a << "," << x << ")";
    worstP = std::max(worstP, orbtest::relativeError(gammaRatio(a, x, true), P));
    worstQ = std::max(worstQ, orbtest::relativeError(gammaRatio(a, x, false), Q));
  }
  EXPECT_GE(nbRows, 10);
  std::cout << "[ worst    ] gammaRatio " << GetParam().branch << ": P " << worstP << ", Q "
            << worstQ << "\n";
}

// For x <= 1 the upper tail is e^x R h - expm1(a ln x - gammaLn(1 + a)); for a
// tiny shape gammaLn(1 + a) = ln Gamma(1 + a) is the logarithm of a value
// within a of 1 and has an absolute error of ~eps, so Q (itself of order a)
// is only accurate to ~4e-16 absolutely (relative 6e-8 at a = 1e-8).
INSTANTIATE_TEST_SUITE_P(Branches, GammaRatioReference,
                         ::testing::Values(BranchCase{"smallx", 4e-16}, BranchCase{"series", 0.0},
                                           BranchCase{"recurrence", 0.0},
                                           BranchCase{"fraction", 0.0},
                                           BranchCase{"asymptotic", 0.0}),
                         [](const ::testing::TestParamInfo<BranchCase>& info) {
                           return info.param.branch;
                         });

TEST(GammaRatio, IdentitiesWithoutReference) {
  for (double a : {0.2, 1.0, 3.5, 40.0, 120.0, 2000.0}) {
    for (double x : {0.3, 1.0, 2.0, 0.8 * a, a, 1.2 * a, 3.0 * a}) {
      // P + Q = 1 (4 eps)
      EXPECT_NEAR(gammaRatio(a, x, true) + gammaRatio(a, x, false), 1.0, 4 * kEps) << a << "," << x;
      // P(a + 1, x) = P(a, x) - x^a e^-x / Gamma(a + 1), relative to P(a, x)
      // (the deep tails, down to 1e-262, are exp(-D) as in tolerance())
      const double step = std::exp(a * std::log(x) - x - std::lgamma(a + 1.0));
      const double P = gammaRatio(a, x, true);
      EXPECT_NEAR(gammaRatio(a + 1.0, x, true), P - step, tolerance(P, 0.0)) << a << "," << x;
    }
  }
  for (double x : {0.01, 0.5, 1.0, 2.0, 10.0, 100.0}) {
    // Q(1, x) = e^-x: 1e-14 plus 16 eps per unit of the exponent x
    EXPECT_NEAR(gammaRatio(1.0, x, false), std::exp(-x), (1e-14 + 16 * kEps * x) * std::exp(-x))
        << x;
  }
}

TEST(GammaRatio, SpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(gammaRatio(2.0, 0.0, true), 0.0);
  EXPECT_EQ(gammaRatio(2.0, 0.0, false), 1.0);
  EXPECT_EQ(gammaRatio(2.0, -1.0, true), 0.0);
  EXPECT_EQ(gammaRatio(2.0, inf, true), 1.0);
  EXPECT_EQ(gammaRatio(2.0, inf, false), 0.0);
  EXPECT_TRUE(std::isnan(gammaRatio(2.0, std::nan(""), true)));
  EXPECT_TRUE(std::isnan(gammaRatio(std::nan(""), 1.0, true)));
  EXPECT_EQ(ORB::Funct::gammaRatioP(3.0, 2.0), gammaRatio(3.0, 2.0, true));
  EXPECT_EQ(ORB::Funct::gammaRatioQ(3.0, 2.0), gammaRatio(3.0, 2.0, false));
  for (double a : {0.0, -1.0}) {
    try {
      gammaRatio(a, 1.0, true);
      FAIL() << "no exception for a = " << a;
    } catch (const ORB::domain_error& e) {
      EXPECT_EQ(e.message(), "Funct::gammaRatio(a,x,lower_tail) Negative parameter a");
    }
  }
}

}  // namespace
