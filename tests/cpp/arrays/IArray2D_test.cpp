/*
 * Checks how two-dimensional arrays change shape when rows and columns are inserted, removed or
 * resized. Besides the values, the tests compare element addresses and capacities, which pins down
 * when storage must be reused and when it may be reallocated. Most start from an array whose
 * values encode their original position, so a moved element shows where it came from.
 * Parameterised suites cover out-of-range arguments, resizing, and the refusal to reshape a
 * reference, with error texts compared in full.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "ArraysTestHelpers.h"
#include "arrays/Arrays.h"

namespace {

using ORB::Array2D;
using ORB::Range;
using ORB_test::columnText;
using ORB_test::thrownText;

/** Array of the given ranges holding 10 * i + j (rows and columns from 1). */
Array2D<int> numbered(int nbRow, int nbCol) {
  // With at most nine columns, the last digit is the column and the rest is the row: 23 comes from
  // row 2, column 3.
  Array2D<int> a(Range(1, nbRow), Range(1, nbCol));
  for (int j = 1; j <= nbCol; ++j)
    for (int i = 1; i <= nbRow; ++i) a(i, j) = 10 * i + j;
  return a;
}

TEST(IArray2DRows, PopThenPushBackReusesTheColumns) {
  Array2D<int> a = numbered(4, 3);
  // Keeps the address of the column's first element; finding it unchanged later proves that the
  // column was not reallocated.
  const int* col2 = &a(1, 2);
  a.popBackRows(2);
  EXPECT_EQ(a.rows(), Range(1, 2));
  // Popping shrinks the used range to 1:2 but leaves the capacity at 4, which is what lets the
  // next push stay in place.
  EXPECT_EQ(a.capacityCol(2), 4);
  EXPECT_EQ(a.rangeCol(2), Range(1, 2));
  a.pushBackRows(2);
  EXPECT_EQ(a.rows(), Range(1, 4));
  EXPECT_EQ(&a(1, 2), col2);  // no reallocation
  EXPECT_EQ(a.capacityCol(2), 4);
  EXPECT_EQ(a(2, 3), 23);
}

TEST(IArray2DRows, EraseMovesTheFollowingRowsDown) {
  Array2D<int> a(Range(1, 5), Range(1, 2));
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= 5; ++i) a(i, j) = i;
  const int* col1 = &a(1, 1);
  // The arguments are a position and a count: rows 2 and 3 go, and the values 4 and 5 move up to
  // rows 2 and 3. The column keeps its address and its capacity of 5.
  a.eraseRows(2, 2);
  EXPECT_EQ(a.rows(), Range(1, 3));
  EXPECT_EQ(columnText(a, 1), "1,4,5");
  EXPECT_EQ(columnText(a, 2), "1,4,5");
  EXPECT_EQ(&a(1, 1), col1);
  EXPECT_EQ(a.capacityCol(1), 5);
}

TEST(IArray2DRows, EraseAtTheFrontOfAShiftedArray) {
  Array2D<int> a = numbered(4, 1);
  a.shiftFirstIdxRows(0);  // rows 0..3 hold 11, 21, 31, 41
  // Erases rows 0 to 2. The first index stays 0, so the surviving 41 is now at row 0.
  a.eraseRows(0, 3);
  EXPECT_EQ(a.rows(), Range(0, 1));
  EXPECT_EQ(a(0, 1), 41);
}

TEST(IArray2DRows, EraseEveryRowReleasesTheColumnsAndRowsGrowAgain) {
  Array2D<std::string> a(Range(1, 3), Range(1, 2), "s");
  // Unlike a partial erase, removing every row gives the column storage back, so the capacity
  // drops to 0. Both columns still exist and get new storage on the next push.
  a.eraseRows(1, 3);
  EXPECT_EQ(a.rows(), Range(1, 0));
  EXPECT_EQ(a.capacityCol(1), 0);
  a.pushBackRows(2);
  EXPECT_EQ(a.rows(), Range(1, 2));
  EXPECT_EQ(a.capacityCol(2), 2);
  EXPECT_EQ(a.rangeCol(2), Range(1, 2));
  a(2, 2) = "t";
  // Inserting before row 1 moves "t" from row 2 to row 3.
  a.insertRows(1, 1);
  EXPECT_EQ(a(3, 2), "t");
}

