/* ORB::Array1D: a dense one-dimensional array indexed over a movable range
 * (first index 1 by default). It owns its elements unless it was built as a
 * reference (copy with ref = true), in which case it reads and writes the
 * other array's elements and must not outlive it. Used for small tables:
 * integers, ranges, text columns and pointers to mixture components. */
#ifndef ORB_ARRAYS_ARRAY1D_H
#define ORB_ARRAYS_ARRAY1D_H

#include <utility>

#include "IArray1D.h"

namespace ORB {

template <class T>
class Array1D;

namespace hidden {
template <class T>
struct Traits<Array1D<T>> {
  using Type = T;
};
}  // namespace hidden

template <class T>
class Array1D : public IArray1D<Array1D<T>> {
  using Base = IArray1D<Array1D<T>>;

 public:
  Array1D() : Base() {}
  explicit Array1D(Range const& I) : Base(I) {}
  Array1D(Range const& I, T const& value) : Base(I) { this->setValue(value); }
  Array1D(Array1D const& other, bool ref = false) : Base(other, ref) {}
  /** Takes over other's storage; nothing is allocated or copied, other is left
   * empty, and a reference moved stays a reference on the same elements. */
  Array1D(Array1D&& other) noexcept : Base() { this->exchange(other); }
  ~Array1D() = default;

  Array1D& operator=(Array1D const& other) {
    this->assign1D(other);
    return *this;
  }
  /** Between two owners, takes over other's storage without copying (other is
   * left empty). When either is a reference it is copy assignment, so that a
   * reference is written through and a reference source is copied, never
   * adopted; that copy can fail, hence no noexcept. */
  Array1D& operator=(Array1D&& other) {
    if (this != &other && !this->isRef() && !other.isRef()) {
      Array1D taken(std::move(other));
      this->exchange(taken);  // the old elements leave with `taken`
      return *this;
    }
    this->assign1D(other);
    return *this;
  }
  Array1D& operator=(T const& value) {
    this->setValue(value);
    return *this;
  }
};

}  // namespace ORB

#endif  // ORB_ARRAYS_ARRAY1D_H
