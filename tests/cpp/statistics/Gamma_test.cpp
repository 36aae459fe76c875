// Gamma law: densities against R's dgamma, cdf through the gamma ratio, the
// three samplers, the failures.
#include "statistics/Gamma.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ReferenceTable.h"
#include "sdk/Exceptions.h"
#include "statistics/GammaRatio.h"
#include "statistics/GeneratorRegistry.h"

namespace {

using ORB::Law::Gamma;
constexpr double kEps = 2.220446049250313e-16;
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Gamma, DensitiesMatchR) {
  orbtest::ReferenceTable table("gammalaw.csv");
  double worstPdf = 0.0, worstLpdf = 0.0;
  for (std::size_t i = 0; i < table.nbRows(); ++i) {
    const double x = table.value(i, "x"), a = table.value(i, "a"), b = table.value(i, "b");
    const double pdf = table.value(i, "pdf"), lpdf = table.value(i, "lpdf");
    Gamma law(a, b);
    // pdf = exp(-E - D) / ...: 1e-13 relative plus 16 eps per unit of |ln pdf|
    EXPECT_NEAR(law.pdf(x), pdf, (1e-13 + 16 * kEps * std::abs(lpdf)) * pdf)
        << x << "," << a << "," << b;
    // lpdf: 1e-14 relative, 1e-14 absolute where it crosses 0
    EXPECT_NEAR(law.lpdf(x), lpdf, 1e-14 * std::max(std::abs(lpdf), 1.0))
        << x << "," << a << "," << b;
    EXPECT_EQ(Gamma::lpdf(x, a, b), law.lpdf(x));
    worstPdf = std::max(worstPdf, orbtest::relativeError(law.pdf(x), pdf));
    worstLpdf = std::max(worstLpdf, orbtest::relativeError(law.lpdf(x), lpdf));
  }
  std::cout << "[ worst    ] Gamma::pdf " << worstPdf << ", Gamma::lpdf " << worstLpdf << "\n";
}

// Denormal, tiny and huge x, shapes 0.05 .. 1e4, scales 0.5, 1, 2. The
// log-density to 1e-14 relative (1e-14 absolute where it crosses 0) or the
// same infinity, plus 2 eps |ln x|: for a < 1 and tiny x it is the sum of
// ln(a/x) ~ -ln x and a Poisson log-density of nearly the opposite value, in
// R as here, so both carry an absolute error of a few eps |ln x| (1.1e-13
// observed at x = 1e-300, a = 0.999). The density against exp() of R's
// log-density (R's own density loses digits at denormal x), with the error
// of exp's argument allowed for, plus two denormal units where the density
// is itself denormal.
TEST(Gamma, DensitiesMatchRAtExtremeArguments) {
  orbtest::ReferenceTable table("gammalaw_extreme.csv");
  constexpr double kDenormMin = 4.9406564584124654e-324;
  double worstPdf = 0.0, worstLpdf = 0.0;
  for (std::size_t i = 0; i < table.nbRows(); ++i) {
    const double x = table.value(i, "x"), a = table.value(i, "a"), b = table.value(i, "b");
    const double lpdf = table.value(i, "lpdf"), pdf = std::exp(lpdf);
    const double ours = Gamma::lpdf(x, a, b);
    const double lnTol = 1e-14 * std::max(std::abs(lpdf), 1.0) + 2 * kEps * std::abs(std::log(x));
    if (std::isinf(lpdf)) {
      EXPECT_EQ(ours, lpdf) << x << "," << a << "," << b;
    } else {
      EXPECT_NEAR(ours, lpdf, lnTol) << x << "," << a << "," << b;
      worstLpdf = std::max(worstLpdf, std::abs(ours - lpdf) / std::max(std::abs(lpdf), 1.0));
    }
    const double oursPdf = Gamma::pdf(x, a, b);
    if (std::isinf(pdf) || pdf == 0.0) {
      EXPECT_NEAR(oursPdf, pdf, 2 * kDenormMin) << x << "," << a << "," << b;
    } else {
      EXPECT_NEAR(oursPdf, pdf, (1e-13 + 16 * kEps * std::abs(lpdf) + lnTol) * pdf + 2 * kDenormMin)
          << x << "," << a << "," << b;
      if (pdf >= 2.2250738585072014e-308)
        worstPdf = std::max(worstPdf, orbtest::relativeError(oursPdf, pdf));
    }
  }
  EXPECT_NEAR(Gamma::lpdf(1e-310, 0.3, 1.0), 498.56516718488979, 1e-14 * 498.6);
  std::cout << "[ worst    ] extreme arguments: Gamma::pdf " << worstPdf
            << ", Gamma::lpdf (error / max(|lpdf|, 1)) " << worstLpdf << "\n";
}

