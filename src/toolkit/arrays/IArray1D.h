/* Storage and shape operations of one-dimensional arrays.
 *
 * Fields: the range in use, the storage block (whose range starts at the same
 * first index and may be longer) and the capacity (allocated elements).
 * Growth reallocates to exactly the size needed; removal never reallocates,
 * and storage is released only when the array becomes empty. An array built
 * as a reference shares another array's storage: it may read and write the
 * elements but refuses every operation that would change its shape.
 */
#ifndef ORB_ARRAYS_IARRAY1D_H
#define ORB_ARRAYS_IARRAY1D_H

#include <utility>

#include "AllocatorBase.h"
#include "ArrayTraits.h"
#include "ITContainer1D.h"

namespace ORB {

template <class Derived>
class IArray1D : public ITContainer1D<Derived> {
 public:
  using Type = typename hidden::Traits<Derived>::Type;

  Range const& range() const { return range_; }
  int capacity() const { return capacity_; }
  bool isRef() const { return allocator_.isRef(); }
  AllocatorBase<Type> const& allocator() const { return allocator_; }

  Type& elt(int i) { return allocator_.elt(i); }
  Type const& elt(int i) const { return allocator_.elt(i); }
  Type& operator[](int i) { return allocator_.elt(i); }
  Type const& operator[](int i) const { return allocator_.elt(i); }

  /** Gives the array the range I: shift the first index, then append or remove at the end. */
  void resize(Range const& I);
  /** Moves the first index; elements keep their order and values. */
  void shift(int first);
  void pushBack(int n);
  void popBack(int n);
  /** Inserts n elements before position pos (pos may be lastIdx() + 1). */
  void insertElt(int pos, int n);
  /** Swaps every field, the reference flag included. */
  void exchange(IArray1D& other) noexcept {
    std::swap(range_, other.range_);
    allocator_.exchange(other.allocator_);
    std::swap(capacity_, other.capacity_);
  }
  /** Releases the storage and returns to the range 1..0; nothing on a reference. */
  void clear() {
    if (isRef()) return;
    allocator_.freeData();
    range_ = Range();
    capacity_ = 0;
  }
  /** Releases the storage and keeps the first index; nothing on a reference. */
  void freeMem() {
    if (isRef()) return;
    allocator_.freeData();
    range_ = Range(range_.firstIdx(), 0);
    capacity_ = 0;
  }
  void setValue(Type const& value) {
    for (int i = range_.firstIdx(); i <= range_.lastIdx(); ++i) allocator_.elt(i) = value;
  }

 protected:
  IArray1D() noexcept : range_(), allocator_(), capacity_(0) {}
  explicit IArray1D(Range const& I) : range_(I), allocator_(), capacity_(0) {
    allocator_.malloc(I);
    capacity_ = I.size() > 0 ? I.size() : 0;
  }
  /** Deep copy of other, or a reference on its storage when ref is true. */
  IArray1D(IArray1D const& other, bool ref) : range_(other.range_), allocator_(), capacity_(0) {
    if (ref) {
      allocator_.setRef(other.allocator_);
      capacity_ = other.capacity_;
      return;
    }
    allocator_.malloc(range_);
    capacity_ = range_.size() > 0 ? range_.size() : 0;
    for (int i = range_.firstIdx(); i <= range_.lastIdx(); ++i) allocator_.elt(i) = other.elt(i);
  }
  ~IArray1D() = default;

  /** Deep assignment: resize to other's range, then copy (writes through on a reference). */
  void assign1D(IArray1D const& other) {
    if (this == &other) return;
    resize(other.range_);
    for (int i = range_.firstIdx(); i <= range_.lastIdx(); ++i) allocator_.elt(i) = other.elt(i);
  }

  Range range_;
  AllocatorBase<Type> allocator_;
  int capacity_;
};

template <class Derived>
void IArray1D<Derived>::resize(Range const& I) {
  if (range_ == I) return;
  if (isRef())
    throw runtime_error(errorMessage("IArray1D::resize", "cannot operate on references", I));
  shift(I.firstIdx());
  const int d = I.lastIdx() - range_.lastIdx();
  if (d <= 0)
    popBack(-d);
  else
    pushBack(d);
}

template <class Derived>
void IArray1D<Derived>::shift(int first) {
  if (first == range_.firstIdx()) return;
  if (isRef())
    throw runtime_error(errorMessage("IArray1D::shift", "cannot operate on references", first));
  const int d = first - range_.firstIdx();
  range_.shift(first);
  allocator_.shift(allocator_.range().firstIdx() + d);
}

template <class Derived>
void IArray1D<Derived>::pushBack(int n) {
  if (n <= 0) return;
  if (isRef())
    throw runtime_error(errorMessage("IArray1D::pushBack", "cannot operate on references", n));
  if (range_.size() < 1) {
    const Range I(range_.firstIdx(), n);
    allocator_.freeData();
    allocator_.malloc(I);
    range_ = I;
    capacity_ = n;
    return;
  }
  insertElt(range_.lastIdx() + 1, n);
}

template <class Derived>
void IArray1D<Derived>::popBack(int n) {
  if (n <= 0) return;
  if (isRef())
    throw runtime_error(errorMessage("IArray1D::popBack", "cannot operate on reference", n));
  if (range_.size() < n) throw out_of_range(errorMessage("Array1D::popBack", "size() < n", n));
  range_.decLast(n);
  if (range_.size() == 0) freeMem();
}

template <class Derived>
void IArray1D<Derived>::insertElt(int pos, int n) {
  if (n <= 0) return;
  if (isRef())
    throw runtime_error(
        errorMessage("IArray1D::insertElt", "cannot operate on references", pos, n));
  if (range_.firstIdx() > pos)
    throw out_of_range(errorMessage("IArray1D::insertElt", "firstIdx() > pos", pos, n));
  if (range_.lastIdx() + 1 < pos)
    throw out_of_range(errorMessage("IArray1D::insertElt", "lastIdx()+1 < pos", pos, n));
  const int first = range_.firstIdx(), last = range_.lastIdx();
  if (capacity_ < range_.size() + n) {
    AllocatorBase<Type> block;
    block.malloc(Range(first, range_.size() + n));
    for (int i = first; i < pos; ++i) block.elt(i) = std::move(allocator_.elt(i));
    for (int i = pos; i <= last; ++i) block.elt(i + n) = std::move(allocator_.elt(i));
    allocator_.exchange(block);  // the old elements are released with block
    capacity_ = range_.size() + n;
  } else {
    for (int i = last; i >= pos; --i) allocator_.elt(i + n) = std::move(allocator_.elt(i));
  }
  range_.incLast(n);
}

}  // namespace ORB

#endif  // ORB_ARRAYS_IARRAY1D_H
