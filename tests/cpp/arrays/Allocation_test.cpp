/* Allocation behaviour of the arrays.
 *
 * This file replaces the global allocation functions of the test program:
 * they forward to malloc/free, count the calls, and can be told to make
 * the n-th next call fail. Counting shows that expressions allocate
 * nothing (their loops run in the E, M and S steps for every observation);
 * failing shows the texts and the clean-up of failed allocations. The
 * replacements are not inlined so that tools which replace them (valgrind)
 * replace every call; the tests then skip themselves. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <sstream>
#include <string>

#include "arrays/Arrays.h"

namespace {
long g_allocations = 0;  // number of calls to the allocation functions
long g_failIn = -1;      // calls that still succeed before the one that fails; -1: none

void* countedAllocation(std::size_t size) {
  ++g_allocations;
  if (g_failIn >= 0 && g_failIn-- == 0) throw std::bad_alloc();
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) { return countedAllocation(size); }
[[gnu::noinline]] void* operator new[](std::size_t size) { return countedAllocation(size); }
[[gnu::noinline]] void* operator new(std::size_t size, std::nothrow_t const&) noexcept {
  try {
    return countedAllocation(size);
  } catch (...) {
    return nullptr;
  }
}
[[gnu::noinline]] void* operator new[](std::size_t size, std::nothrow_t const&) noexcept {
  return operator new(size, std::nothrow);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
// the other forms forward to the two above, so that a tool replacing some of
// them (valgrind replaces the plain forms) still sees matching pairs
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { operator delete[](p); }
[[gnu::noinline]] void operator delete(void* p, std::nothrow_t const&) noexcept {
  operator delete(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::nothrow_t const&) noexcept {
  operator delete[](p);
}

namespace {

using ORB::Array2D;
using ORB::Range;

bool countingWorks() {
  const long calibration = g_allocations;
  delete new int(1);
  return g_allocations != calibration;
}

/** Runs f with the allocation after `succeed` successful ones failing; returns
 * the text of the ORB::Exception thrown and its exact class in `cls`. */
template <class F>
std::string failingAllocation(long succeed, F&& f, std::string& cls) {
  std::string text = "<no exception>";
  g_failIn = succeed;
  try {
    f();
  } catch (ORB::runtime_error const& e) {
    text = e.message();
    cls = "runtime_error";
  } catch (ORB::Exception const& e) {
    text = e.message();
    cls = "Exception";
  } catch (...) {
    text = "<exception of another class>";
  }
  g_failIn = -1;
  return text;
}

TEST(AllocationFailure, OneDimensionalGrowthReportsTheRange) {
  if (!countingWorks()) GTEST_SKIP() << "allocation functions replaced by a tool";
  ORB::Array1D<double> a;
  std::string cls;
  EXPECT_EQ(failingAllocation(
                0, [&] { a.resize(Range(1, 10)); }, cls),
            "Error in AllocatorBase::malloc(1:10)\nWhat: memory allocation failed");
  EXPECT_EQ(cls, "runtime_error");
  EXPECT_EQ(a.range(), Range(1, 0));
  EXPECT_EQ(a.capacity(), 0);
}

TEST(AllocationFailure, ColumnAllocationIsRolledBackAndRethrownAsException) {
  if (!countingWorks()) GTEST_SKIP() << "allocation functions replaced by a tool";
  // columns are allocated last, in increasing order: count a successful
  // construction, then let the third of four columns fail
  long before = g_allocations;
  { Array2D<double> probe(Range(1, 3), Range(1, 4)); }
  const long total = g_allocations - before;
  std::string cls;
  EXPECT_EQ(failingAllocation(
                total - 2, [] { Array2D<double> a(Range(1, 3), Range(1, 4)); }, cls),
            "Error in IArray2D::initializeCol(3,1:3)\nWhat: memory allocation failed.");
  EXPECT_EQ(cls, "Exception");  // rethrown as a copy through the root class

  // on an existing array: the new columns are left null, the old ones intact
  Array2D<double> a(Range(1, 2), Range(1, 2), 4.);
  EXPECT_EQ(failingAllocation(
                0, [&] { a.pushBackRows(1); }, cls),
            "Error in IArray2D::pushBackRows(1)\nWhat: memory allocation failed.");
  before = g_allocations;
  a.insertCols(3, 2);  // exact count of this call, to fail its last column
  const long insertTotal = g_allocations - before;
  a.popBackCols(2);
  a.pushBackCols(0);
  Array2D<double> b(Range(1, 2), Range(1, 2), 4.);
  EXPECT_EQ(failingAllocation(
                insertTotal - 1, [&] { b.insertCols(3, 2); }, cls),
            "Error in IArray2D::initializeCol(4,1:2)\nWhat: memory allocation failed.");
  EXPECT_EQ(cls, "Exception");
  EXPECT_EQ(b.cols(), Range(1, 4));
  EXPECT_EQ(b.capacityCol(3), 0);
  EXPECT_EQ(b.capacityCol(4), 0);
  EXPECT_EQ(b.allocator().elt(3), nullptr);
  EXPECT_EQ(b(2, 2), 4.);
}

