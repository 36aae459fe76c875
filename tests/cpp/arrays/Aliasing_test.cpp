/* Size checks of the products and assignments whose destination is read by
 * the expression assigned to it: one table of cases, each giving either the
 * right result or the toolkit's error, with every operand unchanged after an
 * error. */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/Arrays.h"
#include "sdk/Exceptions.h"

namespace {

using ORB::Array2D;
using ORB::Array2DPoint;
using ORB::Array2DVector;
using ORB::Range;

// The second argument of Range is a size, not a last index, so the point covers 1 to v.size(), and
// v[j - 1] turns its one-based index into the zero-based one of the std::vector.
Array2DPoint<double> point(std::vector<double> const& v) {
  Array2DPoint<double> p(Range(1, static_cast<int>(v.size())));
  for (int j = 1; j <= p.lastIdx(); ++j) p[j] = v[j - 1];
  return p;
}
// first moves the indices without changing the number of elements: three values with first 0 lie
// at 0, 1 and 2, the range 0:2 quoted by the error text of DotOtherFirstIndex.
Array2DVector<double> vector(std::vector<double> const& v, int first = 1) {
  Array2DVector<double> c(Range(first, static_cast<int>(v.size())));
  for (int i = 0; i < c.size(); ++i) c[first + i] = v[i];
  return c;
}
// The width is read from rows[0], so there must be at least one row, and the later rows must be at
// least as long as the first.
Array2D<double> matrix(std::vector<std::vector<double>> const& rows) {
  const int n = static_cast<int>(rows.size()), d = static_cast<int>(rows[0].size());
  Array2D<double> m(Range(1, n), Range(1, d));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= d; ++j) m(i, j) = rows[i - 1][j - 1];
  return m;
}

/** Ranges and values, row after row: "1:2x1:3 [1,2,3;4,5,6]". */
template <class A>
std::string text(A const& a) {
  std::ostringstream os;
  // A range prints as first:last, so the expected texts check index origins as well as sizes:
  // "3:3x1:3" is a single row that still carries index 3.
  os << a.rows() << "x" << a.cols() << " [";
  for (int i = a.firstIdxRows(); i <= a.lastIdxRows(); ++i) {
    if (i > a.firstIdxRows()) os << ";";
    for (int j = a.firstIdxCols(); j <= a.lastIdxCols(); ++j)
      os << (j > a.firstIdxCols() ? "," : "") << a.elt(i, j);
  }
  return os.str() + "]";
}
// The scalar overload serves the dot cases. Default stream formatting writes 14.0 as "14", hence
// no decimals in the expected texts.
std::string text(double x) {
  std::ostringstream os;
  os << x;
  return os.str();
}

// Built anew for each case, because the cases assign into these members.
struct Operands {
  Array2DPoint<double> p2 = point({1, 2});
  Array2DPoint<double> p3 = point({1, 2, 3});
  Array2DVector<double> v3 = vector({1, 2, 3});
  Array2DVector<double> v3From0 = vector({1, 2, 3}, 0);
  Array2D<double> swap = matrix({{0, 1}, {1, 0}});
  Array2D<double> wide = matrix({{1, 0, 2}, {0, 1, 3}});
  Array2D<double> tall = matrix({{1, 0}, {0, 1}, {1, 1}});
  Array2D<double> m = matrix({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});

  // A member added to the struct must be added here too, or a change made to it by a failing call
  // goes unnoticed.
  std::string all() const {
    return text(p2) + text(p3) + text(v3) + text(v3From0) + text(swap) + text(wide) + text(tall) +
           text(m);
  }
};

struct Case {
  const char* name;
  // The reference is not const because many cases assign to an operand; the lambda returns the
  // text of the destination or of the whole matrix it belongs to.
  std::function<std::string(Operands&)> run;  // the result as text
  std::string expected;                       // the result, or the error text
  bool rangeError = false;                    // the error is an ORB::range_error
  // GoogleTest finds this friend by argument-dependent lookup and prints the name instead of the
  // raw bytes of the case.
  friend void PrintTo(Case const& c, std::ostream* os) { *os << c.name; }
};

class SizesAndAliasing : public ::testing::TestWithParam<Case> {};

TEST_P(SizesAndAliasing, RightResultOrErrorWithOperandsUnchanged) {
  Case const& c = GetParam();
  Operands o;
  const std::string before = o.all();
  std::string result;
  bool isRangeError = false;
  try {
    result = c.run(o);
  } catch (ORB::Exception const& e) {
    // When run throws, result is still empty, so the error text takes its place and one comparison
    // below serves both outcomes.
    result = e.message();
    // The pointer form of dynamic_cast gives null for another class instead of throwing, so the
    // refused resize of a row, for example, leaves the flag false.
    isRangeError = dynamic_cast<ORB::range_error const*>(&e) != nullptr;
    EXPECT_EQ(o.all(), before) << "an operand changed";
  }
  EXPECT_EQ(result, c.expected);
  EXPECT_EQ(isRangeError, c.rangeError);
}

