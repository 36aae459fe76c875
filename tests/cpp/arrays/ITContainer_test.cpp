/*
 * Table-driven tests of checked element access: each case pairs a callable and an index with the
 * error text it must give, and one parameterised body runs them all. The callables reach a vector,
 * a point, a matrix row, a matrix column and an arithmetic expression, so owning, referring and
 * computed containers must report the same bounds errors.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "ArraysTestHelpers.h"
#include "arrays/Arrays.h"

namespace {

using ORB::Range;
using ORB_test::thrownText;

struct AtCase {
  const char* name;
  std::function<double(int)> at;  // at(i) on a container of indices 1..3
  int i;
  const char* text;  // empty when the access succeeds
  friend void PrintTo(const AtCase& c, std::ostream* os) { *os << c.name; }
};

// Filled with 2 so that a successful access has one known value, and kept at namespace scope
// because the capture-free lambdas below name them directly.
ORB::Array2DVector<double> vector3(Range(1, 3), 2.);
ORB::Array2DPoint<double> point3(Range(1, 3), 2.);
ORB::Array2D<double> matrix(Range(1, 3), Range(1, 3), 2.);

class CheckedAccess : public ::testing::TestWithParam<AtCase> {};

TEST_P(CheckedAccess, ThrowsOutsideTheRange) {
  const AtCase& c = GetParam();
  if (*c.text == 0) {
    EXPECT_EQ(c.at(c.i), 2.);
  } else {
    EXPECT_EQ(thrownText<ORB::out_of_range>([&] { c.at(c.i); }), c.text);
  }
}

const char* const kBefore = "Error in ITContainer::at(0)\nWhat: firstIdx() > i";
const char* const kAfter = "Error in ITContainer::at(4)\nWhat: lastIdx() < i";

// ExpressionAfter must throw from at(4), before the division by 2 is reached.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckedAccess,
    ::testing::Values(AtCase{"VectorBefore", [](int i) { return vector3.at(i); }, 0, kBefore},
                      AtCase{"VectorAfter", [](int i) { return vector3.at(i); }, 4, kAfter},
                      AtCase{"VectorInside", [](int i) { return vector3.at(i); }, 3, ""},
                      AtCase{"PointBefore", [](int i) { return point3.at(i); }, 0, kBefore},
                      AtCase{"PointAfter", [](int i) { return point3.at(i); }, 4, kAfter},
                      AtCase{"RowRefAfter", [](int i) { return matrix.row(2).at(i); }, 4, kAfter},
                      AtCase{"ColRefBefore", [](int i) { return matrix.col(3).at(i); }, 0, kBefore},
                      AtCase{"ExpressionAfter", [](int i) { return (point3 * 2.).at(i) / 2.; }, 4,
                             kAfter}),
    [](auto const& info) { return std::string(info.param.name); });

}  // namespace