/** A growth of the 3x3 array of values 10 i + j whose allocations are made to
 * fail one at a time. */
struct FailedGrowthCase {
  const char* name;
  void (*prepare)(Array2D<double>&);  // brings the array to the state under test
  void (*grow)(Array2D<double>&);
  int newColumns;     // the call's last allocations that are its new columns, not failed here
  int (*rowOf)(int);  // where an old element's row and column are after a successful call
  int (*colOf)(int);
  const char* text;
};

Array2D<double> distinctValues() {
  Array2D<double> a(Range(1, 3), Range(1, 3));
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) a(i, j) = 10. * i + j;
  return a;
}

/** Everything a failed call must leave as it was: ranges, tables, columns, values. */
std::string state(Array2D<double> const& a) {
  std::ostringstream os;
  os << "rows " << a.rows() << " cols " << a.cols() << " slots " << a.availableCols() << " tables "
     << a.capacityCols().range() << " " << a.rangeCols().range();
  for (int j = a.firstIdxCols(); j <= a.lastIdxCols(); ++j) {
    os << " | col " << j << " cap " << a.capacityCol(j) << " rows " << a.rangeCol(j) << ":";
    for (int i = a.rangeCol(j).firstIdx(); i <= a.rangeCol(j).lastIdx(); ++i) os << " " << a(i, j);
  }
  return os.str();
}

TEST(AllocationFailure, FailedGrowthLeavesTheArrayAsItWas) {
  if (!countingWorks()) GTEST_SKIP() << "allocation functions replaced by a tool";
  const auto same = [](int k) { return k; };
  const FailedGrowthCase cases[] = {
      {"InsertColsWithoutSpareSlot", [](Array2D<double>&) {},
       [](Array2D<double>& a) { a.insertCols(2, 2); }, 2, same,
       [](int j) { return j < 2 ? j : j + 2; },
       "Error in AllocatorBase::malloc(1:5)\nWhat: memory allocation failed"},
      {"PushBackColsOnNoColumn", [](Array2D<double>& a) { a.popBackCols(3); },
       [](Array2D<double>& a) { a.pushBackCols(2); }, 2, same, same,
       "Error in AllocatorBase::malloc(1:2)\nWhat: memory allocation failed"},
      {"PushBackRows", [](Array2D<double>&) {}, [](Array2D<double>& a) { a.pushBackRows(2); }, 0,
       same, same, "Error in IArray2D::pushBackRows(2)\nWhat: memory allocation failed."},
      {"InsertRows", [](Array2D<double>&) {}, [](Array2D<double>& a) { a.insertRows(2, 2); }, 0,
       [](int i) { return i < 2 ? i : i + 2; }, same,
       "Error in IArray2D::insertRows(2,2)\nWhat: memory allocation failed."},
  };
  for (FailedGrowthCase const& c : cases) {
    SCOPED_TRACE(c.name);
    Array2D<double> twin = distinctValues();
    c.prepare(twin);
    const long before = g_allocations;
    c.grow(twin);
    const long total = g_allocations - before;
    ASSERT_GT(total, c.newColumns);
    // every allocation before the new columns (for rows: the 2nd column's among them)
    for (long k = 0; k < total - c.newColumns; ++k) {
      SCOPED_TRACE("failing allocation " + std::to_string(k));
      Array2D<double> a = distinctValues();
      c.prepare(a);
      const Range oldRows = a.rows(), oldCols = a.cols();
      const std::string old = state(a);
      std::string cls;
      EXPECT_EQ(failingAllocation(
                    k, [&] { c.grow(a); }, cls),
                c.text);
      EXPECT_EQ(cls, "runtime_error");
      EXPECT_EQ(state(a), old);

      c.grow(a);  // the same call, now succeeding
      EXPECT_EQ(a.rows(), twin.rows());
      EXPECT_EQ(a.cols(), twin.cols());
      for (int j = oldCols.firstIdx(); j <= oldCols.lastIdx(); ++j)
        for (int i = oldRows.firstIdx(); i <= oldRows.lastIdx(); ++i)
          EXPECT_EQ(a(c.rowOf(i), c.colOf(j)), 10. * i + j)
              << "old element (" << i << "," << j << ")";
      for (int j = a.firstIdxCols(); j <= a.lastIdxCols(); ++j) {
        EXPECT_EQ(a.rangeCol(j), a.rows()) << "column " << j;
        EXPECT_EQ(a.capacityCol(j), a.sizeRows()) << "column " << j;
      }
    }  // each array is destroyed here, under the sanitizers' watch
  }
}

