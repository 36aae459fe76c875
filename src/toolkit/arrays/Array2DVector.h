/* ORB::Array2DVector: a column vector, i.e. a two-dimensional array with one
 * column (column index 1 unless shifted) and a run-time row range. elt(i),
 * operator[](i) and at(i) address row i of the column. A vector built by
 * Array2D::col(j), or copied with ref = true, is a reference on another
 * array's storage: it writes through and must not outlive the owner.
 * Note that `Array2DVector<double> v = a.col(j);` is such a reference (with a
 * non-const a); use `Array2DVector<double> v(a.col(j), false);` for an
 * independent copy. A moved-from vector has no row and no column: it may be
 * assigned, resized or destroyed. */
#ifndef ORB_ARRAYS_ARRAY2DVECTOR_H
#define ORB_ARRAYS_ARRAY2DVECTOR_H

#include <utility>

#include "IArray2D.h"

namespace ORB {

template <class T>
class Array2DVector;

namespace hidden {
template <class T>
struct Traits<Array2DVector<T>> {
  using Type = T;
  static constexpr int structure_ = Arrays::vector_;
};
}  // namespace hidden

template <class T>
class Array2DVector : public IArray2D<Array2DVector<T>> {
  using Base = IArray2D<Array2DVector<T>>;

 public:
  Array2DVector() : Base(Range(), Range(1, 1)) {}
  explicit Array2DVector(Range const& I) : Base(I, Range(1, 1)) {}
  Array2DVector(Range const& I, T const& value) : Base(I, Range(1, 1)) { this->setValue(value); }
  Array2DVector(Array2DVector const& other, bool ref = false) : Base(other, ref) {}
  /** Takes over other's storage; nothing is allocated or copied, other is left
   * empty, and a reference moved stays a reference on the same elements. */
  Array2DVector(Array2DVector&& other) noexcept
      : Base(Range(), Range(1, 0), hidden::NoAllocation()) {
    this->exchange(other);
  }
  /** Reference on the rows I of the single column J of owner. */
  template <class OtherDerived>
  Array2DVector(IArray2DBase<OtherDerived> const& owner, Range const& I, Range const& J)
      : Base(owner, I, J) {}
  /** Evaluates an expression into a new vector. */
  template <class E>
  Array2DVector(ExprBase<E> const& e) : Base(Range(), Range(1, 1)) {
    this->assign(e);
  }
  ~Array2DVector() = default;

  Array2DVector& operator=(Array2DVector const& other) { return this->assign(other); }
  /** Between two owners, takes over other's storage without copying (other is
   * left empty) and keeps this vector's column index. When either is a
   * reference it is copy assignment: a reference is written through and a
   * reference source (a.col(j)) is copied, never adopted; that can fail,
   * hence no noexcept. */
  Array2DVector& operator=(Array2DVector&& other) {
    if (this != &other && !this->isRef() && !other.isRef()) {
      const int col = this->cols_.firstIdx();
      Array2DVector taken(std::move(other));
      this->exchange(taken);  // the old storage leaves with `taken`
      this->shiftFirstIdxCols(col);
      return *this;
    }
    return this->assign(other);
  }
  template <class E>
  Array2DVector& operator=(ExprBase<E> const& e) {
    return this->assign(e);
  }
  Array2DVector& operator=(T const& value) {
    this->setValue(value);
    return *this;
  }

  using Base::elt;
  T& elt(int i) { return this->allocator_.elt(this->cols_.firstIdx())[i - this->baseRow_]; }
  T const& elt(int i) const {
    return this->allocator_.elt(this->cols_.firstIdx())[i - this->baseRow_];
  }
  T& operator[](int i) { return elt(i); }
  T const& operator[](int i) const { return elt(i); }

  /** Gives the vector the rows I; its column stays. */
  void resize(Range const& I) { Base::resize(I, Range(this->cols_.firstIdx(), 1)); }
};

}  // namespace ORB

#endif  // ORB_ARRAYS_ARRAY2DVECTOR_H
