/* ORB::Array2D: a general dense matrix indexed over movable row and column
 * ranges (first indices 1 by default), stored column major with each column
 * allocated separately (see IArray2DBase). row(i), col(j) and sub(I, J)
 * return references that read and write this array's elements, or, on a
 * const array, read-only views (ConstView); they must not outlive it, and
 * nothing may resize the array while they are in use.
 * Assignment is a deep copy (resize, then copy every element); assigning to
 * a reference with the same ranges writes through. Move assignment between
 * two owners takes over the other's storage instead: references on the
 * destination then no longer see it, as after a resize. */
#ifndef ORB_ARRAYS_ARRAY2D_H
#define ORB_ARRAYS_ARRAY2D_H

#include <utility>

#include "Array2DPoint.h"
#include "Array2DVector.h"
#include "ConstView.h"
#include "IArray2D.h"

namespace ORB {

template <class T>
class Array2D;

namespace hidden {
template <class T>
struct Traits<Array2D<T>> {
  using Type = T;
  static constexpr int structure_ = Arrays::array2D_;
};
}  // namespace hidden

template <class T>
class Array2D : public IArray2D<Array2D<T>> {
  using Base = IArray2D<Array2D<T>>;

 public:
  Array2D() : Base(Range(), Range()) {}
  Array2D(Range const& I, Range const& J) : Base(I, J) {}
  Array2D(Range const& I, Range const& J, T const& value) : Base(I, J) { this->setValue(value); }
  Array2D(Array2D const& other, bool ref = false) : Base(other, ref) {}
  /** Takes over other's storage; nothing is allocated or copied, other is left
   * empty, and a reference moved stays a reference on the same elements. */
  Array2D(Array2D&& other) noexcept : Base(Range(), Range(), hidden::NoAllocation()) {
    this->exchange(other);
  }
  /** Reference on the rows I and columns J of owner. */
  template <class OtherDerived>
  Array2D(IArray2DBase<OtherDerived> const& owner, Range const& I, Range const& J)
      : Base(owner, I, J) {}
  /** Evaluates an expression into a new array. */
  template <class E>
  Array2D(ExprBase<E> const& e) : Base(Range(), Range()) {
    this->assign(e);
  }
  ~Array2D() = default;

  Array2D& operator=(Array2D const& other) {
    if (this == &other) return *this;
    return this->assign(other);
  }
  /** Between two owners, takes over other's storage without copying (other is
   * left empty). When either is a reference it is copy assignment, so that a
   * reference is written through and a reference source (a.row(i)...) is
   * copied, never adopted; that copy can fail, hence no noexcept. */
  Array2D& operator=(Array2D&& other) {
    if (this != &other && !this->isRef() && !other.isRef()) {
      Array2D taken(std::move(other));
      this->exchange(taken);  // the old storage leaves with `taken`
      return *this;
    }
    return *this = static_cast<Array2D const&>(other);
  }
  template <class E>
  Array2D& operator=(ExprBase<E> const& e) {
    return this->assign(e);
  }
  Array2D& operator=(T const& value) {
    this->setValue(value);
    return *this;
  }

  /** Reference on row i over all columns. */
  Array2DPoint<T> row(int i) { return Array2DPoint<T>(*this, Range(i, 1), this->cols_); }
  ConstView<Array2DPoint<T>> row(int i) const {
    return ConstView<Array2DPoint<T>>(*this, Range(i, 1), this->cols_);
  }
  /** Reference on column j over all rows. */
  Array2DVector<T> col(int j) { return Array2DVector<T>(*this, this->rows_, Range(j, 1)); }
  ConstView<Array2DVector<T>> col(int j) const {
    return ConstView<Array2DVector<T>>(*this, this->rows_, Range(j, 1));
  }
  /** Reference on the block I x J. */
  Array2D sub(Range const& I, Range const& J) { return Array2D(*this, I, J); }
  ConstView<Array2D> sub(Range const& I, Range const& J) const {
    return ConstView<Array2D>(*this, I, J);
  }
};

}  // namespace ORB

#endif  // ORB_ARRAYS_ARRAY2D_H
