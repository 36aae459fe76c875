// expm1, the alternating-series acceleration and the normal helpers.
#include "statistics/FunctAuxiliary.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ORB::Funct;
constexpr double kEps = 2.220446049250313e-16;

TEST(FunctAuxiliary, ExpMinusOneAcrossItsBranches) {
  for (double x :
       {-0.7, -0.6931, -0.3, -1e-5, -1e-17, 0.0, 1e-17, 1e-10, 0.01, 0.5, 0.6931, 0.7, 5.0}) {
    EXPECT_NEAR(expMinusOne(x), std::expm1(x), 2 * kEps * std::abs(std::expm1(x))) << x;
  }
  EXPECT_TRUE(std::isnan(expMinusOne(std::nan(""))));
}

// a_j = 1 / (j + 1): the series sums to ln 2; a_j = 1 / (2j + 1): pi / 4.
class HarmonicTerms {
 public:
  explicit HarmonicTerms(int step) : step_(step) {}
  double operator()() { return 1.0 / (step_ * j_++ + 1.0); }

 private:
  int step_;
  int j_ = 0;
};

TEST(FunctAuxiliary, AlternateSeriesSumAcceleratesSlowSeries) {
  HarmonicTerms log2Terms(1), piTerms(2);
  EXPECT_NEAR(alternateSeriesSum(log2Terms, 0), std::log(2.0), 4 * kEps);  // 34 terms
  EXPECT_NEAR(alternateSeriesSum(piTerms, 34), M_PI / 4.0, 4 * kEps);
  HarmonicTerms fewTerms(1);
  EXPECT_NEAR(alternateSeriesSum(fewTerms, 10), std::log(2.0), 1e-7);  // error ~ 5.8^-10
  HarmonicTerms oneTerm(1);
  // n = 1: the first term only, with weight 1 + d = 1 - 2/((3 + sqrt 8) + (3 - sqrt 8)) = 2/3
  EXPECT_NEAR(alternateSeriesSum(oneTerm, 1), 2.0 / 3.0, 4 * kEps);
}

TEST(FunctAuxiliary, StandardNormal) {
  EXPECT_DOUBLE_EQ(standardNormalPdf(0.0), 0.3989422804014327);
  for (double x : {-10.0, -3.0, -1.0, -0.5, 0.0, 0.99, 1.0, 1.01, 4.0}) {
    // the argument a = x / sqrt 2 is rounded differently here and there: erfc
    // passes a shift of eps |a| on as a relative change of 2 a^2 eps
    const double expected = 0.5 * std::erfc(-x / std::sqrt(2.0));
    EXPECT_NEAR(standardNormalCdf(x), expected, (4 + x * x) * kEps * expected) << x;
  }
}

}  // namespace
