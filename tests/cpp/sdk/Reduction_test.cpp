// The reduction point: installed for a scope, and the vectors of one call
// sent end to end and put back where they came from.
#include "sdk/Reduction.h"

#include <gtest/gtest.h>

#include <vector>

namespace ORB {
namespace test {
namespace {

/** Another process holding values i + 1 at position i of every call:
 *  records the length of each call. */
struct CountingReduction : IReduction {
  void sum(double* values, int n) override {
    lengths.push_back(n);
    for (int i = 0; i < n; ++i) values[i] += i + 1;
  }
  std::vector<int> lengths;
};

TEST(Reduction, ScopesNestAndRestore) {
  EXPECT_EQ(Reduction::current(), nullptr);
  double value = 2.0;
  Reduction::sum(&value, 1);
  EXPECT_EQ(value, 2.0);  // nothing without an installed reduction
  CountingReduction outer, inner;
  {
    Reduction::Scope a(&outer);
    {
      Reduction::Scope b(&inner);
      EXPECT_EQ(Reduction::current(), &inner);
      Reduction::Scope none(nullptr);
      Reduction::sum(&value, 1);
      EXPECT_EQ(value, 2.0);
    }
    EXPECT_EQ(Reduction::current(), &outer);
    Reduction::sum(&value, 1);
    EXPECT_EQ(value, 3.0);
  }
  EXPECT_EQ(Reduction::current(), nullptr);
  EXPECT_TRUE(inner.lengths.empty());
}

TEST(Reduction, VectorsGoInOneCallAndComeBackInPlace) {
  CountingReduction other;
  Reduction::Scope scope(&other);
  std::vector<double> a = {10.0, 20.0}, empty, b = {30.0, 40.0, 50.0}, scratch;
  std::vector<double>* const vectors[] = {&a, &empty, &b};
  Reduction::sum(vectors, 3, scratch);
  ASSERT_EQ(other.lengths, std::vector<int>({5}));
  EXPECT_EQ(a, std::vector<double>({11.0, 22.0}));
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(b, std::vector<double>({33.0, 44.0, 55.0}));
  // Nothing to add: no call.
  std::vector<double>* const none[] = {&empty};
  Reduction::sum(none, 1, scratch);
  EXPECT_EQ(other.lengths.size(), 1u);
}

}  // namespace
}  // namespace test
}  // namespace ORB
