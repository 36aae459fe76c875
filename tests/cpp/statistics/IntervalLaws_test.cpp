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
    const bool gamma = t.text(r, "law") == "gamma", poisson = t.text(r, "law") == "poisson";
    const double a = t.value(r, "a"), b = t.value(r, "b"), p1 = t.value(r, "p1"), p2 = t.value(r, "p2");
    const Law::IntervalMoments m = gamma     ? Law::gammaInterval(a, b, p1, p2)
                                   : poisson ? Law::poissonInterval(a, b, p1)
                                             : Law::normalInterval(a, b, p1, p2);
    const double lnP = t.value(r, "lnP");
    const double errP = std::abs(m.lnProb - lnP) / std::max(1.0, std::abs(lnP));
    EXPECT_LE(errP, t.value(r, "tolLnP")) << "row " << r << ": " << m.lnProb << " vs " << lnP;
    worstP = std::max(worstP, errP);
    EXPECT_EQ(m.lnProb, gamma     ? Law::gammaIntervalLnProb(a, b, p1, p2)
                        : poisson ? Law::poissonIntervalLnProb(a, b, p1)
                                  : Law::normalIntervalLnProb(a, b, p1, p2));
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
  // Counts: an interval without a whole number has probability 0; a rate 0
  // puts the whole mass at 0; a single count has its own probability.
  EXPECT_EQ(Law::poissonIntervalLnProb(2.2, 2.8, 3.0), -kInf);
  EXPECT_EQ(Law::poissonIntervalLnProb(0.0, 4.0, 0.0), 0.0);
  EXPECT_EQ(Law::poissonIntervalLnProb(1.0, 4.0, 0.0), -kInf);
  EXPECT_EQ(Law::poissonInterval(0.0, kInf, 0.0).mean, 0.0);
  EXPECT_NEAR(Law::poissonIntervalLnProb(3.0, 3.0, 2.0), 3.0 * std::log(2.0) - 2.0 - std::log(6.0), 1e-14);
  EXPECT_TRUE(std::isnan(Law::poissonIntervalLnProb(0.0, 1.0, -1.0)));
  EXPECT_TRUE(std::isnan(Law::poissonIntervalLnProb(3.0, 1.0, 1.0)));
}

// A finite set of values: ln sum f(v) and the moments of the weights
// f(v) / sum f, also where every f(v) underflows as a double.
TEST(IntervalLaws, FiniteSets) {
  const double values[3] = {1.0, 2.0, 4.0};
  const double lnf[3] = {std::log(0.1), std::log(0.3), std::log(0.6)};
  Law::IntervalMoments m = Law::finiteSetMoments(values, lnf, 3);
  EXPECT_NEAR(m.lnProb, 0.0, 1e-15);
  EXPECT_NEAR(m.mean, 0.1 + 0.6 + 2.4, 1e-14);
  EXPECT_NEAR(m.meanSquare, 0.1 + 1.2 + 9.6, 1e-13);
  EXPECT_NEAR(m.variance, m.meanSquare - m.mean * m.mean, 1e-13);
  EXPECT_NEAR(m.meanLog, 0.3 * std::log(2.0) + 0.6 * std::log(4.0), 1e-15);
  const double far[3] = {lnf[0] - 2000.0, lnf[1] - 2000.0, lnf[2] - 2000.0};
  const Law::IntervalMoments f = Law::finiteSetMoments(values, far, 3);
  EXPECT_NEAR(f.lnProb, -2000.0, 1e-12);
  // (the shifted logs carry 2000 u of rounding each: 4e-13 in the weights)
  EXPECT_NEAR(f.mean, m.mean, 2e-12);
  // One value: its density and the value itself.
  m = Law::finiteSetMoments(values + 1, lnf + 1, 1);
  EXPECT_EQ(m.lnProb, lnf[1]);
  EXPECT_EQ(m.mean, 2.0);
  EXPECT_EQ(m.variance, 0.0);
  // Values of weight 0 do not count, also for ln x; a value <= 0 of positive
  // weight leaves no mean logarithm.
  const double signedValues[2] = {-1.0, 3.0};
  const double lnZeroFirst[2] = {-kInf, 0.0};
  m = Law::finiteSetMoments(signedValues, lnZeroFirst, 2);
  EXPECT_EQ(m.mean, 3.0);
  EXPECT_EQ(m.meanLog, std::log(3.0));
  const double lnBoth[2] = {0.0, 0.0};
  EXPECT_TRUE(std::isnan(Law::finiteSetMoments(signedValues, lnBoth, 2).meanLog));
  const double none[2] = {-kInf, -kInf};
  EXPECT_EQ(Law::finiteSetMoments(values, none, 2).lnProb, -kInf);
  const double bad[2] = {0.0, std::nan("")};
  EXPECT_TRUE(std::isnan(Law::finiteSetMoments(values, bad, 2).lnProb));
}

}  // namespace
}  // namespace test
}  // namespace ORB
