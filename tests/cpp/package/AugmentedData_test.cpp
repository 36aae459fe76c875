// The augmented data set of the package layer is plain C++ (it includes no R
// header), so its copy is tested without an R session.
#include "AugmentedData.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

typedef korv::AugmentedData<ORB::Array2D<double> > Augmented;

TEST(AugmentedData, CopyOwnsItsMatrixAndItsLists) {
  Augmented source;
  source.data_.resize(ORB::Range(1, 3), ORB::Range(1, 2));
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= 3; ++i) source.data_.elt(i, j) = 10 * j + i;
  source.missing_.push_back(Augmented::Cell(2, 1));
  source.finiteValues_.push_back(
      Augmented::FiniteValues(Augmented::Cell(3, 2), std::vector<double>{0.5, 1.5}));
  source.intervals_.push_back(
      Augmented::Interval(Augmented::Cell(1, 2), std::make_pair(-1.0, 1.0)));

  Augmented copy(source);
  ASSERT_EQ(copy.data_.sizeRows(), 3);
  ASSERT_EQ(copy.data_.sizeCols(), 2);
  EXPECT_EQ(copy.data_.elt(3, 2), 23.0);
  EXPECT_EQ(copy.missing_, source.missing_);
  EXPECT_EQ(copy.finiteValues_, source.finiteValues_);
  EXPECT_EQ(copy.intervals_, source.intervals_);

  copy.data_.elt(1, 1) = -99.0;
  copy.missing_[0].first = 7;
  copy.finiteValues_[0].second[0] = 42.0;
  copy.intervals_.clear();
  EXPECT_EQ(source.data_.elt(1, 1), 11.0);
  EXPECT_EQ(source.missing_[0], Augmented::Cell(2, 1));
  EXPECT_EQ(source.finiteValues_[0].second, (std::vector<double>{0.5, 1.5}));
  EXPECT_EQ(source.intervals_.size(), 1u);
}

}  // namespace
