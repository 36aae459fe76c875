// The normal and Gamma laws on an interval against R (tests/cpp/data/
// interval.csv, written by tools/make-reference-tables.R): ln P from pnorm /
// pgamma in log space, the truncated moments from integrate(). Beside the
// table, identities that need no reference.
#include "statistics/IntervalLaws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ReferenceTable.h"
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
    const double a = t.value(r, "a"), b = t.value(r, "b"), p1 = t.value(r, "p1"),
                 p2 = t.value(r, "p2");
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
      EXPECT_LE(ref == 0.0 ? scale : err, t.value(r, "tolMoment"))
          << "row " << r << " " << names[q];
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
  const double below = Law::lnStandardNormalCdf(-37.0 - 1e-9),
               above = Law::lnStandardNormalCdf(-37.0 + 1e-9);
  EXPECT_NEAR(below, above, 1e-7);
  EXPECT_NEAR(Law::lnStandardNormalCdf(-37.0), std::log(Law::Normal::cdf(-37.0, 0.0, 1.0)),
              1e-14 * 690);
}

// Narrow intervals: ln P against the density at the midpoint times the
// width with its Taylor terms, written here from the densities (a
// difference of two cdfs there keeps about 15 + log10(width) digits), the
// mean inside the interval and near the midpoint, and the two forms on
// either side of the switch to the narrow one agreeing.
TEST(IntervalLaws, NarrowIntervalsKeepTheirDigits) {
  const double lnSqrt2Pi = 0.9189385332046728;
  for (double a : {-3.0, 0.3, 2.5, 30.0}) {
    for (double w : {1e-3, 1e-6, 1e-9, 1e-12, 1e-15}) {
      const double mu = 0.5, sigma = 2.0, b = a + w, width = b - a;
      if (width == 0.0) continue;  // (a + w rounds to a: an empty interval)
      const double m = (a + width / 2 - mu) / sigma, h = width / 2 / sigma;
      const double expected = std::log(width / sigma) - 0.5 * m * m - lnSqrt2Pi +
                              std::log1p((m * m - 1.0) * h * h / 6.0);
      const Law::IntervalMoments n = Law::normalInterval(a, b, mu, sigma);
      EXPECT_NEAR(n.lnProb, expected, 1e-13 * std::max(1.0, std::abs(expected))) << a << " " << w;
      EXPECT_TRUE(n.mean >= a && n.mean <= b) << a << " " << w;
      EXPECT_NEAR(n.mean, a + width / 2 - sigma * m * h * h / 3.0,
                  1e-15 * std::abs(a) + 1e-3 * width);
      EXPECT_NEAR(n.variance, width * width / 12.0, 1e-3 * width * width);
      // Gamma(shape 3, scale 0.5) on [x, x + w], x > 0.
      const double x = std::abs(a) + 0.2, shape = 3.0, scale = 0.5, xb = x + w, gw = xb - x;
      if (gw == 0.0) continue;
      const double gm = (x + gw / 2) / scale, gh = gw / 2 / scale;
      const double d1 = (shape - 1.0) / gm - 1.0, d2 = -(shape - 1.0) / (gm * gm);
      const double gExpected = std::log(gw / scale) + (shape - 1.0) * std::log(gm) - gm -
                               std::lgamma(shape) + std::log1p(gh * gh * (d1 * d1 + d2) / 6.0);
      const Law::IntervalMoments g = Law::gammaInterval(x, xb, shape, scale);
      EXPECT_NEAR(g.lnProb, gExpected, 1e-12 * std::max(1.0, std::abs(gExpected))) << x << " " << w;
      EXPECT_TRUE(g.mean >= x && g.mean <= xb) << x << " " << w;
    }
  }
  // Across the switch (h |m| = 1e-2) the narrow and the tail forms agree.
  for (double m : {0.0, 1.0, 5.0}) {
    const double h = 1e-2 / std::max(1.0, m);
    const double inside = Law::normalIntervalLnProb(m - h * 0.999999, m + h * 0.999999, 0.0, 1.0);
    const double outside = Law::normalIntervalLnProb(m - h * 1.000001, m + h * 1.000001, 0.0, 1.0);
    EXPECT_NEAR(inside, outside, 3e-6) << m;
  }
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
  EXPECT_NEAR(Law::poissonIntervalLnProb(3.0, 3.0, 2.0), 3.0 * std::log(2.0) - 2.0 - std::log(6.0),
              1e-14);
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
