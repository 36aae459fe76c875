/* ORB::ConstView: a read-only view of a row, a column or a block of a const
 * two-dimensional array; row(i), col(j) and sub(I, J) of a const Array2D
 * return one, so that a const array cannot be changed through them.
 *
 * The view holds a reference array (an Array2DPoint, Array2DVector or
 * Array2D on the owner's storage) and gives only const access to it: its
 * elements are returned as const references, and it can be neither assigned
 * nor exchanged. It takes part in expressions, reductions and assignments
 * like the array it wraps, allocating nothing. Where an `Array const&` is
 * expected (a function reading a column, `Array2DVector<double> const& c =
 * a.col(j);`), a view converts to an independent copy of its elements: a
 * reference to the view's own array would dangle once a temporary view is
 * gone. To pass the elements without copying them, name the view and hand
 * over its array: `auto c = a.col(j); f(c.array());` (array() is refused on
 * a temporary view). An array initialised from a view is likewise a copy
 * (`Array2DPoint<double> p = a.row(i);` with a const). Like every reference,
 * a view must not outlive the array it refers to.
 */
#ifndef ORB_ARRAYS_CONSTVIEW_H
#define ORB_ARRAYS_CONSTVIEW_H

#include "Array2DPoint.h"
#include "Array2DVector.h"
#include "ExprBase.h"

namespace ORB {

template <class Array>
class ConstView;

namespace hidden {
template <class Array>
struct Traits<ConstView<Array>> {
  using Type = typename Traits<Array>::Type;
  static constexpr int structure_ = Traits<Array>::structure_;
};
}  // namespace hidden

template <class Array>
class ConstView : public ExprBase<ConstView<Array>> {
 public:
  using Type = typename hidden::Traits<Array>::Type;
  /** Nested by reference in expressions, as arrays are. */
  static constexpr bool isArray_ = true;
  static constexpr bool elementWise_ = true;

  /** Read-only view of the rows I and the columns J of owner. */
  template <class Owner>
  ConstView(Owner const& owner, Range const& I, Range const& J) : array_(owner, I, J) {}
  /** Another view of the same elements. */
  ConstView(ConstView const& other) : array_(other.array_, true) {}
  ConstView& operator=(ConstView const&) = delete;
  ~ConstView() = default;

  Range const& rows() const { return array_.rows(); }
  Range const& cols() const { return array_.cols(); }
  Type const& elt(int i, int j) const { return array_.elt(i, j); }
  Type const& operator()(int i, int j) const { return array_.elt(i, j); }
  /** One-dimensional access (views of a row or a column). */
  Type const& elt(int i) const { return array_.elt(i); }
  Type const& operator[](int i) const { return array_.elt(i); }

  /** Views of a row, a column and a block of a view of a block. */
  ConstView<Array2DPoint<Type>> row(int i) const {
    return ConstView<Array2DPoint<Type>>(array_, Range(i, 1), array_.cols());
  }
  ConstView<Array2DVector<Type>> col(int j) const {
    return ConstView<Array2DVector<Type>>(array_, array_.rows(), Range(j, 1));
  }
  ConstView sub(Range const& I, Range const& J) const { return ConstView(array_, I, J); }

  template <class Dst>
  bool aliases(Dst const& dst) const {
    return array_.aliases(dst);
  }

  /** An independent copy of the elements (see the file comment). */
  operator Array() const { return Array(array_, false); }
  /** The viewed reference array itself, read-only; refused on a temporary
   * view, which would leave the reference dangling. */
  Array const& array() const& { return array_; }
  Array const& array() const&& = delete;

 private:
  Array array_;
};

}  // namespace ORB

#endif  // ORB_ARRAYS_CONSTVIEW_H
