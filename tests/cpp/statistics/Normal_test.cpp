// Normal law: Cody's distribution function and Acklam's quantile against R's
// pnorm and qnorm, the degenerate law, the failures.
#include "statistics/Normal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "ReferenceTable.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"

namespace {

using ORB::Law::Normal;
constexpr double kEps = 2.220446049250313e-16;
constexpr double kInf = std::numeric_limits<double>::infinity();

// The distribution function within 1e-13 relative of R's pnorm over the
// whole range (a grid of step 1/64 from -37.5 to 8.25 and both sides of each
// switch of Cody's forms). Below -37.5 R underflows to 0 where the cdf still
// gives a denormal.
TEST(Normal, CdfMatchesR) {
  orbtest::ReferenceTable table("pnorm.csv");
  Normal law(0.0, 1.0);
  double worst = 0.0;
  for (std::size_t i = 0; i < table.nbRows(); ++i) {
    const double z = table.value(i, "z"), p = table.value(i, "p"), q = table.value(i, "q");
    const double tol = (p == 0.0) ? 1e-300 : 1e-13 * p;
    EXPECT_NEAR(law.cdf(z), p, tol) << "cdf(" << z << ")";
    // the upper tail by symmetry, where R's upper tail is not 0
    if (q > 0.0) {
      EXPECT_NEAR(law.cdf(-z), q, 1e-13 * q) << "cdf(" << -z << ")";
    }
    worst = std::max(worst, orbtest::relativeError(law.cdf(z), p));
  }
  std::cout << "[ worst    ] Normal::cdf " << worst << "\n";
}

// Quantile: one Halley step on Cody's cdf removes Acklam's 1.15e-9, so the
// result inherits the cdf's accuracy: 1e-13 relative, plus an absolute 1e-15
// near p = 1/2: the step uses cdf(x) - q, whose absolute error ~eps bounds
// the absolute error of the quantile.
TEST(Normal, IcdfMatchesR) {
  orbtest::ReferenceTable table("qnorm.csv");
  Normal law(0.0, 1.0);
  double worst = 0.0;
  for (std::size_t i = 0; i < table.nbRows(); ++i) {
    const double p = table.value(i, "p"), q = table.value(i, "q");
    EXPECT_NEAR(law.icdf(p), q, 1e-13 * std::abs(q) + 1e-15) << "icdf(" << p << ")";
    worst = std::max(worst, std::abs(law.icdf(p) - q) / std::max(std::abs(q), 1.0));
  }
  std::cout << "[ worst    ] Normal::icdf (error / max(|q|, 1)) " << worst << "\n";
  // Below ~1e-310 exp(x^2/2) overflows and Acklam's estimate stands alone.
  // His stated bound is 1.15e-9 relative; at the smallest subnormal, beyond
  // the range of his fit, 1.8e-9 is observed, hence 2e-9.
  orbtest::ReferenceTable tiny("qnorm_tiny.csv");
  for (std::size_t i = 0; i < tiny.nbRows(); ++i) {
    const double p = tiny.value(i, "p"), q = tiny.value(i, "q");
    EXPECT_NEAR(law.icdf(p), q, 2e-9 * std::abs(q)) << "icdf(" << p << ")";
  }
}

TEST(Normal, QuantileInvertsTheCdf) {
  Normal law(0.0, 1.0);
  // up to small positive z only: above, 1 - p keeps too few digits of the
  // upper tail for any quantile of p to return z
  for (double z : {-30.0, -8.0, -3.0, -1.0, -0.1, 0.05, 0.3}) {
    EXPECT_NEAR(law.icdf(law.cdf(z)), z, 1e-13 * std::abs(z) + 1e-15) << z;
  }
}

TEST(Normal, LocationScaleAndSpecialValues) {
  Normal std01(0.0, 1.0), iq(100.0, 15.0);
  EXPECT_EQ(std01.cdf(0.0), 0.5);
  EXPECT_NEAR(std01.cdf(1.96), 0.9750021048517795, 1e-15);
  EXPECT_NEAR(std01.icdf(0.975), 1.9599639845400538, 4 * kEps * 2);
  EXPECT_NEAR(std01.icdf(0.01), -2.326347874040841, 4 * kEps * 2.4);
  EXPECT_EQ(std01.icdf(0.0), -kInf);
  EXPECT_EQ(std01.icdf(1.0), kInf);
  EXPECT_EQ(iq.cdf(100.0), 0.5);
  EXPECT_EQ(iq.icdf(0.5), 100.0);
  EXPECT_EQ(iq.cdf(130.0), std01.cdf(2.0));
  EXPECT_DOUBLE_EQ(iq.icdf(0.3), 100.0 + 15.0 * std01.icdf(0.3));
  EXPECT_DOUBLE_EQ(std01.pdf(0.0), 0.3989422804014327);
  EXPECT_DOUBLE_EQ(iq.lpdf(110.0), std::log(iq.pdf(110.0)));
  EXPECT_DOUBLE_EQ(Normal::lpdf(1.0, 0.0, 2.0), -(std::log(2.0) + 0.9189385332046728 + 0.125));
  EXPECT_EQ(std01.name(), "Normal");
}

TEST(Normal, DegenerateLaw) {
  Normal law(2.0, 0.0);
  EXPECT_EQ(law.rand(), 2.0);
  EXPECT_EQ(Normal::rand(2.0, 0.0), 2.0);
  EXPECT_EQ(law.pdf(2.0), 1.0);
  EXPECT_EQ(law.pdf(2.5), 0.0);
  EXPECT_EQ(law.lpdf(2.0), 0.0);
  EXPECT_EQ(law.lpdf(3.0), -kInf);
  EXPECT_EQ(law.cdf(1.9), 0.0);
  EXPECT_EQ(law.cdf(2.0), 1.0);
}

struct NormalError {
  std::string name;
  std::function<void()> call;
  std::string message;
};

class NormalErrors : public ::testing::TestWithParam<NormalError> {};

TEST_P(NormalErrors, DomainErrorText) {
  try {
    GetParam().call();
    FAIL() << "no exception";
  } catch (const ORB::domain_error& e) {
    EXPECT_EQ(e.message(), GetParam().message);
  }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalErrors,
    ::testing::Values(NormalError{"CdfNaN", [] { Normal().cdf(kNaN); },
                                  "Error in Normal::cdf(.)\nWhat: invalid argument"},
                      NormalError{"NegativeSigma", [] { Normal(0.0, -1.0); },
                                  "Error in Normal::Normal(0,-1)\nWhat: invalid argument"},
                      NormalError{"InfiniteMu", [] { Normal(kInf, 1.0); },
                                  "Error in Normal::Normal(inf,1)\nWhat: invalid argument"},
                      NormalError{"PdfInfinite", [] { Normal::pdf(kInf, 0.0, 1.0); },
                                  "Error in Normal::pdf(inf)\nWhat: invalid argument"},
                      NormalError{"LpdfNaN", [] { Normal().lpdf(kNaN); },
                                  "Error in Normal::lpdf(.)\nWhat: invalid argument"},
                      NormalError{"IcdfAboveOne", [] { Normal().icdf(1.5); },
                                  "Error in Normal::icdf(1.5)\nWhat: invalid argument"},
                      NormalError{"IcdfNaN", [] { Normal().icdf(kNaN); },
                                  "Error in Normal::icdf(.)\nWhat: invalid argument"}),
    [](const ::testing::TestParamInfo<NormalError>& info) { return info.param.name; });

}  // namespace
