/*
 * Tests of index ranges, which are built from a first index and a size rather than a last index:
 * Range(0, 2) ends at 0 + 2 - 1 = 1.
 */
#include "arrays/TRange.h"

#include <gtest/gtest.h>

#include "sdk/TypeToString.h"

namespace {

using ORB::Range;

TEST(TRange, DefaultIsOneToZeroAndPrintsFirstColonLast) {
  Range R;
  EXPECT_EQ(R.firstIdx(), 1);
  EXPECT_EQ(R.lastIdx(), 0);
  EXPECT_EQ(R.size(), 0);
  EXPECT_EQ(ORB::typeToString(Range(1, 3)), "1:3");
  EXPECT_EQ(ORB::typeToString(Range(0, 2)), "0:1");
  EXPECT_EQ(ORB::typeToString(ORB::TRange<1>(4)), "4:4");
}

TEST(TRange, EqualityComparesFirstAndLastAcrossSizes) {
  EXPECT_EQ(Range(2, 1), ORB::TRange<1>(2));
  EXPECT_NE(Range(1, 3), Range(0, 3));  // same size, other first index
  EXPECT_NE(Range(1, 0), Range(0, 0));  // empty ranges differ by their first index
}

TEST(TRange, ShiftKeepsSizeAndIntersectionClampsToEmpty) {
  Range R(1, 5);
  R.shift(0);
  EXPECT_EQ(R, Range(0, 5));
  EXPECT_EQ(R.lastIdx(), 4);
  // 1:5 and 3:12 overlap in 3:5, which is size 3.
  EXPECT_EQ(Range::intersection(Range(1, 5), Range(3, 10)), Range(3, 3));
  // 1:2 and 5:6 do not meet, so the size must stop at 0 instead of going negative.
  const Range none = Range::intersection(Range(1, 2), Range(5, 2));
  EXPECT_EQ(none.size(), 0);
  EXPECT_EQ(none.lastIdx(), none.firstIdx() - 1);
}

}  // namespace
