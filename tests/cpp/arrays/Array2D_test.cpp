/*
 * Checks the two-dimensional array and its single-row and single-column forms: construction,
 * references to rows, columns and blocks, copies, moves, index shifts and resizes. Tests that need
 * data share a fixture that builds a fresh 3 x 4 owner; they change it directly or through
 * references, then read the owner to see what was written through. Element addresses saved
 * beforehand tell a transfer of storage from a copy. Ranges are given as a first index and a size,
 * so Range(3, 2) means 3 and 4.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

#include "ArraysTestHelpers.h"
#include "arrays/Arrays.h"

namespace {

using ORB::Array2D;
using ORB::Array2DPoint;
using ORB::Array2DVector;
using ORB::Range;
using ORB_test::thrownText;

/** 3 x 4 array holding 10 * i + j. */
class Array2DFixture : public ::testing::Test {
 protected:
  // The value names its place, 23 for row 2 and column 3, so an element read from the wrong
  // position shows up in a failure message.
  Array2DFixture() : a_(Range(1, 3), Range(1, 4)) {
    for (int j = 1; j <= 4; ++j)
      for (int i = 1; i <= 3; ++i) a_(i, j) = 10 * i + j;
  }
  Array2D<double> a_;
};

// The fixed dimension of a vector or point exists from the start: an empty vector already has
// column 1 and an empty point already has one row, while the other range is empty.
TEST(Array2DConstruction, DefaultShapes) {
  Array2D<double> a;
  EXPECT_EQ(a.rows(), Range(1, 0));
  EXPECT_EQ(a.cols(), Range(1, 0));
  Array2DVector<double> v;  // one column without storage
  EXPECT_EQ(v.rows(), Range(1, 0));
  EXPECT_EQ(v.cols(), Range(1, 1));
  EXPECT_EQ(v.capacityCol(1), 0);
  Array2DPoint<double> p;
  EXPECT_EQ(p.cols(), Range(1, 0));
  EXPECT_EQ(p.sizeRows(), 1);
}

TEST(Array2DConstruction, ExactColumnsAndInitialValue) {
  // Rows are 0 to 1 and columns 2 to 4, so neither index starts at 1 and a mix-up of origin and
  // size is caught.
  Array2D<int> a(Range(0, 2), Range(2, 3), 7);
  EXPECT_EQ(a.firstIdxRows(), 0);
  EXPECT_EQ(a.lastIdxCols(), 4);
  for (int j = 2; j <= 4; ++j) {
    EXPECT_EQ(a.capacityCol(j), 2);
    EXPECT_EQ(a.rangeCol(j), Range(0, 2));
    // Both rows of the column hold the initial 7, hence 14.
    EXPECT_EQ(a(0, j) + a(1, j), 14);
  }
  EXPECT_EQ(a.availableCols(), 3);
  Array2D<std::string> s(Range(1, 2), Range(1, 2));
  EXPECT_EQ(s(2, 2), "");  // class-type elements are valid objects
}

TEST_F(Array2DFixture, RowReferenceWritesThroughAndLeavesOwnerIntact) {
  {
    // The block ends the reference before the owner is read, which shows that destroying it does
    // not release the storage of a_.
    Array2DPoint<double> r = a_.row(2);
    EXPECT_TRUE(r.isRef());
    EXPECT_EQ(r.cols(), Range(1, 4));
    EXPECT_EQ(r[3], 23);
    r[3] = -1;
    r.setValue(5);  // only row 2
  }
  EXPECT_EQ(a_(2, 1), 5);
  EXPECT_EQ(a_(2, 4), 5);
  EXPECT_EQ(a_(1, 3), 13);
  EXPECT_EQ(a_(3, 3), 33);
  // A column reference keeps the column index it has in the owner, so its only column is number 4,
  // not 1.
  Array2DVector<double> c = a_.col(4);
  c[1] = 100;
  EXPECT_EQ(a_(1, 4), 100);
  EXPECT_EQ(c.rangeCol(4), Range(1, 3));
}

