/* A storage block of elements of type T.
 *
 * The block keeps the address of its first element and its range; element
 * number i of the range is p_first()[i - range().firstIdx()]. The offset is
 * taken from the index, never from the pointer: a pointer moved by the first
 * index (p - first) would point outside the allocation whenever the first
 * index is not 0, which is undefined behaviour even if never dereferenced.
 * A block either owns its elements (and frees them) or is a reference on the
 * elements of another block (reference flag true), which it never frees.
 * Allocation is exact: a block of range I holds exactly I.size() elements.
 * Elements of class type are default-constructed, numeric elements are left
 * uninitialised.
 */
#ifndef ORB_ARRAYS_ALLOCATORBASE_H
#define ORB_ARRAYS_ALLOCATORBASE_H

#include <new>
#include <utility>

#include "TRange.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"

namespace ORB {

template <class T>
class AllocatorBase {
 public:
  AllocatorBase() noexcept : isRef_(false), p_first_(nullptr), range_() {}
  AllocatorBase(AllocatorBase const&) = delete;
  AllocatorBase& operator=(AllocatorBase const&) = delete;
  ~AllocatorBase() { freeData(); }

  bool isRef() const { return isRef_; }
  Range const& range() const { return range_; }
  /** Address of the first element, null for an empty block: the identity of
   * the storage, the same for a block and every reference on it whatever
   * first index either has been shifted to since. */
  T* p_first() const { return p_first_; }

  T& elt(int i) { return p_first_[i - range_.firstIdx()]; }
  T const& elt(int i) const { return p_first_[i - range_.firstIdx()]; }

  /** Gives the block the range I (see the class comment for the rules). */
  void malloc(Range const& I) {
    if (!isRef_ && p_first_ && range_ == I) return;
    if (I.size() <= 0) {
      freeData();
      isRef_ = false;
      p_first_ = nullptr;
      range_ = I;
      return;
    }
    T* p = allocate(I);
    if (!p)
      throw runtime_error(errorMessage("AllocatorBase::malloc", "memory allocation failed", I));
    freeData();
    isRef_ = false;
    p_first_ = p;
    range_ = I;
  }

  /** Releases owned elements and returns to the empty state; a reference is left untouched. */
  void freeData() {
    if (isRef_) return;
    release(p_first_);
    p_first_ = nullptr;
    range_ = Range();
  }

  /** Moves the first index of the block; no element moves. */
  void shift(int first) { range_.shift(first); }

  /** Makes this block a reference on the elements of other. */
  void setRef(AllocatorBase const& other) {
    freeData();
    isRef_ = true;
    p_first_ = other.p_first_;
    range_ = other.range_;
  }

  void exchange(AllocatorBase& other) noexcept {
    std::swap(isRef_, other.isRef_);
    std::swap(p_first_, other.p_first_);
    std::swap(range_, other.range_);
  }

  /** Exactly I.size() elements, the address of the first; null on failure or when I is empty. */
  static T* allocate(Range const& I) {
    if (I.size() <= 0) return nullptr;
    return new (std::nothrow) T[static_cast<std::size_t>(I.size())];
  }
  /** Frees a block obtained from allocate() (null: nothing). */
  static void release(T* p) { delete[] p; }

 private:
  bool isRef_;
  T* p_first_;
  Range range_;
};

}  // namespace ORB

#endif  // ORB_ARRAYS_ALLOCATORBASE_H
