/* A storage block of elements of type T.
 *
 * The element pointer is biased: element number i of the block's range is at
 * p_data()[i], i.e. the pointer to the first element minus the first index.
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
  AllocatorBase() noexcept : isRef_(false), p_data_(nullptr), range_() {}
  AllocatorBase(AllocatorBase const&) = delete;
  AllocatorBase& operator=(AllocatorBase const&) = delete;
  ~AllocatorBase() { freeData(); }

  bool isRef() const { return isRef_; }
  /** The biased pointer: element i is p_data()[i]. */
  T* p_data() const { return p_data_; }
  Range const& range() const { return range_; }
  /** Address of the first element, null for an empty block: the identity of
   * the storage, the same for a block and every reference on it whatever
   * first index either has been shifted to since. */
  T const* p_first() const { return p_data_ ? p_data_ + range_.firstIdx() : nullptr; }

  T& elt(int i) { return p_data_[i]; }
  T const& elt(int i) const { return p_data_[i]; }

  /** Gives the block the range I (see the class comment for the rules). */
  void malloc(Range const& I) {
    if (!isRef_ && p_data_ && range_ == I) return;
    if (I.size() <= 0) {
      freeData();
      isRef_ = false;
      p_data_ = nullptr;
      range_ = I;
      return;
    }
    T* p = allocate(I);
    if (!p)
      throw runtime_error(errorMessage("AllocatorBase::malloc", "memory allocation failed", I));
    freeData();
    isRef_ = false;
    p_data_ = p;
    range_ = I;
  }

  /** Releases owned elements and returns to the empty state; a reference is left untouched. */
  void freeData() {
    if (isRef_) return;
    if (p_data_) release(p_data_, range_);
    p_data_ = nullptr;
    range_ = Range();
  }

  /** Moves the first index of the block; no element moves. */
  void shift(int first) {
    const int d = first - range_.firstIdx();
    if (d == 0) return;
    if (p_data_) p_data_ -= d;
    range_.shift(first);
  }

  /** Makes this block a reference on the elements of other. */
  void setRef(AllocatorBase const& other) {
    freeData();
    isRef_ = true;
    p_data_ = other.p_data_;
    range_ = other.range_;
  }

  void exchange(AllocatorBase& other) noexcept {
    std::swap(isRef_, other.isRef_);
    std::swap(p_data_, other.p_data_);
    std::swap(range_, other.range_);
  }

  /** Exactly I.size() elements, biased for I.firstIdx(); null on failure or when I is empty. */
  static T* allocate(Range const& I) {
    if (I.size() <= 0) return nullptr;
    T* p = new (std::nothrow) T[static_cast<std::size_t>(I.size())];
    return p ? p - I.firstIdx() : nullptr;
  }
  /** Frees a block obtained from allocate(); I.firstIdx() locates its first element. */
  static void release(T* p, Range const& I) {
    if (p) delete[](p + I.firstIdx());
  }

 private:
  bool isRef_;
  T* p_data_;
  Range range_;
};

}  // namespace ORB

#endif  // ORB_ARRAYS_ALLOCATORBASE_H