TEST_F(Array2DFixture, ReferencesRefuseToChangeShape) {
  // The reference also keeps row index 2, which is why the first text quotes the rows as 2:2.
  Array2DPoint<double> r = a_.row(2);
  EXPECT_EQ(thrownText<ORB::runtime_error>([&] { r.resize(Range(1, 5)); }),
            "Error in IArray2D::resize(2:2,1:5)\nWhat: cannot operate on reference");
  EXPECT_EQ(thrownText<ORB::runtime_error>([&] { r.shiftFirstIdxRows(0); }),
            "Error in IArray2D::shiftFirstIdxRows(0)\nWhat: cannot operate on reference");
  EXPECT_EQ(thrownText<ORB::runtime_error>([&] { r.shiftFirstIdxCols(0); }),
            "Error in IArray2DBase::shiftFirstIdxCols(0)\nWhat: cannot operate on references");
  Array2D<double> s(a_, true);
  EXPECT_EQ(thrownText<ORB::runtime_error>([&] { s.resize(Range(1, 2), Range(1, 4)); }),
            "Error in IArray2D::resize(1:2,1:4)\nWhat: cannot operate on reference");
  EXPECT_EQ(r.cols(), Range(1, 4));
  EXPECT_EQ(s.rows(), Range(1, 3));
}

TEST_F(Array2DFixture, AssigningToAReferenceWithEqualRangesWritesThrough) {
  Array2DPoint<double> values(Range(1, 4), 0.5);
  // The destination is a temporary reference to row 3. The columns 1:4 agree, and the different
  // row index of the source, 1 against 3, does not matter for a point.
  a_.row(3) = values;
  EXPECT_EQ(a_(3, 1), 0.5);
  EXPECT_EQ(a_(3, 4), 0.5);
  // The block covers rows 2 to 3 and columns 3 to 4. Its ranges must equal those of the reference,
  // first indices included, and (2, 2) just outside must keep 22.
  Array2D<double> block(Range(2, 2), Range(3, 2), -7);
  a_.sub(Range(2, 2), Range(3, 2)) = block;
  EXPECT_EQ(a_(2, 3), -7);
  EXPECT_EQ(a_(3, 4), -7);
  EXPECT_EQ(a_(2, 2), 22);
  // other ranges: the reference refuses to resize
  Array2D<double> other(Range(1, 3), Range(1, 3), 0.);
  // The reference shows two columns and the source has three, so the assignment would need a
  // resize.
  EXPECT_EQ(thrownText<ORB::runtime_error>([&] { a_.sub(Range(1, 3), Range(1, 2)) = other; }),
            "Error in IArray2D::resize(1:3,1:3)\nWhat: cannot operate on reference");
}

struct SubCase {
  const char* name;
  Range I, J;
  const char* text;
  friend void PrintTo(const SubCase& c, std::ostream* os) { *os << c.name; }
};

// Joining the fixture with WithParamInterface gives each case its own a_ as well as its parameter.
class Array2DSubRanges : public Array2DFixture, public ::testing::WithParamInterface<SubCase> {};

TEST_P(Array2DSubRanges, OutsideTheOwnerThrowsTheFirstFailedCheck) {
  const SubCase& c = GetParam();
  EXPECT_EQ(thrownText<ORB::out_of_range>([&] { Array2D<double> s(a_, c.I, c.J); }), c.text);
}

