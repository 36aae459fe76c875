// Plain and safe column statistics: treatment of missing values, of zero
// total weight, of empty columns and of the range check.
#include "statistics/DescriptiveStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "arrays/Arrays.h"
#include "sdk/Exceptions.h"

namespace {

using namespace ORB;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

Array2DVector<double> vectorOf(const std::vector<double>& values) {
  Array2DVector<double> v(Range(1, static_cast<int>(values.size())));
  for (std::size_t k = 0; k < values.size(); ++k) v.elt(1 + static_cast<int>(k)) = values[k];
  return v;
}

Array2D<double> matrixOf(const std::vector<std::vector<double>>& columns) {
  const int n = columns.empty() ? 0 : static_cast<int>(columns[0].size());
  Array2D<double> V(Range(1, n), Range(1, static_cast<int>(columns.size())));
  for (std::size_t j = 0; j < columns.size(); ++j)
    for (int i = 0; i < n; ++i) V.elt(i + 1, static_cast<int>(j) + 1) = columns[j][i];
  return V;
}

Array2DPoint<double> pointOf(const std::vector<double>& values) {
  Array2DPoint<double> p(Range(1, static_cast<int>(values.size())));
  for (std::size_t k = 0; k < values.size(); ++k) p.elt(1 + static_cast<int>(k)) = values[k];
  return p;
}

TEST(DescriptiveStatistics, WeightedMeansSkipMissingValuesOnlyInTheSafeForm) {
  const Array2D<double> V = matrixOf({{1.0, kNaN, 3.0}, {1.0, 2.0, 3.0}, {1.0, kInf, 3.0}});
  const Array2DVector<double> w = vectorOf({1.0, 1.0, 1.0});
  const Array2DPoint<double> safe = Stat::meanSafe(V, w), plain = Stat::mean(V, w);
  EXPECT_EQ(safe.range().firstIdx(), 1);
  EXPECT_EQ(safe.range().lastIdx(), 3);
  EXPECT_EQ(safe.elt(1), 2.0);
  EXPECT_TRUE(std::isnan(plain.elt(1)));
  EXPECT_EQ(safe.elt(3), kInf);  // infinite values are not skipped by the weighted form
  // ... whereas the unweighted safe mean skips them
  EXPECT_EQ(Stat::meanSafe(V.col(3)), 2.0);
  // a NaN weight skips its row
  EXPECT_EQ(Stat::meanSafe(matrixOf({{1.0, 2.0, 3.0}}), vectorOf({1.0, kNaN, 1.0})).elt(1), 2.0);
  // absolute weights in the safe form, signed weights cancelling in the plain one
  const Array2D<double> W = matrixOf({{2.0, 4.0}});
  EXPECT_EQ(Stat::meanSafe(W, vectorOf({-1.0, -1.0})).elt(1), 3.0);
  EXPECT_EQ(Stat::mean(W, vectorOf({-1.0, -1.0})).elt(1), 3.0);
  EXPECT_EQ(Stat::meanSafe(W, vectorOf({-1.0, 3.0})).elt(1), 3.5);  // |w| = (1, 3)
  EXPECT_EQ(Stat::mean(W, vectorOf({-1.0, 3.0})).elt(1), 5.0);      // (-2 + 12) / 2
}

TEST(DescriptiveStatistics, FixedMeanVariances) {
  const Array2D<double> V = matrixOf({{1.0, 2.0, 3.0}});
  const Array2DVector<double> w = vectorOf({1.0, 1.0, 1.0});
  EXPECT_DOUBLE_EQ(Stat::varianceWithFixedMeanSafe(V, w, pointOf({2.0}), false).elt(1), 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(Stat::varianceWithFixedMeanSafe(V, w, pointOf({2.0}), true).elt(1), 1.0);
  // the correction term removes the offset of the fixed mean: (14 - 36/3) / 3
  EXPECT_DOUBLE_EQ(Stat::varianceWithFixedMeanSafe(V, w, pointOf({0.0}), false).elt(1), 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(Stat::varianceWithFixedMean(V, w, pointOf({0.0})).elt(1), 2.0 / 3.0);
  // weighted: w = (1, 0, 3) about 0: mean 2.5, biased variance (1 + 27)/4 - 2.5^2 = 0.75
  const Array2DVector<double> w2 = vectorOf({1.0, 0.0, 3.0});
  EXPECT_DOUBLE_EQ(Stat::varianceWithFixedMeanSafe(V, w2, pointOf({0.0}), false).elt(1), 0.75);
  EXPECT_DOUBLE_EQ(Stat::varianceWithFixedMean(V, w2, pointOf({5.0})).elt(1), 0.75);
  // unbiased with reliability weights: 0.75 * S_w / (S_w - S_ww / S_w) = 0.75 * 4 / (4 - 10/4)
  EXPECT_DOUBLE_EQ(Stat::varianceWithFixedMeanSafe(V, w2, pointOf({0.0}), true).elt(1), 2.0);
  // a missing value drops its row: variance of (1, 3) about 2 is 1
  EXPECT_DOUBLE_EQ(
      Stat::varianceWithFixedMeanSafe(matrixOf({{1.0, kNaN, 3.0}}), w, pointOf({2.0}), false)
          .elt(1),
      1.0);
}

TEST(DescriptiveStatistics, ZeroWeightsAndEmptyColumns) {
  const Array2D<double> V = matrixOf({{1.0, 2.0}, {5.0, 7.0}});
  const Array2DVector<double> zero = vectorOf({0.0, 0.0});
  const Array2DPoint<double> mu = pointOf({1.0, 1.0});
  for (int j = 1; j <= 2; ++j) {
    EXPECT_EQ(Stat::meanSafe(V, zero).elt(j), 0.0);
    EXPECT_EQ(Stat::mean(V, zero).elt(j), 0.0);
    EXPECT_EQ(Stat::varianceWithFixedMeanSafe(V, zero, mu, false).elt(j), 0.0);
    EXPECT_EQ(Stat::varianceWithFixedMeanSafe(V, zero, mu, true).elt(j), 0.0);
    EXPECT_EQ(Stat::varianceWithFixedMean(V, zero, mu).elt(j), 0.0);
  }
  EXPECT_TRUE(std::isnan(Stat::variance(V.col(1), zero)));
  // no rows: every function gives NaN per column (and no range error)
  const Array2D<double> E(Range(1, 0), Range(1, 2));
  const Array2DVector<double> w4 = vectorOf({1.0, 1.0, 1.0, 1.0});
  EXPECT_TRUE(std::isnan(Stat::meanSafe(E, w4).elt(2)));
  EXPECT_TRUE(std::isnan(Stat::varianceWithFixedMeanSafe(E, w4, mu, false).elt(1)));
  EXPECT_TRUE(std::isnan(Stat::mean(E, w4).elt(1)));
  EXPECT_TRUE(std::isnan(Stat::varianceWithFixedMean(E, w4, mu).elt(1)));
  EXPECT_TRUE(std::isnan(Stat::mean(E).elt(1)));
  EXPECT_EQ(Stat::sum(E).elt(1), 0.0);
  EXPECT_TRUE(std::isnan(Stat::meanSafe(vectorOf({kNaN, kInf}))));
  EXPECT_TRUE(std::isnan(Stat::varianceSafe(vectorOf({}))));
}

TEST(DescriptiveStatistics, SafeFunctionsCheckTheWeightRange) {
  const Array2D<double> V = matrixOf({{1.0, 2.0, 3.0}});
  const Array2DVector<double> w4 = vectorOf({1.0, 1.0, 1.0, 1.0});
  Array2DVector<double> shifted(Range(0, 3), 1.0);
  for (const Array2DVector<double>* w :
       {&w4, static_cast<const Array2DVector<double>*>(&shifted)}) {
    try {
      Stat::meanSafe(V, *w);
      FAIL();
    } catch (const ORB::runtime_error& e) {
      EXPECT_EQ(e.message(), "Error in wmeanSafe()\nWhat: V.range()!=w.range()");
    }
    EXPECT_THROW(Stat::varianceWithFixedMeanSafe(V, *w, pointOf({0.0}), true), ORB::runtime_error);
  }
}

TEST(DescriptiveStatistics, UnweightedForms) {
  const Array2D<double> V = matrixOf({{1.0, 2.0, 6.0}, {0.5, 0.25, 0.25}});
  const Array2DPoint<double> s = Stat::sum(V), m = Stat::mean(V);
  EXPECT_EQ(s.elt(1), 9.0);
  EXPECT_EQ(s.elt(2), 1.0);
  EXPECT_EQ(m.elt(1), 3.0);
  EXPECT_DOUBLE_EQ(m.elt(2), 1.0 / 3.0);
  // biased variance of the finite values (1, 3): 1
  EXPECT_EQ(Stat::varianceSafe(vectorOf({1.0, kNaN, 3.0, -kInf})), 1.0);
  EXPECT_DOUBLE_EQ(Stat::varianceSafe(vectorOf({1.0, 2.0, 6.0})), 14.0 / 3.0);
  // own-mean weighted variance: w = (1, 1, 2) on (1, 2, 6): mean 3.75, variance (2.75^2 + 1.75^2 +
  // 2 2.25^2) / 4 = 5.1875
  EXPECT_DOUBLE_EQ(Stat::variance(V.col(1), vectorOf({1.0, 1.0, 2.0})), 5.1875);
}

}  // namespace
