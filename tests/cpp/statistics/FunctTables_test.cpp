// The compile-time tables against R (factorial, lfactorial, gamma at
// half-integers, and R's internal Stirling error reached through
// dgamma(z, shape = z + 1) = exp(-E(z)) / sqrt(2 pi z)), and their recurrences.
#include "statistics/FunctTables.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ReferenceTable.h"

namespace {

using namespace ORB::Funct;
constexpr double kEps = 2.220446049250313e-16;

TEST(FunctTables, MatchR) {
  orbtest::ReferenceTable table("tables.csv");
  ASSERT_EQ(table.nbRows(), 100u);
  for (std::size_t i = 0; i < table.nbRows(); ++i) {
    const int n = static_cast<int>(table.value(i, "n"));
    if (n <= 50) {
      // R multiplies in double, one rounding per factor: up to ~n/2 ulps (64 eps)
      EXPECT_NEAR(factorialTable[n], table.value(i, "factorial"), 64 * kEps * factorialTable[n])
          << n;
      // lgamma(n + 1) in R is relative to a few eps (8 eps)
      EXPECT_NEAR(factorialLnTable[n], table.value(i, "lfactorial"), 8 * kEps * factorialLnTable[n])
          << n;
    }
    if (n < 50) {
      // R's gamma above 10 goes through exp(lgamma-like sums): 1e-13 relative
      EXPECT_NEAR(gammaHalfTable[n], table.value(i, "gammahalf"), 1e-13 * gammaHalfTable[n]) << n;
    }
    // the reference carries the rounding of dgamma, sqrt and log: absolute 8 eps
    EXPECT_NEAR(stirlingErrorTable[n], table.value(i, "stirling"), 8 * kEps) << n;
    EXPECT_NEAR(stirlingErrorHalfTable[n], table.value(i, "stirlinghalf"), 8 * kEps) << n;
  }
}

TEST(FunctTables, RecurrencesHoldToTheUlp) {
  for (int n = 1; n <= 50; ++n) {
    EXPECT_NEAR(factorialTable[n], n * factorialTable[n - 1], 2 * kEps * factorialTable[n]) << n;
  }
  for (int n = 1; n < 50; ++n) {
    EXPECT_NEAR(gammaHalfTable[n], (n - 0.5) * gammaHalfTable[n - 1], 2 * kEps * gammaHalfTable[n])
        << n;
  }
  // E(z) - E(z + 1) = (z + 1/2) ln(1 + 1/z) - 1, evaluated in long double
  for (int n = 1; n < 99; ++n) {
    const long double z = n;
    const long double expected = (z + 0.5L) * std::log1p(1.0L / z) - 1.0L;
    EXPECT_NEAR(stirlingErrorTable[n] - stirlingErrorTable[n + 1], static_cast<double>(expected),
                4 * kEps)
        << n;
  }
  EXPECT_EQ(stirlingErrorTable[0], 0.0);
  EXPECT_EQ(gammaHalfTable[0], 1.772453850905516);
  EXPECT_EQ(stirlingErrorTable[1], 0.08106146679532726);
  EXPECT_EQ(stirlingErrorHalfTable[0], 0.15342640972002736);
}

}  // namespace
