/* Arrays over columns that belong to someone else: read in place, never
 * freed by the array (the sanitizer build would report a double or foreign
 * free), copied deeply. */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "arrays/Arrays.h"

namespace {

using ORB::Array2D;
using ORB::BorrowedColumns;
using ORB::Range;

TEST(BorrowedColumns, ReadsTheLentColumnsInPlaceAndLeavesThemToTheirOwner) {
  std::vector<double> a = {1, 2, 3, 4}, b = {10, 20, 30, 40};
  {
    const BorrowedColumns<double> lent(Range(1, 4), {a.data(), b.data()});
    const Array2D<double>& x = lent;
    EXPECT_EQ(x.rows(), Range(1, 4));
    EXPECT_EQ(x.cols(), Range(1, 2));
    EXPECT_EQ(&x.elt(1, 1), a.data());
    EXPECT_EQ(&x.elt(4, 2), b.data() + 3);
    EXPECT_EQ(x.elt(3, 2), 30.0);

    // A reference on part of it reads the same storage.
    const Array2D<double> rows(x, Range(2, 2), Range(1, 2));
    EXPECT_EQ(&rows.elt(2, 1), a.data() + 1);
    EXPECT_EQ(rows.elt(3, 2), 30.0);

    // A copy owns its values: the lent columns can change under the view,
    // not under the copy.
    Array2D<double> copy(x);
    a[0] = -1;
    EXPECT_EQ(x.elt(1, 1), -1.0);
    EXPECT_EQ(copy.elt(1, 1), 1.0);
  }
  // The lender's vectors outlive the array untouched.
  EXPECT_EQ(a[3], 4.0);
  EXPECT_EQ(b[0], 10.0);
}

// Rows numbered from anywhere: the first lent element is the first row's,
// in the array, in a reference on its later rows and in a deep copy.
TEST(BorrowedColumns, AnyFirstRowStartsAtTheFirstLentElement) {
  for (int first : {-3, 0, 1, 7}) {
    std::vector<double> a = {1, 2, 3};
    const BorrowedColumns<double> lent(Range(first, 3), std::vector<double*>{a.data()});
    EXPECT_EQ(&lent.elt(first, 1), a.data()) << first;
    EXPECT_EQ(lent.elt(first + 2, 1), 3.0) << first;
    const Array2D<double> tail(lent, Range(first + 1, 2), Range(1, 1));
    EXPECT_EQ(&tail.elt(first + 1, 1), a.data() + 1) << first;
    const Array2D<double> copy(lent);
    EXPECT_EQ(copy.rows(), Range(first, 3)) << first;
    EXPECT_EQ(copy.elt(first, 1), 1.0) << first;
    EXPECT_EQ(copy.elt(first + 2, 1), 3.0) << first;
  }
}

TEST(BorrowedColumns, SharedAsAConstArrayItIsReleasedAsItsOwnType) {
  std::vector<double> a = {5, 6};
  std::shared_ptr<const Array2D<double> > p_shared =
      std::make_shared<const BorrowedColumns<double> >(Range(1, 2), std::vector<double*>{a.data()});
  Array2D<double> view(*p_shared, p_shared->rows(), p_shared->cols());
  EXPECT_TRUE(view.isRef());
  EXPECT_EQ(view.elt(2, 1), 6.0);
  p_shared.reset();  // must not free a's storage
  EXPECT_EQ(a[1], 6.0);
}

}  // namespace