TEST(Gamma, BoundaryValues) {
  EXPECT_EQ(Gamma(0.5, 2.0).pdf(0.0), kInf);
  EXPECT_EQ(Gamma(1.0, 2.0).pdf(0.0), 0.5);
  EXPECT_EQ(Gamma(3.0, 2.0).pdf(0.0), 0.0);
  EXPECT_EQ(Gamma(3.0, 2.0).lpdf(-1.0), -kInf);
  EXPECT_EQ(Gamma(0.5, 2.0).lpdf(0.0), kInf);
  EXPECT_EQ(Gamma(1.0, 2.0).lpdf(0.0), -std::log(2.0));
  EXPECT_EQ(Gamma(3.0, 2.0).lpdf(0.0), -kInf);
  EXPECT_EQ(Gamma(3.0, 2.0).pdf(kInf), 0.0);
  EXPECT_EQ(Gamma(3.0, 2.0).lpdf(kInf), -kInf);
  EXPECT_TRUE(std::isnan(Gamma(3.0, 2.0).pdf(std::nan(""))));
  EXPECT_TRUE(std::isnan(Gamma(3.0, 2.0).cdf(std::nan(""))));
  EXPECT_EQ(Gamma(3.0, 2.0).cdf(0.0), 0.0);
  EXPECT_EQ(Gamma(3.0, 2.0).cdf(kInf), 1.0);
  EXPECT_EQ(Gamma(3.0, 2.0).cdf(5.0), ORB::Funct::gammaRatio(3.0, 2.5, true));
  // Gamma(1, b) is the exponential law
  EXPECT_NEAR(Gamma(1.0, 2.0).cdf(3.0), 1.0 - std::exp(-1.5), 4 * kEps);
  EXPECT_EQ(Gamma(2.0, 1.0).name(), "Gamma");
}

TEST(Gamma, Failures) {
  try {
    Gamma(2.0, 1.0).icdf(0.5);
    FAIL();
  } catch (const ORB::runtime_error& e) {
    EXPECT_EQ(e.message(), "Error in Gamma::icdf(0.5)\nWhat: not implemented");
  }
  try {
    Gamma(0.0, 1.0);
    FAIL();
  } catch (const ORB::domain_error& e) {
    EXPECT_EQ(e.message(), "Error in Gamma::Gamma(0,1)\nWhat: arguments not valid");
  }
  try {
    Gamma::rand(2.0, kInf);
    FAIL();
  } catch (const ORB::domain_error& e) {
    EXPECT_EQ(e.message(), "Error in Gamma::rand(2,inf)\nWhat: arguments not valid");
  }
}

// Mean a b and variance a b^2 of the three sampling methods (GS for a < 1, the
// exponential for a = 1, Marsaglia-Tsang for a > 1), 2e5 draws each with
// reproducible seeds. Bounds are 5 standard errors (false-alarm rate 5.7e-7
// per check): the sample mean has sd sqrt(a b^2 / n); the sample variance
// sd sqrt((mu4 - s^4) / n) with the Gamma's mu4 = 3 a (a + 2) b^4.
struct ShapeCase {
  const char* name;
  double a, b;
  bool staticForm;
};

class GammaSampler : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(GammaSampler, MeanAndVariance) {
  const ShapeCase& c = GetParam();
  ORB::reseedAllGenerators(2026u);
  Gamma law(c.a, c.b);
  const int n = 200000;
  double sum = 0.0, sum2 = 0.0;
  for (int i = 0; i < n; ++i) {
    const double x = c.staticForm ? Gamma::rand(c.a, c.b) : law.rand();
    ASSERT_GT(x, 0.0);
    sum += x;
    sum2 += x * x;
  }
  const double mean = sum / n, var = sum2 / n - mean * mean;
  const double s2 = c.a * c.b * c.b;
  const double mu4 = 3.0 * c.a * (c.a + 2.0) * c.b * c.b * c.b * c.b;
  EXPECT_NEAR(mean, c.a * c.b, 5.0 * std::sqrt(s2 / n));
  EXPECT_NEAR(var, s2, 5.0 * std::sqrt((mu4 - s2 * s2) / n));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, GammaSampler,
    ::testing::Values(ShapeCase{"Shape0p3", 0.3, 2.0, false}, ShapeCase{"Shape1", 1.0, 2.0, false},
                      ShapeCase{"Shape7p5", 7.5, 0.5, false},
                      ShapeCase{"Static0p3", 0.3, 2.0, true}, ShapeCase{"Static1", 1.0, 2.0, true},
                      ShapeCase{"Static7p5", 7.5, 0.5, true}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

}  // namespace
