// The normal and Gamma laws on an interval against R (tests/cpp/data/
// interval.csv, written by tools/make-reference-tables.R): ln P from pnorm /
// pgamma in log space, the truncated moments from integrate(). Beside the
// table, identities that need no reference.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ReferenceTable.h"
#include "statistics/IntervalLaws.h"
#include "statistics/Normal.h"

namespace ORB {
namespace test {
namespace {

const double kInf = std::numeric_limits<double>::infinity();

TEST(IntervalLaws, AgreeWithR) {
  const orbtest::ReferenceTable t("interval.csv");
  double worstP = 0.0, worstMoment = 0.0;
  for (std::size_t r = 0; r < t.nbRows(); ++r) {
    const bool gamma = t.text(r, "law") == "gamma";
    const double a = t.value(r, "a"), b = t.value(r, "b"), p1 = t.value(r, "p1"), p2 = t.value(r, "p2");
    const Law::IntervalMoments m = gamma ? Law::gammaInterval(a, b, p1, p2) : Law::normalInterval(a, b, p1, p2);
    const double lnP = t.value(r, "lnP");
    const double errP = std::abs(m.lnProb - lnP) / std::max(1.0, std::abs(lnP));
    EXPECT_LE(errP, t.value(r, "tolLnP")) << "row " << r << ": " << m.lnProb << " vs " << lnP;
    worstP = std::max(worstP, errP);
    EXPECT_EQ(m.lnProb, gamma ? Law::gammaIntervalLnProb(a, b, p1, p2) : Law::normalIntervalLnProb(a, b, p1, p2));
    // The mean stays in the interval, also where R has no reference.
    EXPECT_TRUE(m.mean >= a && m.mean <= b) << "row " << r;
    EXPECT_GE(m.variance, 0.0);
    const char* names[3] = {"mean", "meanSquare", "meanLog"};
    const double values[3] = {m.mean, m.meanSquare, m.meanLog};
    for (int q = 0; q < (gamma ? 3 : 2); ++q) {
      const double ref = t.value(r, names[q]);
      if (std::isnan(ref)) continue;
      const double err = std::abs(values[q] - ref) / std::max(std::abs(ref), 1e-300);
      const double scale = ref == 0.0 ? std::abs(values[q]) : err;
      EXPECT_LE(ref == 0.0 ? scale : err, t.value(r, "tolMoment")) << "row " << r << " " << names[q];
      worstMoment = std::max(worstMoment, ref == 0.0 ? scale : err);
    }
  }
  std::printf("worst relative error against R: ln P %.2g, moments %.2g\n", worstP, worstMoment);
}

// Far tails: the probability of [a, inf) under N(0, 1) beside the upper
// tail itself, and the mean of the truncated law near the Mills ratio a + 1/a.
TEST(IntervalLaws, NormalTailsKeepTheirDigits) {
  for (double a : {5.0, 20.0, 38.0, 100.0, 1e3}) {
    const Law::IntervalMoments m = Law::normalInterval(a, kInf, 0.0, 1.0);
    EXPECT_NEAR(m.lnProb, Law::lnStandardNormalCdf(-a), 1e-13 * std::abs(m.lnProb)) << a;
    // (exp(ln phi - ln P) loses |ln P| u of its relative accuracy: 1e-11 at a = 1e3)
    EXPECT_NEAR(m.mean, a + 1.0 / a, 2.5 / (a * a * a) + 1e-10 * a) << a;
    // The mirror interval has the same probability.
    EXPECT_EQ(Law::normalIntervalLnProb(-kInf, -a, 0.0, 1.0), m.lnProb) << a;
  }
  // ln Phi across the switch to the asymptotic series (x = -37) is smooth.
  const double below = Law::lnStandardNormalCdf(-37.0 - 1e-9), above = Law::lnStandardNormalCdf(-37.0 + 1e-9);
  EXPECT_NEAR(below, above, 1e-7);
  EXPECT_NEAR(Law::lnStandardNormalCdf(-37.0), std::log(Law::Normal::cdf(-37.0, 0.0, 1.0)), 1e-14 * 690);
}

TEST(IntervalLaws, WholeLineAndDomain) {
  const Law::IntervalMoments n = Law::normalInterval(-kInf, kInf, 3.0, 2.0);
  EXPECT_EQ(n.lnProb, 0.0);
  EXPECT_NEAR(n.mean, 3.0, 1e-15);
  EXPECT_NEAR(n.variance, 4.0, 1e-14);
  const Law::IntervalMoments g = Law::gammaInterval(0.0, kInf, 4.0, 0.5);
  EXPECT_NEAR(g.lnProb, 0.0, 1e-15);
  EXPECT_NEAR(g.mean, 2.0, 1e-14);
  EXPECT_NEAR(g.variance, 1.0, 1e-13);
  // psi(4) + ln 0.5, psi(4) = -Euler gamma + 1 + 1/2 + 1/3
  EXPECT_NEAR(g.meanLog, -0.5772156649015329 + 1.0 + 0.5 + 1.0 / 3.0 + std::log(0.5), 1e-10);
  EXPECT_TRUE(std::isnan(Law::normalIntervalLnProb(2.0, 1.0, 0.0, 1.0)));
  EXPECT_TRUE(std::isnan(Law::normalIntervalLnProb(0.0, 1.0, 0.0, 0.0)));
  EXPECT_TRUE(std::isnan(Law::gammaIntervalLnProb(0.0, 1.0, -1.0, 1.0)));
  EXPECT_TRUE(std::isnan(Law::gammaIntervalLnProb(std::nan(""), 1.0, 1.0, 1.0)));
  EXPECT_EQ(Law::normalIntervalLnProb(1.0, 1.0, 0.0, 1.0), -kInf);
  EXPECT_EQ(Law::gammaIntervalLnProb(-3.0, 0.0, 2.0, 1.0), -kInf);
}

}  // namespace
}  // namespace test
}  // namespace ORB
