/* ORB::Array1D: a dense one-dimensional array indexed over a movable range
 * (first index 1 by default). It owns its elements unless it was built as a
 * reference (copy with ref = true), in which case it reads and writes the
 * other array's elements and must not outlive it. Used for small tables:
 * integers, ranges, text columns and pointers to mixture components. */
#ifndef ORB_ARRAYS_ARRAY1D_H
#define ORB_ARRAYS_ARRAY1D_H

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
  Array1D(Array1D&& other) : Base() { this->exchange(other); }
  ~Array1D() = default;

  Array1D& operator=(Array1D const& other) {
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
