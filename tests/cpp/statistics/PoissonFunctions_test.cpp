// Poisson density for real counts in Loader's form against R: for a real x,
// lambda^x e^-lambda / Gamma(x + 1) is R's dgamma(lambda, shape = x + 1).
#include "statistics/PoissonFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ReferenceTable.h"

namespace {

using ORB::Funct::devianceTerm;
using ORB::Funct::poissonLnPdf;
using ORB::Funct::poissonPdf;
constexpr double kEps = 2.220446049250313e-16;

TEST(PoissonFunctions, MatchR) {
  orbtest::ReferenceTable table("poisson.csv");
  double worstPdf = 0.0, worstLn = 0.0;
  for (std::size_t i = 0; i < table.nbRows(); ++i) {
    const double x = table.value(i, "x"), lambda = table.value(i, "lambda");
    const double pdf = table.value(i, "pdf"), lnPdf = table.value(i, "lnpdf");
    // the density is exp(-E - D): relative 1e-13 plus 16 eps per unit of |ln pdf|
    EXPECT_NEAR(poissonPdf(x, lambda), pdf, (1e-13 + 16 * kEps * std::abs(lnPdf)) * pdf)
        << x << "," << lambda;
    // its logarithm: relative 1e-14, absolute 1e-14 where it crosses 0
    EXPECT_NEAR(poissonLnPdf(x, lambda), lnPdf, 1e-14 * std::max(std::abs(lnPdf), 1.0))
        << x << "," << lambda;
    worstPdf = std::max(worstPdf, orbtest::relativeError(poissonPdf(x, lambda), pdf));
    worstLn = std::max(worstLn, orbtest::relativeError(poissonLnPdf(x, lambda), lnPdf));
  }
  std::cout << "[ worst    ] poissonPdf " << worstPdf << ", poissonLnPdf " << worstLn << "\n";
}

TEST(PoissonFunctions, DevianceSeriesJoinsClosedForm) {
  // |v| below and above 1/8, v = (x - l)/(x + l), against the closed form in
  // long double. The series keeps 2e-15 relative; the closed form (used for
  // |v| >= 1/8) cancels and is good to 4 eps (|x ln(x/l)| + l + x) absolutely.
  for (double x : {7.7, 8.9, 9.0, 11.0, 11.2, 12.9}) {
    const double l = 10.0;
    const long double lx = x, ll = l;
    const double closed = static_cast<double>(lx * std::log(lx / ll) + ll - lx);
    const bool series = std::abs((x - l) / (x + l)) < 0.125;
    const double tol = series ? 2e-15 * closed : 4 * kEps * (std::abs(x * std::log(x / l)) + l + x);
    EXPECT_NEAR(devianceTerm(x, l), closed, tol) << x;
  }
  EXPECT_EQ(devianceTerm(0.0, 3.0), 3.0);
  EXPECT_EQ(devianceTerm(3.0, 3.0), 0.0);
  // close to the mode the series keeps relative accuracy where the closed form cannot:
  // D(l(1 + d), l) = l((1 + d) ln(1 + d) - d) ~ l d^2 / 2
  // D(l(1 + d), l) = l ((1 + d) ln(1 + d) - d) = l (d^2/2 - d^3/6 + d^4/12 - ...), 1e-14
  const double l = 1e6, x = l + 0.1;
  const long double d = (static_cast<long double>(x) - l) / l;
  const double expected = static_cast<double>(l * (d * d / 2 - d * d * d / 6 + d * d * d * d / 12));
  EXPECT_NEAR(devianceTerm(x, l), expected, 1e-14 * expected);
}

TEST(PoissonFunctions, SpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_DOUBLE_EQ(poissonPdf(0.0, 2.0), std::exp(-2.0));
  EXPECT_EQ(poissonLnPdf(0.0, 2.0), -2.0);
  EXPECT_EQ(poissonLnPdf(3.0, 0.0), -inf);
  EXPECT_EQ(poissonLnPdf(0.0, 0.0), 0.0);
  EXPECT_EQ(poissonPdf(0.0, 0.0), 1.0);
  EXPECT_EQ(poissonPdf(2.0, 0.0), 0.0);
  EXPECT_EQ(poissonPdf(-1.0, 2.0), 0.0);
  EXPECT_EQ(poissonLnPdf(-1.0, 2.0), -inf);
  EXPECT_EQ(poissonPdf(3, 2.5), poissonPdf(3.0, 2.5));
  EXPECT_EQ(poissonLnPdf(3, 2.5), poissonLnPdf(3.0, 2.5));
  EXPECT_TRUE(std::isnan(poissonPdf(std::nan(""), 1.0)));
}

}  // namespace
