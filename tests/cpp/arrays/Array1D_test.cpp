/*
 * Checks the one-dimensional array both as owner of its storage and as a reference to the storage
 * of another array. Small helpers convert to and from std::vector, so a test can fill an array,
 * change its shape and compare the contents, while the range is checked apart. Element addresses
 * saved before an operation show whether storage was reused or handed over. Refused calls are
 * compared by exception class and exact text, so rewording a message breaks these tests. Range
 * takes a first index and a size: Range(0, 3) is 0 to 2.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ArraysTestHelpers.h"
#include "arrays/Arrays.h"

namespace {

using ORB::Array1D;
using ORB::Range;
using ORB_test::thrownText;

// The result holds the values in order but loses the indices, so a test that cares about the
// origin has to compare range() as well.
std::vector<int> values(Array1D<int> const& a) {
  std::vector<int> v;
  for (int i = a.firstIdx(); i <= a.lastIdx(); ++i) v.push_back(a[i]);
  return v;
}

// With first = 4 and two values the array covers 4 to 5; k counts from zero in the vector and
// first + k is the matching array index.
Array1D<int> make(std::vector<int> const& v, int first = 1) {
  Array1D<int> a(Range(first, static_cast<int>(v.size())));
  for (int k = 0; k < static_cast<int>(v.size()); ++k) a[first + k] = v[k];
  return a;
}

TEST(Array1D, DefaultIsEmptyFromOneAndResizeGivesTheIndices) {
  Array1D<int> a;
  EXPECT_EQ(a.range(), Range(1, 0));
  EXPECT_EQ(a.capacity(), 0);
  a.resize(Range(1, 3));
  EXPECT_EQ(a.size(), 3);
  EXPECT_EQ(a.firstIdx(), 1);
  EXPECT_EQ(a.lastIdx(), 3);
  EXPECT_EQ(a.capacity(), 3);  // exact allocation
}

// Old values follow their position, not their index: the 1 that was at index 1 is at index 0
// afterwards.
TEST(Array1D, ShiftedResizeKeepsTheFirstOldElements) {
  Array1D<int> a = make({1, 2, 3, 4, 5});
  a.resize(Range(0, 3));  // 0..2: shift to 0..4, then drop two at the end
  EXPECT_EQ(a.range(), Range(0, 3));
  EXPECT_EQ(values(a), (std::vector<int>{1, 2, 3}));
}

TEST(Array1D, EmptiedArrayKeepsItsFirstIndex) {
  Array1D<int> a = make({1, 2, 3, 4, 5});
  a.resize(Range(1, 0));
  EXPECT_EQ(a.range(), Range(1, 0));
  EXPECT_EQ(a.capacity(), 0);  // storage released
  a.resize(Range(1, 3));
  EXPECT_EQ(a.range(), Range(1, 3));

  // An origin other than 1 tells the two calls apart: freeMem empties 4:5 but keeps 4 as the first
  // index, so pushBack(2) gives 4:5 again, while clear goes back to 1.
  Array1D<int> b = make({1, 2}, 4);
  b.freeMem();
  EXPECT_EQ(b.range(), Range(4, 0));
  b.pushBack(2);
  EXPECT_EQ(b.range(), Range(4, 2));
  b.clear();
  EXPECT_EQ(b.range(), Range(1, 0));
}

TEST(Array1D, RemovalNeverReallocatesAndGrowthReusesCapacity) {
  Array1D<int> a = make({1, 2, 3, 4, 5});
  // The address of the first element reveals a reallocation that comparing values would miss.
  const int* storage = &a[1];
  a.popBack(2);
  EXPECT_EQ(a.capacity(), 5);
  // Three elements remain in room for five, so a fourth fits without new storage.
  a.pushBack(1);
  EXPECT_EQ(&a[1], storage);
  EXPECT_EQ(a.capacity(), 5);
  a.pushBack(2);  // 6 elements: reallocated to exactly 6
  EXPECT_EQ(a.capacity(), 6);
  const std::vector<int> v = values(a);
  // Only the three elements that survived popBack are compared; the test assumes nothing about the
  // value of the int elements added by pushBack.
  EXPECT_EQ(std::vector<int>(v.begin(), v.begin() + 3), (std::vector<int>{1, 2, 3}));
}

TEST(Array1D, PopBackTooManyThrowsAndLeavesTheArray) {
  Array1D<int> a = make({1, 2, 3, 4, 5});
  EXPECT_EQ(thrownText<ORB::out_of_range>([&] { a.popBack(6); }),
            "Error in Array1D::popBack(6)\nWhat: size() < n");
  EXPECT_EQ(values(a), (std::vector<int>{1, 2, 3, 4, 5}));
  // A count of zero is accepted by both calls and changes nothing.
  a.popBack(0);
  a.pushBack(0);
  EXPECT_EQ(a.range(), Range(1, 5));
}

// Since -1 marks a new element whose value is not checked, the old elements of a case must not be
// negative.
struct InsertCase {
  const char* name;
  int pos, n;
  std::vector<int> kept;  // expected elements, -1 where the element is new
  friend void PrintTo(const InsertCase& c, std::ostream* os) { *os << c.name; }
};

class Array1DInsertElt : public ::testing::TestWithParam<InsertCase> {};

TEST_P(Array1DInsertElt, KeepsOldElementsAroundTheNewOnes) {
  const InsertCase& c = GetParam();
  for (bool spare : {false, true}) {  // with and without spare capacity
    // The spare variant holds five elements and drops two, leaving three elements with room for
    // five. No case inserts more than two, so the insertion fits; the 99s must not reappear as old
    // elements.
    Array1D<int> a = spare ? make({10, 20, 30, 99, 99}) : make({10, 20, 30});
    if (spare) a.popBack(2);
    const int* storage = &a[1];
    a.insertElt(c.pos, c.n);
    if (spare) {
      EXPECT_EQ(&a[1], storage) << "spare capacity must be used in place";
    }
    // ASSERT stops the test on a wrong range, because the loop below would otherwise index past
    // the end of a.
    ASSERT_EQ(a.range(), Range(1, static_cast<int>(c.kept.size()))) << "spare=" << spare;
    for (int k = 0; k < static_cast<int>(c.kept.size()); ++k)
      if (c.kept[k] >= 0) {
        EXPECT_EQ(a[k + 1], c.kept[k]) << "index " << k + 1 << " spare=" << spare;
      }
  }
}

// For InMiddle, inserting one element at 2 moves 20 and 30 from indices 2 and 3 to 3 and 4.
// Position 4, one past the last element, is valid and appends.
INSTANTIATE_TEST_SUITE_P(Cases, Array1DInsertElt,
                         ::testing::Values(InsertCase{"AtEnd", 4, 2, {10, 20, 30, -1, -1}},
                                           InsertCase{"InMiddle", 2, 1, {10, -1, 20, 30}},
                                           InsertCase{"AtFront", 1, 2, {-1, -1, 10, 20, 30}},
                                           InsertCase{"Nothing", 2, 0, {10, 20, 30}}),
                         [](auto const& info) { return std::string(info.param.name); });

// With indices 1 to 3 the valid positions are 1 to 4, so 5 and 0 are the nearest refused ones on
// either side.
TEST(Array1D, InsertEltOutsideTheRangeThrows) {
  Array1D<int> a = make({10, 20, 30});
  EXPECT_EQ(thrownText<ORB::out_of_range>([&] { a.insertElt(5, 1); }),
            "Error in IArray1D::insertElt(5,1)\nWhat: lastIdx()+1 < pos");
  EXPECT_EQ(thrownText<ORB::out_of_range>([&] { a.insertElt(0, 1); }),
            "Error in IArray1D::insertElt(0,1)\nWhat: firstIdx() > pos");
  EXPECT_EQ(values(a), (std::vector<int>{10, 20, 30}));
}

TEST(Array1D, CheckedAccessTexts) {
  Array1D<int> a = make({1, 2, 3});
  EXPECT_EQ(thrownText<ORB::out_of_range>([&] { a.at(0); }),
            "Error in ITContainer1D::at(0)\nWhat: firstIdx() > i");
  EXPECT_EQ(thrownText<ORB::out_of_range>([&] { a.at(4); }),
            "Error in ITContainer1D::at(4)\nWhat: lastIdx() < i");
  EXPECT_EQ(a.at(3), 3);
}

TEST(Array1D, ReferenceWritesThroughAndRefusesShapeChanges) {
  Array1D<int> a = make({1, 2, 3});
  {
    // The second argument asks for a reference. The inner block ends its life before a is read, so
    // the final check also covers its destruction.
    Array1D<int> r(a, true);
    r[2] = 20;
    EXPECT_EQ(thrownText<ORB::runtime_error>([&] { r.resize(Range(1, 4)); }),
              "Error in IArray1D::resize(1:4)\nWhat: cannot operate on references");
    EXPECT_EQ(thrownText<ORB::runtime_error>([&] { r.shift(0); }),
              "Error in IArray1D::shift(0)\nWhat: cannot operate on references");
    EXPECT_EQ(thrownText<ORB::runtime_error>([&] { r.pushBack(1); }),
              "Error in IArray1D::pushBack(1)\nWhat: cannot operate on references");
    EXPECT_EQ(thrownText<ORB::runtime_error>([&] { r.popBack(1); }),
              "Error in IArray1D::popBack(1)\nWhat: cannot operate on reference");
    EXPECT_EQ(thrownText<ORB::runtime_error>([&] { r.insertElt(1, 1); }),
              "Error in IArray1D::insertElt(1,1)\nWhat: cannot operate on references");
    // On an owner both calls would empty the array; the resize to 1:3 below then succeeds because
    // the reference still has that range.
    r.clear();  // nothing on a reference
    r.freeMem();
    r.resize(Range(1, 3));  // same range: nothing to do
    EXPECT_EQ(r.range(), Range(1, 3));
    r = make({7, 8, 9});  // same range: written through
  }
  EXPECT_EQ(values(a), (std::vector<int>{7, 8, 9}));
}

TEST(Array1D, CopyIsDeepAndExchangeSwapsEverything) {
  Array1D<std::string> a(Range(0, 2), "x");
  Array1D<std::string> b(a);
  b[0] = "y";
  EXPECT_EQ(a[0], "x");
  EXPECT_EQ(b.range(), Range(0, 2));
  b.pushBack(1);
  EXPECT_EQ(b[2], "");  // class-type elements are default-constructed
  Array1D<std::string> r(a, true);
  Array1D<std::string> c;
  // c starts as an empty owner, so after the exchange the reference flag must have travelled
  // together with the storage.
  c.exchange(r);
  EXPECT_TRUE(c.isRef());
  EXPECT_FALSE(r.isRef());
  EXPECT_EQ(c[1], "x");
}

TEST(Array1D, MoveTakesTheStorageOfAnOwnerAndKeepsAReferenceOne) {
  // std::vector moves its elements when it grows only if their move cannot throw; otherwise it
  // copies those that can be copied.
  EXPECT_TRUE(std::is_nothrow_move_constructible<Array1D<int>>::value);
  Array1D<int> a = make({1, 2, 3}, 0);
  int const* element = &a[1];
  Array1D<int> b(std::move(a));
  EXPECT_EQ(&b[1], element);
  EXPECT_EQ(a.size(), 0);
  Array1D<int> c = make({4});
  c = std::move(b);
  EXPECT_EQ(&c[1], element);
  EXPECT_EQ(c.range(), Range(0, 3));
  EXPECT_EQ(b.size(), 0);

  Array1D<int> r(c, true);
  Array1D<int> moved(std::move(r));
  EXPECT_TRUE(moved.isRef());
  moved[2] = -1;
  EXPECT_EQ(c[2], -1);
  // a reference source is copied, a reference destination written through
  Array1D<int> d = make({0, 0, 0});
  // The source is a temporary that refers to c. Taking over its storage would tie d to c, so the
  // values are copied and d remains an owner.
  d = Array1D<int>(c, true);
  EXPECT_FALSE(d.isRef());
  EXPECT_EQ(values(d), (std::vector<int>{1, 2, -1}));
  // Here the temporary reference is the destination. The source starts at 0 to match the range 0:2
  // of c, since a reference cannot be resized.
  Array1D<int>(c, true) = make({7, 8, 9}, 0);
  EXPECT_EQ(values(c), (std::vector<int>{7, 8, 9}));
}

TEST(Array1D, HoldsPointersAndRanges) {
  Array1D<double*> p(Range(1, 2), nullptr);
  double x = 1.0;
  p[2] = &x;
  // One element inserted at the front moves the stored pointer from index 2 to 3.
  p.insertElt(1, 1);
  EXPECT_EQ(p[3], &x);
  Array1D<Range> r(Range(1, 2), Range(3, 4));
  r.pushBack(1);
  EXPECT_EQ(r[2], Range(3, 4));
}

}  // namespace
