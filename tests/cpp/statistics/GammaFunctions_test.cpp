// Gamma function, its logarithm, the Stirling error and the factorials,
// against R's gamma, lgamma and factorial (tables written by
// tools/make-reference-tables.R) and against identities that need no reference.
#include "statistics/GammaFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "ReferenceTable.h"
#include "sdk/Exceptions.h"
#include "sdk/TypeToString.h"
#include "statistics/FunctTables.h"

namespace {

using ORB::Funct::factorial;
using ORB::Funct::factorialLn;
using ORB::Funct::gamma;
using ORB::Funct::gammaLn;
using ORB::Funct::gammaLnStirlingError;
constexpr double kEps = 2.220446049250313e-16;
constexpr double kInf = std::numeric_limits<double>::infinity();

// One region of the argument axis with its tolerance:
// |value - reference| <= rtol |reference| + atol.
struct Region {
  std::string name;
  std::function<bool(double)> contains;
  double rtol;
  double atol;  // absolute floor, for values near a zero of the function
};

class GammaReference : public ::testing::TestWithParam<Region> {};

TEST_P(GammaReference, MatchesR) {
  const Region& region = GetParam();
  orbtest::ReferenceTable table("gamma.csv");
  double worst = 0.0;
  int nbRows = 0;
  for (std::size_t i = 0; i < table.nbRows(); ++i) {
    const double z = table.value(i, "z");
    if (!region.contains(z)) continue;
    ++nbRows;
    const double ref = table.value(i, "gamma");
    if (!std::isnan(ref)) {
      EXPECT_NEAR(gamma(z), ref, region.rtol * std::abs(ref)) << "gamma(" << z << ")";
      worst = std::max(worst, orbtest::relativeError(gamma(z), ref));
    }
  }
  EXPECT_GT(nbRows, 0);
  std::cout << "[ worst    ] gamma on " << region.name << ": " << worst << "\n";
}

// Positive arguments up to 8 (tables, Lanczos sum and upward product): 3e-14.
// Up to 171.6 (Stirling): 1e-13, since exp((z - 1/2)(ln z - 1)) amplifies the
// rounding of an argument of magnitude up to 706 (706 eps = 1.6e-13 at worst).
// Negative non-integers: 2e-13, since sin(pi g) is evaluated on the rounded
// product pi g, whose absolute error grows like g eps (R uses an exact sinpi).
INSTANTIATE_TEST_SUITE_P(
    Regions, GammaReference,
    ::testing::Values(Region{"PositiveUpTo8", [](double z) { return z > 0 && z <= 8; }, 3e-14, 0},
                      Region{"PositiveAbove8", [](double z) { return z > 8; }, 1e-13, 0},
                      Region{"Negative", [](double z) { return z < 0; }, 2e-13, 0}),
    [](const ::testing::TestParamInfo<Region>& info) { return info.param.name; });

class GammaLnReference : public ::testing::TestWithParam<Region> {};

TEST_P(GammaLnReference, MatchesR) {
  const Region& region = GetParam();
  orbtest::ReferenceTable table("gamma.csv");
  double worst = 0.0;
  for (std::size_t i = 0; i < table.nbRows(); ++i) {
    const double z = table.value(i, "z");
    if (!region.contains(z)) continue;
    const double ref = table.value(i, "lgamma");
    EXPECT_NEAR(gammaLn(z), ref, region.rtol * std::abs(ref) + region.atol)
        << "gammaLn(" << z << ")";
    worst = std::max(worst, orbtest::relativeError(gammaLn(z), ref));
  }
  std::cout << "[ worst    ] gammaLn on " << region.name << ": " << worst << "\n";
}

// Up to |z| = 16 gammaLn is ln|gamma|: it inherits the relative error of gamma
// (up to 3e-14 there, from the 21-term Lanczos sum) as an absolute error, which
// matters near the zeros of ln Gamma (z = 1 and 2): absolute floor 3e-14.
// Above 16 (Stirling) and for the negative reflection branch the result is
// relative to 1e-14 and 2e-14.
INSTANTIATE_TEST_SUITE_P(
    Regions, GammaLnReference,
    ::testing::Values(Region{"PositiveUpTo16", [](double z) { return z > 0 && z <= 16; }, 1e-14,
                             3e-14},
                      Region{"PositiveAbove16", [](double z) { return z > 16; }, 1e-14, 0},
                      Region{"Negative", [](double z) { return z < 0; }, 2e-14, 3e-14}),
    [](const ::testing::TestParamInfo<Region>& info) { return info.param.name; });

TEST(GammaFunctions, IdentitiesWithoutReference) {
  // Gamma(x + 1) = x Gamma(x) across the branch limits 8 and 16 (1e-13)
  for (double x : {0.1, 0.37, 1.7, 7.2, 7.9, 8.3, 15.4, 15.9, 16.2, 40.3}) {
    EXPECT_NEAR(gamma(x + 1.0), x * gamma(x), 1e-13 * x * gamma(x)) << x;
  }
  // reflection Gamma(z) Gamma(1 - z) = pi / sin(pi z) (1e-13)
  for (double z : {-0.3, -2.7, -9.6, -15.2}) {
    const double expected = M_PI / std::sin(M_PI * z);
    EXPECT_NEAR(gamma(z) * gamma(1.0 - z), expected, 1e-13 * std::abs(expected)) << z;
  }
}

TEST(GammaFunctions, SpecialValues) {
  EXPECT_EQ(gamma(5.0), 24.0);
  EXPECT_DOUBLE_EQ(gamma(0.5), 1.772453850905516);
  EXPECT_DOUBLE_EQ(gamma(-0.5), -2.0 * 1.772453850905516);
  EXPECT_TRUE(std::isfinite(gamma(171.5)));
  EXPECT_EQ(gamma(172.5), kInf);  // exp overflows in gammaStirling
  EXPECT_TRUE(std::isnan(gamma(std::nan(""))));
  EXPECT_TRUE(std::isnan(gammaLn(std::nan(""))));
  EXPECT_EQ(gammaLn(100.0), ORB::Funct::gammaLnStirling(100.0));
  EXPECT_EQ(gammaLnStirlingError(1.0), 0.08106146679532726);
  EXPECT_EQ(gammaLnStirlingError(0.5), 0.15342640972002736);
  EXPECT_EQ(factorial(60), gamma(61.0));
  EXPECT_EQ(factorial(4.0), 24.0);
  EXPECT_EQ(factorialLn(1), 0.0);
  EXPECT_EQ(factorial(ORB::missingInt), 2147483647.0);  // the integer NA passes through
  EXPECT_TRUE(std::isnan(gammaLnStirlingError(ORB::missingInt)));
}

struct ErrorCase {
  std::string name;
  std::function<void()> call;
  std::string text;
};

class GammaFunctionErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(GammaFunctionErrors, ThrowBareSentence) {
  try {
    GetParam().call();
    FAIL() << "no exception";
  } catch (const ORB::domain_error& e) {
    EXPECT_EQ(e.message(), GetParam().text);
  }
}

const std::string kGammaText = "Funct::gamma(z) Null or Negative integer argument";
const std::string kGammaLnText = "Funct::gammaLn(z) Null or Negative integer argument";
const std::string kStirlingText =
    "Funct::gammaLnStirlingError(z) Null or Negative integer argument";
const std::string kFactorialX = "Funct::factorial(x) negative or not discrete argument";
const std::string kFactorialN = "Funct::factorial(n) Negative int argument";

INSTANTIATE_TEST_SUITE_P(
    Cases, GammaFunctionErrors,
    ::testing::Values(ErrorCase{"GammaZero", [] { gamma(0.0); }, kGammaText},
                      ErrorCase{"GammaMinus3", [] { gamma(-3.0); }, kGammaText},
                      ErrorCase{"GammaInfinite", [] { gamma(kInf); }, kGammaText},
                      ErrorCase{"GammaLnMinus2", [] { gammaLn(-2.0); }, kGammaLnText},
                      ErrorCase{"GammaLnMinusInfinite", [] { gammaLn(-kInf); }, kGammaLnText},
                      ErrorCase{"StirlingMinusHalf", [] { gammaLnStirlingError(-0.5); },
                                kStirlingText},
                      ErrorCase{"StirlingIntZero", [] { gammaLnStirlingError(0); }, kStirlingText},
                      ErrorCase{"FactorialHalf", [] { factorial(3.5); }, kFactorialX},
                      ErrorCase{"FactorialMinusOne", [] { factorial(-1.0); }, kFactorialX},
                      ErrorCase{"FactorialLnHalf", [] { factorialLn(2.5); }, kFactorialX},
                      ErrorCase{"FactorialIntNegative", [] { factorial(-1); }, kFactorialN},
                      ErrorCase{"FactorialLnIntNegative", [] { factorialLn(-4); }, kFactorialN}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

}  // namespace
