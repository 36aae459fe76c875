/* Read-only views: row(), col() and sub() of a const array. */
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "arrays/Arrays.h"
#include "statistics/DescriptiveStatistics.h"

namespace {

using ORB::Array2D;
using ORB::Array2DPoint;
using ORB::Array2DVector;
using ORB::Range;

/** 3 x 3 array holding 10 * i + j. */
Array2D<double> distinctValues() {
  Array2D<double> a(Range(1, 3), Range(1, 3));
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) a(i, j) = 10. * i + j;
  return a;
}

template <class T>
T& lvalue();  // for the type checks only, never called

/** Can a value of type V be written into what E designates? */
template <class E, class V>
constexpr bool writable() {
  return std::is_assignable<E, V>::value;
}

TEST(ConstView, ConstArrayCannotBeChangedThroughItsViews) {
  using C = Array2D<double> const;
  using Row = decltype(lvalue<C>().row(1));
  using Col = decltype(lvalue<C>().col(1));
  using Sub = decltype(lvalue<C>().sub(Range(1, 2), Range(1, 2)));
  // neither the elements nor the views themselves, temporary or named
  EXPECT_FALSE((writable<decltype(lvalue<C>().row(1)[1]), double>()));
  EXPECT_FALSE((writable<decltype(lvalue<Row>().at(1)), double>()));
  EXPECT_FALSE((writable<decltype(lvalue<Col>()[1]), double>()));
  EXPECT_FALSE((writable<decltype(lvalue<Sub>()(1, 1)), double>()));
  EXPECT_FALSE((writable<decltype(lvalue<Sub>().col(1)[1]), double>()));
  EXPECT_FALSE((writable<Row, Array2DPoint<double> const&>()));
  EXPECT_FALSE((writable<Row&, double>()));
  EXPECT_FALSE((writable<Sub&, Array2D<double> const&>()));
  EXPECT_FALSE((std::is_convertible<Row&, Array2DPoint<double>&>::value));
  EXPECT_FALSE((std::is_convertible<Col&, Array2DVector<double>&>::value));
  // views of a non-const array still write through
  EXPECT_TRUE((writable<decltype(lvalue<Array2D<double>>().row(1)[1]), double>()));

  // an array initialised from a view is a copy, from a temporary view too
  const Array2D<double> a = distinctValues();
  Array2DPoint<double> p = a.row(2);
  p[1] = -1.;
  Array2DVector<double> v = a.col(3);
  v[1] = -1.;
  Array2D<double> s = a.sub(Range(2, 2), Range(2, 2));
  s(3, 3) = -1.;
  auto named = a.col(2);
  Array2DVector<double> w = named;
  w[2] = -1.;
  EXPECT_FALSE(p.isRef() || v.isRef() || s.isRef() || w.isRef());
  EXPECT_EQ(a(2, 1), 21.);
  EXPECT_EQ(a(1, 3), 13.);
  EXPECT_EQ(a(3, 3), 33.);
  EXPECT_EQ(a(2, 2), 22.);
}

double secondOf(Array2DVector<double> const& v) { return v[2]; }
double const* addressOfFirst(Array2DVector<double> const& v) { return &v[v.firstIdx()]; }

TEST(ConstView, ReadsLikeTheArrayItViews) {
  const Array2D<double> a = distinctValues();
  EXPECT_EQ(a.row(2).cols(), Range(1, 3));
  EXPECT_EQ(a.col(3).at(2), 23.);
  EXPECT_EQ(a.sub(Range(2, 2), Range(1, 3)).row(3)[2], 32.);
  EXPECT_EQ(a.sub(Range(2, 2), Range(2, 2)).sum(), 22. + 23. + 32. + 33.);
  EXPECT_EQ(ORB::dot(a.row(1), a.col(1)), 11. * 11. + 12. * 21. + 13. * 31.);
  EXPECT_EQ((a.row(1) * a.row(3) + 1.).sum(), 11. * 31. + 12. * 32. + 13. * 33. + 3.);
  Array2DPoint<double> r;
  r = a.row(3) - a.row(1);
  EXPECT_EQ(r[3], 20.);
  EXPECT_EQ(ORB::pointByMatrix(a.row(1), a).cols(), Range(1, 3));
  EXPECT_EQ(ORB::Stat::meanSafe(a.col(2)), 22.);

  // the array of a named view is passed without a copy; a reference bound to
  // a temporary view stays valid (it is bound to a copy)
  auto c = a.col(1);
  EXPECT_EQ(addressOfFirst(c.array()), &a(1, 1));
  EXPECT_NE(addressOfFirst(c), &a(1, 1));
  EXPECT_EQ(secondOf(c), 21.);
  Array2DVector<double> const& kept = a.col(3);
  EXPECT_EQ(kept[3], 33.);
  EXPECT_NE(&kept[1], &a(1, 3));
}

}  // namespace