TEST(ExprAllocation, AssigningAnExpressionAllocatesNothingPerElement) {
  if (!countingWorks()) GTEST_SKIP() << "allocation functions replaced by a tool";

  const int nbRow = 2000, nbCol = 50;
  const Array2D<double> a(Range(1, nbRow), Range(1, nbCol), 1.5),
      b(Range(1, nbRow), Range(1, nbCol), 2.);
  Array2D<double> c(Range(1, nbRow), Range(1, nbCol));

  long before = g_allocations;
  c = (a * b + 1.).square() * 0.5 - a.sqrt() / b;
  EXPECT_EQ(g_allocations - before, 0) << "destination already of the right shape";
  EXPECT_DOUBLE_EQ(c(nbRow, nbCol), 8. - std::sqrt(1.5) / 2.);

  Array2D<double> d;  // empty destination: only its storage is allocated
  before = g_allocations;
  d = a * b;
  EXPECT_LE(g_allocations - before, nbCol + 3) << "one block per column plus the column tables";

  before = g_allocations;
  const double total = (a.safe() * b).sumSafe() + c.nbValues();
  EXPECT_EQ(g_allocations - before, 0) << "visitors";
  EXPECT_DOUBLE_EQ(total, 3. * nbRow * nbCol + nbRow * nbCol);

  // a reference copies only its two per-column tables (capacities, row ranges)
  before = g_allocations;
  const double rowTotal = a.row(3).sum() + ORB::dot(a.row(1), b.row(2));
  const int count = c.col(7).nbValues();
  EXPECT_EQ(g_allocations - before, 4 * 2) << "four references, two small tables each";
  EXPECT_DOUBLE_EQ(rowTotal, 1.5 * nbCol + 3. * nbCol);
  EXPECT_EQ(count, nbRow);
}

}  // namespace

namespace {

TEST(ExprAllocation, InPlaceUpdatesAndMovesAllocateNothing) {
  if (!countingWorks()) GTEST_SKIP() << "allocation functions replaced by a tool";
  Array2D<double> a(Range(1, 100), Range(1, 10), 1.), b(Range(1, 100), Range(1, 10), 2.);

  long before = g_allocations;
  a = a * 2. + b;  // the destination is an operand, element-wise: no temporary
  EXPECT_EQ(g_allocations - before, 0);
  EXPECT_EQ(a(100, 10), 4.);
  before = g_allocations;
  a.row(3) = a.row(3) * b.row(1);
  EXPECT_EQ(g_allocations - before, 3 * 2) << "three references, two small tables each";

  ORB::Array2DVector<double> v(Range(1, 100), 1.);
  ORB::Array2DPoint<double> p(Range(1, 10), 1.);
  before = g_allocations;
  Array2D<double> c(std::move(a));
  a = std::move(c);
  ORB::Array2DVector<double> w(std::move(v));
  v = std::move(w);
  ORB::Array2DPoint<double> q(std::move(p));
  p = std::move(q);
  EXPECT_EQ(g_allocations - before, 0);
  EXPECT_EQ(a(3, 10), 8.);
  EXPECT_EQ(v[100] + p[10], 2.);
}

}  // namespace
