/* ORB::Array2DPoint: a row point, i.e. a two-dimensional array with one row
 * (row index 1 unless shifted) and a run-time column range. elt(j),
 * operator[](j) and at(j) address column j of the row. A point built by
 * Array2D::row(i), or copied with ref = true, is a reference on another
 * array's storage: it writes through and must not outlive the owner.
 * Note that `Array2DPoint<double> p = a.row(i);` is such a reference (with a
 * non-const a); use `Array2DPoint<double> p(a.row(i), false);` for an
 * independent copy. A moved-from point has no column. */
#ifndef ORB_ARRAYS_ARRAY2DPOINT_H
#define ORB_ARRAYS_ARRAY2DPOINT_H

#include <utility>

#include "IArray2D.h"

namespace ORB {

template <class T>
class Array2DPoint;

namespace hidden {
template <class T>
struct Traits<Array2DPoint<T>> {
  using Type = T;
  static constexpr int structure_ = Arrays::point_;
};
}  // namespace hidden

template <class T>
class Array2DPoint : public IArray2D<Array2DPoint<T>> {
  using Base = IArray2D<Array2DPoint<T>>;

 public:
  Array2DPoint() : Base(Range(1, 1), Range()) {}
  explicit Array2DPoint(Range const& J) : Base(Range(1, 1), J) {}
  Array2DPoint(Range const& J, T const& value) : Base(Range(1, 1), J) { this->setValue(value); }
  Array2DPoint(Array2DPoint const& other, bool ref = false) : Base(other, ref) {}
  /** Takes over other's storage; nothing is allocated or copied, other is left
   * empty, and a reference moved stays a reference on the same elements. */
  Array2DPoint(Array2DPoint&& other) noexcept : Base(Range(1, 1), Range(), hidden::NoAllocation()) {
    this->exchange(other);
  }
  /** Reference on the single row I and the columns J of owner. */
  template <class OtherDerived>
  Array2DPoint(IArray2DBase<OtherDerived> const& owner, Range const& I, Range const& J)
      : Base(owner, I, J) {}
  /** Evaluates an expression into a new point. */
  template <class E>
  Array2DPoint(ExprBase<E> const& e) : Base(Range(1, 1), Range()) {
    this->assign(e);
  }
  ~Array2DPoint() = default;

  Array2DPoint& operator=(Array2DPoint const& other) { return this->assign(other); }
  /** Between two owners, takes over other's storage without copying (other is
   * left empty) and keeps this point's row index. When either is a reference
   * it is copy assignment: a reference is written through and a reference
   * source (a.row(i)) is copied, never adopted; that can fail, hence no noexcept. */
  Array2DPoint& operator=(Array2DPoint&& other) {
    if (this != &other && !this->isRef() && !other.isRef()) {
      const int row = this->rows_.firstIdx();
      Array2DPoint taken(std::move(other));
      this->exchange(taken);  // the old storage leaves with `taken`
      this->shiftFirstIdxRows(row);
      return *this;
    }
    return this->assign(other);
  }
  template <class E>
  Array2DPoint& operator=(ExprBase<E> const& e) {
    return this->assign(e);
  }
  Array2DPoint& operator=(T const& value) {
    this->setValue(value);
    return *this;
  }

  using Base::elt;
  T& elt(int j) { return this->allocator_.elt(j)[this->rows_.firstIdx() - this->baseRow_]; }
  T const& elt(int j) const {
    return this->allocator_.elt(j)[this->rows_.firstIdx() - this->baseRow_];
  }
  T& operator[](int j) { return elt(j); }
  T const& operator[](int j) const { return elt(j); }

  /** Gives the point the columns J; its row stays. */
  void resize(Range const& J) { Base::resize(Range(this->rows_.firstIdx(), 1), J); }
};

}  // namespace ORB

#endif  // ORB_ARRAYS_ARRAY2DPOINT_H