// The owner has rows 1:3 and columns 1:4. Range(2, 3) ends at row 4 and Range(4, 2) at column 5,
// each one too far. RowsCheckedFirst asks for 0:4 and 0:5, which break both limits in both
// directions, so its text fixes the order of the checks.
INSTANTIATE_TEST_SUITE_P(
    Cases, Array2DSubRanges,
    ::testing::Values(SubCase{"RowsBeforeFirst", Range(0, 2), Range(1, 4),
                              "Error in IArray2DBase::IArray2DBase T(0:1,1:4)\n"
                              "What: I.firstIdx() < T.firstIdxRows()"},
                      SubCase{"RowsAfterLast", Range(2, 3), Range(1, 4),
                              "Error in IArray2DBase::IArray2DBase T(2:4,1:4)\n"
                              "What: I.lastIdx() > T.lastIdxRows()"},
                      SubCase{"ColsBeforeFirst", Range(1, 3), Range(0, 2),
                              "Error in IArray2DBase::IArray2DBase T(1:3,0:1)\n"
                              "What: J.firstIdx() < T.firstIdxCols()"},
                      SubCase{"ColsAfterLast", Range(1, 3), Range(4, 2),
                              "Error in IArray2DBase::IArray2DBase T(1:3,4:5)\n"
                              "What: J.lastIdx() > T.lastIdxCols()"},
                      SubCase{"RowsCheckedFirst", Range(0, 5), Range(0, 6),
                              "Error in IArray2DBase::IArray2DBase T(0:4,0:5)\n"
                              "What: I.firstIdx() < T.firstIdxRows()"}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(Array2DFixture, SubReferenceKeepsTheRowsItShows) {
  Array2D<double> s = a_.sub(Range(2, 2), Range(2, 2));
  EXPECT_EQ(s(3, 3), 33);
  EXPECT_EQ(s.rangeCol(2), Range(2, 2));
  // The capacity is that of the column in the owner, three rows, although the reference shows only
  // rows 2 and 3.
  EXPECT_EQ(s.capacityCol(3), 3);
  EXPECT_EQ(s.sum(), 22 + 23 + 32 + 33);
}

TEST_F(Array2DFixture, CopyIsDeepUnlessAReferenceIsAsked) {
  Array2D<double> deep(a_);
  Array2D<double> shallow(a_, true);
  deep(1, 1) = -1;
  shallow(1, 2) = -2;
  EXPECT_EQ(a_(1, 1), 11);
  EXPECT_EQ(a_(1, 2), -2);
  EXPECT_FALSE(deep.isRef());
  EXPECT_EQ(deep.capacityCol(4), 3);
  // row(3) returns a reference, and false asks for a copy of its data. The copy still carries row
  // index 3, as the last check shows.
  Array2DPoint<double> copyOfRow(a_.row(3), false);  // an independent point
  copyOfRow[1] = 0;
  EXPECT_EQ(a_(3, 1), 31);
  EXPECT_EQ(copyOfRow.firstIdxRows(), 3);
}

TEST_F(Array2DFixture, AssignmentToAnEmptyArrayTakesBothRanges) {
  // Rows 0 to 1 and columns 4 to 6, so the last element is (1, 6).
  Array2D<double> b(Range(0, 2), Range(4, 3), 1.);
  Array2D<double> empty;
  empty = b;
  EXPECT_EQ(empty.rows(), Range(0, 2));
  EXPECT_EQ(empty.cols(), Range(4, 3));
  EXPECT_EQ(empty(1, 6), 1.);
  // The same source now goes into a filled 3 x 4 owner, which must lose a row and a column and
  // take the new origins.
  a_ = b;  // shrinking and shifting an owner
  EXPECT_EQ(a_.rows(), Range(0, 2));
  EXPECT_EQ(a_.cols(), Range(4, 3));
  EXPECT_EQ(a_(0, 4), 1.);
}

TEST_F(Array2DFixture, ShiftsMoveIndicesNotData) {
  const double* first = &a_(1, 1);
  // Rows move by -1 and columns by -2, so old (3, 4) becomes (2, 2). The saved address proves that
  // the elements stayed where they were.
  a_.shiftFirstIdxRows(0);
  a_.shiftFirstIdxCols(-1);
  EXPECT_EQ(&a_(0, -1), first);
  EXPECT_EQ(a_(2, 2), 34);  // old (3, 4)
  EXPECT_EQ(a_.rangeCol(2), Range(0, 3));
  EXPECT_EQ(a_.capacityCols().range(), Range(-1, 4));
}

TEST_F(Array2DFixture, ExchangeSwapsOwnershipAndStorage) {
  Array2D<double> b;
  {
    Array2D<double> r(a_, true);
    // r then leaves its block as an empty owner, so its end cannot affect a_, and b still reads
    // the 34 of a_.
    b.exchange(r);  // b becomes the reference, r an empty owner
    EXPECT_FALSE(r.isRef());
    EXPECT_EQ(r.sizeCols(), 0);
  }
  EXPECT_TRUE(b.isRef());
  EXPECT_EQ(b(3, 4), 34);
}

TEST_F(Array2DFixture, MoveConstructionTakesTheStorageAndAReferenceStaysOne) {
  EXPECT_TRUE(std::is_nothrow_move_constructible<Array2D<double>>::value);
  EXPECT_TRUE(std::is_nothrow_move_constructible<Array2DPoint<double>>::value);
  EXPECT_TRUE(std::is_nothrow_move_constructible<Array2DVector<double>>::value);
  double const* element = &a_(2, 3);
  Array2D<double> b(std::move(a_));
  EXPECT_EQ(&b(2, 3), element);
  EXPECT_EQ(b.cols(), Range(1, 4));
  EXPECT_EQ(a_.sizeCols(), 0);  // left empty, and usable again
  // The emptied array has to accept a new shape. This is a copy, so b keeps its own storage for
  // the checks that follow.
  a_ = b;
  EXPECT_EQ(a_(3, 4), 34);

  Array2DPoint<double> row = b.row(2);
  Array2DPoint<double> moved(std::move(row));
  EXPECT_TRUE(moved.isRef());
  // The write must reach b, which shows that the moved point still refers to row 2 and did not
  // become an independent copy.
  moved[1] = -1;
  EXPECT_EQ(b(2, 1), -1);

  Array2DVector<double> v(Range(0, 3), 2.);
  element = &v[1];
  Array2DVector<double> w(std::move(v));
  EXPECT_EQ(&w[1], element);
  EXPECT_EQ(v.size(), 0);
  v = w * 2.;  // a moved-from vector takes new rows again
  EXPECT_EQ(v.range(), Range(0, 3));
  EXPECT_EQ(v[2], 4.);
}

TEST_F(Array2DFixture, MoveAssignmentTakesAnOwnersStorageAndCopiesAReference) {
  Array2D<double> b(Range(0, 2), Range(1, 2), 5.);
  double const* element = &b(1, 2);
  // The 3 x 4 owner takes both the ranges and the storage of the 2 x 2 source, so the address of
  // (1, 2) is unchanged.
  a_ = std::move(b);
  EXPECT_EQ(&a_(1, 2), element);
  EXPECT_EQ(a_.rows(), Range(0, 2));
  EXPECT_EQ(b.sizeCols(), 0);

  // a point keeps its own row index, a vector its own column index
  Array2DPoint<double> p(Range(1, 3), 0.), q(Range(1, 2), 7.);
  // p has row 4 and q row 1. The move has to take the storage and columns of q without its row
  // index.
  p.shiftFirstIdxRows(4);
  element = &q[2];
  p = std::move(q);
  EXPECT_EQ(&p[2], element);
  EXPECT_EQ(p.rows(), Range(4, 1));
  EXPECT_EQ(p.cols(), Range(1, 2));
  Array2DVector<double> v, w(Range(1, 2), 7.);
  // Even without elements a vector has a column index to keep, so v stays at column 3 although w
  // uses column 1.
  v.shiftFirstIdxCols(3);
  v = std::move(w);
  EXPECT_EQ(v.cols(), Range(3, 1));
  EXPECT_EQ(v[2], 7.);

  // a reference is written through, and a reference source is copied
  Array2D<double> m(Range(1, 2), Range(1, 2), 1.);
  // Taking over the storage of the temporary would leave m unchanged, so the values have to be
  // written into row 1.
  m.row(1) = Array2DPoint<double>(Range(1, 2), 9.);
  EXPECT_EQ(m(1, 2), 9.);
  Array2DPoint<double> copy(Range(1, 2), 0.);
  copy = m.row(2);
  // If copy had taken over the reference, this write would change m(2, 1), which must still be 1.
  copy[1] = -1.;
  EXPECT_FALSE(copy.isRef());
  EXPECT_EQ(m(2, 1), 1.);
}

TEST(Array2DVectorPoint, ResizeKeepsTheFixedIndex) {
  Array2DVector<double> v(Range(1, 2), 1.);
  v.shiftFirstIdxCols(3);
  // Rows go from 1:2 to 0:3. The origin shifts first, so the old elements end up at 0 and 1, and
  // two new ones follow at the end.
  v.resize(Range(0, 4));
  EXPECT_EQ(v.cols(), Range(3, 1));
  EXPECT_EQ(v.range(), Range(0, 4));
  EXPECT_EQ(v[1], 1.);  // old element 2 after the shift to 0
  Array2DPoint<int> p(Range(1, 2), 4);
  // The origin stays at 1, so element 2 keeps its index and its value 4 while three columns are
  // added.
  p.resize(Range(1, 5));
  EXPECT_EQ(p.rows(), Range(1, 1));
  EXPECT_EQ(p.size(), 5);
  EXPECT_EQ(p[2], 4);
}

}  // namespace
