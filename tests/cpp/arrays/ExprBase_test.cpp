/*
 * Checks arithmetic on arrays, from element-wise operators and assignment to range checks,
 * reductions and matrix products. Operands come from two small builders that number elements from
 * 1. The operators share one parameterised test in which each case supplies a lambda and its
 * expected values, while the other behaviours have tests of their own. Refusals are compared with
 * the complete exception text, so rewording a message in the library breaks these tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "ArraysTestHelpers.h"
#include "arrays/Arrays.h"

namespace {

using ORB::Array2D;
using ORB::Array2DPoint;
using ORB::Array2DVector;
using ORB::Range;
using ORB_test::thrownText;

// NaN never compares equal, not even to itself, so a NaN result has to be tested with std::isnan
// rather than EXPECT_EQ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Column j takes v[j - 1], because the array counts from 1 and std::vector from 0.
Array2DPoint<double> point(std::vector<double> const& v) {
  Array2DPoint<double> p(Range(1, static_cast<int>(v.size())));
  for (int j = 1; j <= p.lastIdx(); ++j) p[j] = v[j - 1];
  return p;
}
Array2DVector<double> vector(std::vector<double> const& v) {
  Array2DVector<double> c(Range(1, static_cast<int>(v.size())));
  for (int i = 1; i <= c.lastIdx(); ++i) c[i] = v[i - 1];
  return c;
}

// GoogleTest finds PrintTo by argument-dependent lookup and prints the case name instead of the
// raw bytes of the struct.
struct ElementCase {
  const char* name;
  std::function<Array2DPoint<double>(Array2DPoint<double> const&, Array2DPoint<double> const&)> f;
  std::vector<double> expected;  // for a = (4, 9, -1), b = (2, 3, 0.5)
  friend void PrintTo(const ElementCase& c, std::ostream* os) { *os << c.name; }
};

class ExprElementWise : public ::testing::TestWithParam<ElementCase> {};

TEST_P(ExprElementWise, ComputesEveryElement) {
  const Array2DPoint<double> a = point({4, 9, -1}), b = point({2, 3, 0.5});
  // The lambda returns a finished point, not an unevaluated expression, so r holds its own values
  // for the comparisons below.
  const Array2DPoint<double> r = GetParam().f(a, b);
  // ASSERT rather than EXPECT: with other ranges the loop below would read columns that r may not
  // have.
  ASSERT_EQ(r.cols(), Range(1, 3));
  for (int j = 1; j <= 3; ++j) EXPECT_DOUBLE_EQ(r[j], GetParam().expected[j - 1]) << "column " << j;
}

using P = Array2DPoint<double>;
// The names become test name suffixes, so they must be unique and made of letters, digits or
// underscores. Nested traces to (4 * 2 + 1)^2 / 9 = 9, then (27 + 1)^2 / 9 = 784 / 9, then (-0.5 +
// 1)^2 / 9 = 0.25 / 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExprElementWise,
    ::testing::Values(
        ElementCase{"Sum", [](P const& a, P const& b) { return P(a + b); }, {6, 12, -0.5}},
        ElementCase{"Difference", [](P const& a, P const& b) { return P(a - b); }, {2, 6, -1.5}},
        ElementCase{"Product", [](P const& a, P const& b) { return P(a * b); }, {8, 27, -0.5}},
        ElementCase{"Quotient", [](P const& a, P const& b) { return P(a / b); }, {2, 3, -2}},
        ElementCase{"PlusScalar", [](P const& a, P const&) { return P(a + 1.); }, {5, 10, 0}},
        ElementCase{"ScalarPlus", [](P const& a, P const&) { return P(1. + a); }, {5, 10, 0}},
        ElementCase{"MinusScalar", [](P const& a, P const&) { return P(a - 1.); }, {3, 8, -2}},
        ElementCase{"TimesScalar", [](P const& a, P const&) { return P(a * 2.); }, {8, 18, -2}},
        ElementCase{"ScalarTimes", [](P const& a, P const&) { return P(2. * a); }, {8, 18, -2}},
        ElementCase{"OverScalar", [](P const& a, P const&) { return P(a / 2.); }, {2, 4.5, -0.5}},
        ElementCase{"Opposite", [](P const& a, P const&) { return P(-a); }, {-4, -9, 1}},
        ElementCase{"Square", [](P const& a, P const&) { return P(a.square()); }, {16, 81, 1}},
        ElementCase{"Nested",
                    [](P const& a, P const& b) { return P((a * b + 1.).square() / 9.); },
                    {9, 784.0 / 9.0, 0.25 / 9.0}}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(ExprAssign, SquareRootIntoAnEmptyPoint) {
  const Array2DPoint<double> v = point({4, 9});
  Array2DPoint<double> s;
  // The target starts empty and takes its columns 1:2 from the expression.
  s = v.sqrt();
  EXPECT_EQ(s.cols(), Range(1, 2));
  EXPECT_EQ(s[1], 2.);
  EXPECT_EQ(s[2], 3.);
}

TEST(ExprAssign, OneDimensionalShapesKeepTheirFixedIndex) {
  // the proportions row copied into a column vector, and back
  Array2DPoint<double> prop = point({0.25, 0.75});
  Array2DVector<double> c;
  // Gives the single column the index 3, so that the assignment can be seen to keep it.
  c.shiftFirstIdxCols(3);
  // The columns 1:2 of the row become the rows of c, so prop[2] = 0.75 lands in c[2].
  c = prop;
  EXPECT_EQ(c.rows(), Range(1, 2));
  EXPECT_EQ(c.cols(), Range(3, 1));
  EXPECT_EQ(c[2], 0.75);
  Array2DPoint<double> p;
  p.shiftFirstIdxRows(4);
  // The reverse direction: the rows of c become columns, the row index stays 4, and p[2] is 0.75 *
  // 2 = 1.5.
  p = c * 2.;
  EXPECT_EQ(p.rows(), Range(4, 1));
  EXPECT_EQ(p.cols(), Range(1, 2));
  EXPECT_EQ(p[2], 1.5);
  // a general array takes both ranges of a column
  Array2D<double> m;
  // m has no fixed index to keep, so it also takes the column index 3 and its first element is
  // m(1, 3).
  m = c;
  EXPECT_EQ(m.rows(), Range(1, 2));
  EXPECT_EQ(m.cols(), Range(3, 1));
  EXPECT_EQ(m(1, 3), 0.25);
}

TEST(ExprAssign, ARowOfAMatrixCombinesWithAStandAlonePoint) {
  Array2D<double> tik(Range(1, 3), Range(1, 2), 0.5);
  const Array2DPoint<double> prop = point({0.2, 0.8});
  // The row indices differ (3 against 1) and only the columns have to match. The results are 0.5 *
  // 0.2 = 0.1 and 0.5 * 0.8 = 0.4, and row 2 stays at 0.5.
  tik.row(3) = tik.row(3) * prop;  // written through the reference, same ranges
  EXPECT_DOUBLE_EQ(tik(3, 1), 0.1);
  EXPECT_DOUBLE_EQ(tik(3, 2), 0.4);
  EXPECT_DOUBLE_EQ(tik(2, 2), 0.5);
  const Array2DVector<double> w = vector({1, 2, 3});
  Array2DVector<double> x(tik.col(2) * w, false);
  EXPECT_DOUBLE_EQ(x[3], 1.2);
  // Three columns do not fit the two of the row, so the assignment asks for a resize, which a
  // reference refuses.
  EXPECT_EQ(thrownText<ORB::runtime_error>([&] {
              tik.row(1) = point({1, 2, 3});
            }),
            "Error in IArray2D::resize(1:1,1:3)\nWhat: cannot operate on reference");
}

TEST(ExprChecks, OperandsOfDifferentRangesAreRefused) {
  const Array2D<double> a(Range(1, 3), Range(1, 2), 1.), b(Range(0, 3), Range(1, 2), 1.);
  const Array2D<double> c(Range(1, 3), Range(1, 3), 1.);
  // Both arrays have three rows, but 1:3 and 0:2 differ: the bounds must agree, not just the
  // sizes.
  EXPECT_EQ(thrownText<ORB::runtime_error>([&] { Array2D<double> r(a * b); }),
            "Error in BinaryOperator(1:3,0:2)\nWhat: Rows sizes mismatch for 2D array");
  EXPECT_EQ(thrownText<ORB::runtime_error>([&] { Array2D<double> r(a + c); }),
            "Error in BinaryOperator(1:2,1:3)\nWhat: Columns sizes mismatch for 2D array");
  // Unary operations pass on the ranges of their operand, so a mismatch is still found between
  // nested expressions.
  EXPECT_EQ(thrownText<ORB::runtime_error>([&] { Array2D<double> r(a.sqrt() - b.square()); }),
            "Error in BinaryOperator(1:3,0:2)\nWhat: Rows sizes mismatch for 2D array");
  // The sum is assigned to nothing: building the expression is enough to throw.
  EXPECT_EQ(thrownText<ORB::runtime_error>([&] {
              point({1, 2}) + point({1, 2, 3});
            }),
            "Error in BinaryOperator(1:2,1:3)\nWhat: Columns sizes mismatch for 2D array");
}

TEST(ExprReductions, FiniteCountsAndSafeSums) {
  // Only 1 and -2 are finite, hence the count 2 and the safe sum -1. The plain sum is spoilt by
  // the NaN, and safe(5.) replaces both the NaN and the infinity, giving 9.
  const Array2DVector<double> x = vector({1, kNaN, kInf, -2});
  EXPECT_EQ(x.nbValues(), 2);
  EXPECT_TRUE(std::isnan(x.sum()));
  EXPECT_EQ(x.sumSafe(), -1.);
  EXPECT_EQ(vector({-kInf, kInf}).sumSafe(), 0.);
  EXPECT_EQ(x.safe(5.).sum(), 1 + 5 + 5 - 2);
  EXPECT_EQ(point({kNaN, 1}).nbValues(), 1);
  Array2D<double> m(Range(1, 2), Range(1, 2), kNaN);
  m(2, 2) = 3;
  EXPECT_EQ(m.nbValues(), 1);
  EXPECT_EQ((m * 2.).sumSafe(), 6.);
}

TEST(ExprReductions, WeightedMomentReplacesMissingValuesBeforeSquaring) {
  const Array2DVector<double> w = vector({1, 1}), x = vector({kNaN, 2});
  const double c = -2, replacement = 2;
  EXPECT_EQ((w * (x.safe(replacement) + c).square()).sum(), 0.);
  // with the missing value skipped instead: only (2 - 2)^2 counts
  EXPECT_EQ(((x + c).square()).sumSafe(), 0.);
  // This one tells the two orders apart: replacing first gives (2 + 1)^2 twice, 18, while skipping
  // the missing value would give 9.
  EXPECT_EQ((x.safe(replacement) + 1.).square().sum(), 18.);
}

TEST(ExprReductions, VisitOrderIsColumnAfterColumn) {
  Array2D<double> m(Range(1, 2), Range(1, 2));
  m(1, 1) = 1;
  m(2, 1) = 2;
  m(1, 2) = 3;
  m(2, 2) = 4;
  struct Order {
    std::vector<double> seen_;
    void operator()(double x) { seen_.push_back(x); }
  } order;
  // The visitor must be used in place, not copied, since seen_ is read from the same object
  // afterwards.
  m.visit(order);
  EXPECT_EQ(order.seen_, (std::vector<double>{1, 2, 3, 4}));
  const Array2D<int> counts(Range(1, 3), Range(1, 2), 2);
  EXPECT_EQ(counts.sum(), 12);
}

TEST(ExprProducts, DotAndPointByMatrix) {
  EXPECT_EQ(ORB::dot(point({1, 2, 3}), point({4, 5, 6})), 32.);
  EXPECT_EQ(ORB::dot(vector({1, 2}), vector({3, 4})), 11.);
  Array2D<double> m(Range(1, 3), Range(1, 2));
  for (int i = 1; i <= 3; ++i) {
    m(i, 1) = i;
    m(i, 2) = 10 * i;
  }
  Array2DPoint<double> r;
  r = ORB::pointByMatrix(point({1, 2, 3}), m);  // (1*1 + 2*2 + 3*3, 10 * that)
  EXPECT_EQ(r.cols(), Range(1, 2));
  EXPECT_EQ(r[1], 14.);
  EXPECT_EQ(r[2], 140.);
  // The row (2, 20) times the block with rows (1, 10) and (2, 20) gives 2 + 40 and 20 + 400.
  EXPECT_EQ(ORB::pointByMatrix(m.row(2), m.sub(Range(1, 2), Range(1, 2))).sum(), 2 + 40 + 20 + 400);
  // Two columns in the point cannot pair with the three rows of m.
  EXPECT_EQ(thrownText<ORB::runtime_error>([&] {
              ORB::pointByMatrix(point({1, 2}), m);
            }),
            "Error in PointByMatrixProduct()\nWhat: sizes mismatch");
}

}  // namespace
