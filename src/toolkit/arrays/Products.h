/* Products that are not element-wise: the dot product of two row points (or
 * column vectors) and the product of a row point by a matrix.
 *
 * Both check their operands' ranges before reading any element: an element
 * outside an operand's range lies outside its storage. A point-by-matrix
 * product reads a whole row of the point for each element, so it is not
 * element-wise: assigned to an array that one of its operands refers to, it
 * is evaluated into a temporary first (see ArrayBase::assign). */
#ifndef ORB_ARRAYS_PRODUCTS_H
#define ORB_ARRAYS_PRODUCTS_H

#include "ExprBase.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"

namespace ORB {

/** Sum over the one-dimensional range of a of a(k) * b(k).
 * @throw ORB::range_error when the ranges of a and b differ (first index or size). */
template <class L, class R>
typename hidden::Traits<L>::Type dot(ExprBase<L> const& a, ExprBase<R> const& b) {
  using Type = typename hidden::Traits<L>::Type;
  const Range I = a.range();
  if (!(I == b.range())) throw range_error(errorMessage("dot", "sizes mismatch", I, b.range()));
  Type res = Type(0);
  for (int k = I.firstIdx(); k <= I.lastIdx(); ++k) res += a.elt1D(k) * b.elt1D(k);
  return res;
}

template <class Lhs, class Rhs>
class PointByMatrixProduct;

namespace hidden {
template <class Lhs, class Rhs>
struct Traits<PointByMatrixProduct<Lhs, Rhs>> {
  using Type = typename Traits<Lhs>::Type;
  static constexpr int structure_ = Arrays::point_;
};
}  // namespace hidden

/** Row point whose column j is the sum over i of point(i) * matrix(i, j); the
 * point's columns must equal the matrix's rows. Each element is computed on
 * demand (sizeRows() multiplications), nothing is allocated. */
template <class Lhs, class Rhs>
class PointByMatrixProduct : public ExprBase<PointByMatrixProduct<Lhs, Rhs>> {
 public:
  using Type = typename hidden::Traits<Lhs>::Type;
  /** Each element reads a whole row of the point and a column of the matrix. */
  static constexpr bool elementWise_ = false;

  PointByMatrixProduct(Lhs const& lhs, Rhs const& rhs) : lhs_(lhs), rhs_(rhs) {
    if (!(lhs_.cols() == rhs_.rows()))
      throw runtime_error(errorMessage("PointByMatrixProduct", "sizes mismatch"));
  }

  Range rows() const { return lhs_.rows(); }
  Range cols() const { return rhs_.cols(); }
  Type elt(int, int j) const {
    Type res = Type(0);
    const int i0 = lhs_.firstIdxRows();
    const Range K = lhs_.cols();
    for (int k = K.firstIdx(); k <= K.lastIdx(); ++k) res += lhs_.elt(i0, k) * rhs_.elt(k, j);
    return res;
  }
  Type elt(int j) const { return elt(lhs_.firstIdxRows(), j); }

  template <class Dst>
  bool aliases(Dst const& dst) const {
    return lhs_.aliases(dst) || rhs_.aliases(dst);
  }

 private:
  typename hidden::Nested<Lhs>::type lhs_;
  typename hidden::Nested<Rhs>::type rhs_;
};

/** point * matrix (the matrix product of a row by a matrix). */
template <class L, class R>
PointByMatrixProduct<L, R> pointByMatrix(ExprBase<L> const& point, ExprBase<R> const& matrix) {
  return PointByMatrixProduct<L, R>(point.asDerived(), matrix.asDerived());
}

}  // namespace ORB

#endif  // ORB_ARRAYS_PRODUCTS_H