TEST(IArray2DRows, InsertUsesSpareCapacityOrReallocatesExactly) {
  Array2D<int> a = numbered(4, 2);
  a.popBackRows(1);  // capacity 4, rows 1..3
  const int* col1 = &a(1, 1);
  // One spare place is enough: 21 and 31 move to rows 3 and 4 and the column keeps its address.
  // The content of the new row 2 is not checked, as nothing has been written there.
  a.insertRows(2, 1);
  EXPECT_EQ(&a(1, 1), col1);
  EXPECT_EQ(a(1, 1), 11);
  EXPECT_EQ(a(3, 1), 21);
  EXPECT_EQ(a(4, 1), 31);
  a.insertRows(5, 2);  // append beyond the capacity
  // Exactly 4 + 2, with no extra room for later growth.
  EXPECT_EQ(a.capacityCol(1), 6);
  EXPECT_EQ(a.rows(), Range(1, 6));
  EXPECT_EQ(a(4, 2), 32);
}

// One failing call and the complete message expected from it; each case runs on a fresh array.
struct ErrorCase {
  const char* name;
  std::function<void(Array2D<int>&)> op;  // run on a 5 x 2 owner
  const char* text;
  friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

class IArray2DRangeErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(IArray2DRangeErrors, ThrowOutOfRangeAndLeaveTheArray) {
  Array2D<int> a = numbered(5, 2);
  // The checks after this line require the call to fail before it changes anything, in shape or in
  // values.
  EXPECT_EQ(thrownText<ORB::out_of_range>([&] { GetParam().op(a); }), GetParam().text);
  EXPECT_EQ(a.rows(), Range(1, 5));
  EXPECT_EQ(a.cols(), Range(1, 2));
  EXPECT_EQ(columnText(a, 2), "12,22,32,42,52");
}

// The cases sit just outside the limits. Erasing 2 rows from row 5 would end at 5 + 2 - 1 = 6,
// past the last row. Inserting at row 6 would be an append, so 7 is the first refused position;
// for columns it is 4. Range takes a first index and a size, so Range(2, 2) appears as 2:3 in the
// message.
INSTANTIATE_TEST_SUITE_P(
    Cases, IArray2DRangeErrors,
    ::testing::Values(
        ErrorCase{"EraseBlockPastTheEnd", [](Array2D<int>& a) { a.eraseRows(5, 2); },
                  "Error in IArray2D::eraseRows(5,2)\nWhat: lastIdxRows() < pos+n-1"},
        ErrorCase{"EraseBeforeFirst", [](Array2D<int>& a) { a.eraseRows(0, 1); },
                  "Error in IArray2D::eraseRows(0,1)\nWhat: firstIdxRows() > pos"},
        ErrorCase{"EraseAfterLast", [](Array2D<int>& a) { a.eraseRows(6, 1); },
                  "Error in IArray2D::eraseRows(6,1)\nWhat: lastIdxRows() < pos"},
        ErrorCase{"InsertRowsBeforeFirst", [](Array2D<int>& a) { a.insertRows(0, 1); },
                  "Error in IArray2D::insertRows(0,1)\nWhat: firstIdxRows() > pos"},
        ErrorCase{"InsertRowsAfterEnd", [](Array2D<int>& a) { a.insertRows(7, 1); },
                  "Error in IArray2D::insertRows(7,1)\nWhat: lastIdxRows()+1 < pos"},
        ErrorCase{"PopTooManyRows", [](Array2D<int>& a) { a.popBackRows(6); },
                  "Error in IArray2D::popBackRows(6)\nWhat: sizeRows() < n"},
        ErrorCase{"InsertColsBeforeFirst", [](Array2D<int>& a) { a.insertCols(0, 1); },
                  "Error in IArray2D::insertCols(0,1)\nWhat: firstIdxCols() > pos"},
        ErrorCase{"InsertColsAfterEnd", [](Array2D<int>& a) { a.insertCols(4, 1); },
                  "Error in IArray2D::insertCols(4,1)\nWhat: lastIdxCols()+1 < pos"},
        ErrorCase{"PopTooManyCols", [](Array2D<int>& a) { a.popBackCols(3); },
                  "Error in IArray2D::popBackCols(3)\nWhat: sizeCol() < n"},
        ErrorCase{"InitializeColsBefore", [](Array2D<int>& a) { a.initializeCols(Range(0, 1)); },
                  "Error in IArray2D::initializeCols(0:0)\nWhat: firstIdxCols() > J.firstIdx()"},
        ErrorCase{"FreeColsAfter", [](Array2D<int>& a) { a.freeCols(Range(2, 2)); },
                  "Error in IArray2D::freeCols(2:3)\nWhat: lastIdxCols() < J.last"}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(IArray2DCols, InsertMovesColumnsWithoutCopying) {
  Array2D<int> a = numbered(3, 2);
  const int* old1 = &a(1, 1);
  const int* old2 = &a(1, 2);
  // Only the pointers to the columns move: the old columns 1 and 2 become 2 and 3 with their
  // elements at the same addresses. The new column gets room for the 3 existing rows.
  a.insertCols(1, 1);
  EXPECT_EQ(a.cols(), Range(1, 3));
  EXPECT_EQ(&a(1, 2), old1);
  EXPECT_EQ(&a(1, 3), old2);
  EXPECT_EQ(columnText(a, 3), "12,22,32");
  EXPECT_EQ(a.capacityCol(1), 3);
  EXPECT_EQ(a.rangeCol(1), Range(1, 3));
  EXPECT_EQ(a.availableCols(), 3);  // exact
}

TEST(IArray2DCols, InsertUsesSpareSlots) {
  Array2D<int> a = numbered(2, 4);
  // Leaves two columns in a table of four slots, so the next insertion needs no new table.
  a.popBackCols(2);
  EXPECT_EQ(a.availableCols(), 4);
  const int* const* table = a.allocator().p_first();
  const int* old2 = &a(1, 2);
  a.insertCols(2, 1);
  EXPECT_EQ(a.allocator().p_first(), table);  // no new pointer table
  EXPECT_EQ(&a(1, 3), old2);
  EXPECT_EQ(a(2, 1), 21);
  // Covers the three columns in use, not the four slots available.
  EXPECT_EQ(a.capacityCols().range(), Range(1, 3));
}

TEST(IArray2DCols, PopToZeroColumnsThenGrowFromTheKeptFirstIndex) {
  Array2D<double> a(Range(1, 3), Range(1, 2), 1.);
  a.shiftFirstIdxCols(5);
  // Removing the last column frees the pointer table and resets the capacities to the range 1:0,
  // but the array itself keeps 5 as its first column index. The push below must number the new
  // column from 5, not from 1, and give it the 3 rows that the array still has.
  a.popBackCols(2);
  EXPECT_EQ(a.cols(), Range(5, 0));
  EXPECT_EQ(a.availableCols(), 0);
  EXPECT_EQ(a.allocator().p_first(), nullptr);
  EXPECT_EQ(a.capacityCols().range(), Range(1, 0));
  a.pushBackCols(1);
  EXPECT_EQ(a.cols(), Range(5, 1));
  EXPECT_EQ(a.rangeCol(5), Range(1, 3));
  EXPECT_EQ(a.capacityCol(5), 3);
}

struct ResizeCase {
  const char* name;
  Range I, J;
  friend void PrintTo(const ResizeCase& c, std::ostream* os) { *os << c.name; }
};

class IArray2DResize : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(IArray2DResize, KeepsEveryElementStillInRange) {
  // resize first shifts the indices, then adds or removes at the ends
  const ResizeCase& c = GetParam();
  Array2D<int> a = numbered(3, 4);
  a.resize(c.I, c.J);
  // ASSERT stops the case here, since the loops below index the array with the requested ranges.
  ASSERT_EQ(a.rows(), c.I);
  ASSERT_EQ(a.cols(), c.J);
  // Offsets from the new indices back to the original ones, which started at 1. For
  // ShiftedFromZero both are -1, so a(0, 0) must hold the old element (1, 1), that is 11.
  const int di = c.I.firstIdx() - 1, dj = c.J.firstIdx() - 1;
  for (int j = c.J.firstIdx(); j <= c.J.lastIdx(); ++j) {
    EXPECT_EQ(a.rangeCol(j), c.I);
    // Only a lower bound, as a column that lost rows may keep its larger capacity.
    EXPECT_GE(a.capacityCol(j), c.I.size());
    // Elements are compared only if their original position lay within the 3 x 4 array; added ones
    // have no expected value.
    for (int i = c.I.firstIdx(); i <= c.I.lastIdx(); ++i)
      if (i - di <= 3 && j - dj <= 4) {
        EXPECT_EQ(a(i, j), 10 * (i - di) + (j - dj)) << i << "," << j;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IArray2DResize,
    ::testing::Values(ResizeCase{"Same", Range(1, 3), Range(1, 4)},
                      ResizeCase{"GrowBoth", Range(1, 5), Range(1, 6)},
                      ResizeCase{"ShrinkBoth", Range(1, 2), Range(1, 1)},
                      ResizeCase{"MoreRowsFewerCols", Range(1, 6), Range(1, 2)},
                      ResizeCase{"FewerRowsMoreCols", Range(1, 1), Range(1, 7)},
                      ResizeCase{"ShiftedFromZero", Range(0, 2), Range(0, 5)},
                      ResizeCase{"NoColumns", Range(1, 3), Range(1, 0)},
                      ResizeCase{"NoRows", Range(1, 0), Range(1, 4)}),
    [](auto const& info) { return std::string(info.param.name); });

// The count is a parameter so that the same call can be run with 2, 0 and -1.
struct RefCase {
  const char* name;
  std::function<void(Array2D<int>&, int)> op;  // op(reference, n)
  const char* text;                            // with n = 2
  friend void PrintTo(const RefCase& c, std::ostream* os) { *os << c.name; }
};

class IArray2DOnReference : public ::testing::TestWithParam<RefCase> {};

TEST_P(IArray2DOnReference, RefusesToChangeShapeAndIgnoresZeroCounts) {
  Array2D<int> owner = numbered(3, 3);
  Array2D<int> ref(owner, true);
  EXPECT_EQ(thrownText<ORB::runtime_error>([&] { GetParam().op(ref, 2); }), GetParam().text);
  // A zero or negative count is accepted even on a reference, so the operations must test the
  // count before they test for a reference.
  EXPECT_EQ(thrownText<ORB::runtime_error>([&] { GetParam().op(ref, 0); }), "<no exception>");
  EXPECT_EQ(thrownText<ORB::runtime_error>([&] { GetParam().op(ref, -1); }), "<no exception>");
  EXPECT_EQ(ref.rows(), Range(1, 3));
  EXPECT_EQ(owner.cols(), Range(1, 3));
}

// Positions and counts are all valid for a 3 x 3 array, so the refusal can only come from the
// array being a reference, not from a range check.
INSTANTIATE_TEST_SUITE_P(
    Cases, IArray2DOnReference,
    ::testing::Values(
        RefCase{"InsertCols", [](Array2D<int>& a, int n) { a.insertCols(1, n); },
                "Error in IArray2D::insertCols(1,2)\nWhat: cannot operate on reference"},
        RefCase{"PushBackCols", [](Array2D<int>& a, int n) { a.pushBackCols(n); },
                "Error in IArray2D::pushBackCols(2)\nWhat: cannot operate on reference"},
        RefCase{"PopBackCols", [](Array2D<int>& a, int n) { a.popBackCols(n); },
                "Error in IArray2D::popBackCols(2)\nWhat: cannot operate on reference"},
        RefCase{"InsertRows", [](Array2D<int>& a, int n) { a.insertRows(2, n); },
                "Error in IArray2D::insertRows(2,2)\nWhat: cannot operate on reference"},
        RefCase{"PushBackRows", [](Array2D<int>& a, int n) { a.pushBackRows(n); },
                "Error in IArray2D::pushBackRows(2)\nWhat: cannot operate on reference"},
        RefCase{"PopBackRows", [](Array2D<int>& a, int n) { a.popBackRows(n); },
                "Error in IArray2D::popBackRows(2)\nWhat: cannot operate on reference"},
        RefCase{"EraseRows", [](Array2D<int>& a, int n) { a.eraseRows(1, n); },
                "Error in IArray2D::eraseRows(1,2)\nWhat: cannot operate on reference"}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(IArray2DStrings, ReshapingClassTypesKeepsValues) {
  // moves strings around in place and across reallocations (checked by the sanitizers)
  Array2D<std::string> a(Range(1, 3), Range(1, 2), "x");
  a(3, 2) = "last";
  // Follows "last" from (3, 2): two rows inserted in front move it to (5, 2), the new column 2 to
  // (5, 3), and erasing row 2 to (4, 3). The final push adds a column behind it.
  a.insertRows(1, 2);
  a.insertCols(2, 1);
  a.eraseRows(2, 1);
  a.pushBackCols(1);
  EXPECT_EQ(a.rows(), Range(1, 4));
  EXPECT_EQ(a(4, 3), "last");
  EXPECT_EQ(a(2, 1), "x");
  Array2D<std::string> copy(a);
  // Emptying the source must leave the copy intact, which holds only if the copy owns its strings.
  a.resize(Range(1, 0), Range(1, 0));
  EXPECT_EQ(copy(4, 3), "last");
}

}  // namespace
