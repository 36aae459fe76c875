// A partition kept aside by the SEM chain comes back as it was: a byte a
// row up to 255 clusters, an int a row beyond (where a byte would wrap).
#include <gtest/gtest.h>

#include "clustering/SEMAlgo.h"

namespace ORB {
namespace test {
namespace {

Array2DVector<int> labelsUpTo(int K, int n) {
  Array2DVector<int> zi(Range(1, n), 1);
  for (int i = 1; i <= n; ++i) zi.elt(i) = 1 + (i * 7) % K;
  zi.elt(n) = K;  // the largest label, at the last row
  return zi;
}

TEST(StoredLabels, RoundTripsEveryLabelOnEitherSideOfAByte) {
  for (int K : {1, 2, 255, 256, 300}) {
    SCOPED_TRACE(K);
    const Array2DVector<int> zi = labelsUpTo(K, 1000);
    StoredLabels stored;
    stored.store(zi, K);
    Array2DVector<int> back(Range(1, 1000), 0);
    stored.restore(back);
    for (int i = 1; i <= 1000; ++i) ASSERT_EQ(back.elt(i), zi.elt(i)) << "row " << i;
  }
}

TEST(StoredLabels, AStoreReplacesTheOtherWidthAndSwapExchanges) {
  StoredLabels wide, narrow;
  wide.store(labelsUpTo(300, 50), 300);
  narrow.store(labelsUpTo(3, 50), 3);
  // The same object stored narrow after wide keeps only the narrow labels.
  wide.store(labelsUpTo(3, 50), 3);
  Array2DVector<int> back(Range(1, 50), 0);
  wide.restore(back);
  EXPECT_EQ(back.elt(50), 3);
  wide.store(labelsUpTo(300, 50), 300);
  wide.swap(narrow);
  narrow.restore(back);
  EXPECT_EQ(back.elt(50), 300);
  wide.clear();
  EXPECT_TRUE(wide.empty());
  EXPECT_FALSE(narrow.empty());
}

}  // namespace
}  // namespace test
}  // namespace ORB