using O = Operands&;
INSTANTIATE_TEST_SUITE_P(
    Cases, SizesAndAliasing,
    ::testing::Values(
        // dot: the ranges must be equal, first index included
        Case{"DotPointAndVector", [](O o) { return text(ORB::dot(o.p3, o.v3)); }, "14"},
        Case{"DotRowOfAMatrix", [](O o) { return text(ORB::dot(o.m.row(2), o.p3)); }, "32"},
        Case{"DotRightShorter", [](O o) { return text(ORB::dot(o.p3, o.p2)); },
             "Error in dot(1:3,1:2)\nWhat: sizes mismatch", true},
        Case{"DotLeftShorter", [](O o) { return text(ORB::dot(o.p2, o.v3)); },
             "Error in dot(1:2,1:3)\nWhat: sizes mismatch", true},
        Case{"DotOtherFirstIndex", [](O o) { return text(ORB::dot(o.v3, o.v3From0)); },
             "Error in dot(1:3,0:2)\nWhat: sizes mismatch", true},
        Case{"DotExpressions", [](O o) { return text(ORB::dot(o.p3 * 2., o.m.col(1) + 1.)); },
             "72"},
        Case{"DotExpressionsMismatch",
             [](O o) { return text(ORB::dot(o.p2 * 2., o.m.col(1) + 1.)); },
             "Error in dot(1:2,1:3)\nWhat: sizes mismatch", true},
        // a product that reads more than the element it writes, into its own operand
        Case{"PointByMatrixIntoItsPoint",
             [](O o) { return text(o.p2 = ORB::pointByMatrix(o.p2, o.swap)); }, "1:1x1:2 [2,1]"},
        Case{"PointByMatrixGrowsItsPoint",
             [](O o) { return text(o.p2 = ORB::pointByMatrix(o.p2, o.wide)); }, "1:1x1:3 [1,2,8]"},
        Case{"PointByMatrixIntoARowOfItsMatrix",
             [](O o) {
               o.m.row(1) = ORB::pointByMatrix(o.m.row(1), o.m);
               return text(o.m);
             },
             "1:3x1:3 [30,36,42;4,5,6;7,8,9]"},
        Case{"PointByMatrixIntoARowThatCannotGrow",
             [](O o) { return text(o.m.row(1) = ORB::pointByMatrix(o.m.row(1), o.tall)); },
             "Error in IArray2D::resize(1:1,1:2)\nWhat: cannot operate on reference"},
        Case{"PointByMatrixSizesMismatch",
             [](O o) { return text(o.p2 = ORB::pointByMatrix(o.p2, o.m)); },
             "Error in PointByMatrixProduct()\nWhat: sizes mismatch"},
        // a column copied into a row of the same matrix, and back: m(3, 1) is
        // read after row 3 has been written
        Case{"ColumnIntoARowOfItsMatrix",
             [](O o) {
               o.m.row(3) = o.m.col(1);
               return text(o.m);
             },
             "1:3x1:3 [1,2,3;4,5,6;1,4,7]"},
        Case{"RowIntoAColumnOfItsMatrix",
             [](O o) {
               o.m.col(3) = o.m.row(1);
               return text(o.m);
             },
             "1:3x1:3 [1,2,1;4,5,2;7,8,3]"},
        // a block of the destination: the resize would move what the block reads
        Case{"BlockIntoItsOwner", [](O o) { return text(o.m = o.m.sub(Range(2, 2), Range(2, 2))); },
             "2:3x2:3 [5,6;8,9]"},
        Case{"ConstViewIntoItsOwner",
             [](O o) {
               Array2D<double> const& view = o.m;
               return text(o.m = view.sub(Range(1, 2), Range(1, 2)) * 2.);
             },
             "1:2x1:2 [2,4;8,10]"},
        Case{"RowsOfItsMatrixIntoTheMatrix",
             [](O o) { return text(o.m = o.m.row(3) - o.m.row(1)); }, "3:3x1:3 [6,6,6]"},
        // element-wise updates in place
        Case{"ElementWiseInPlace", [](O o) { return text(o.p3 = o.p3 + o.p3 * 2.); },
             "1:1x1:3 [3,6,9]"},
        Case{"ElementWiseBlockInPlace",
             [](O o) {
               o.m.sub(Range(2, 2), Range(1, 2)) = o.m.sub(Range(2, 2), Range(1, 2)).square();
               return text(o.m);
             },
             "1:3x1:3 [1,2,3;16,25,6;49,64,9]"},
        Case{"ElementWiseSizesMismatch", [](O o) { return text(o.p2 = o.p2 + o.p3); },
             "Error in BinaryOperator(1:2,1:3)\nWhat: Columns sizes mismatch for 2D array"}),
    [](auto const& info) { return std::string(info.param.name); });

}  // namespace
