/* Inclusive index ranges.
 *
 * A range runs from its first to its last index, both included, and keeps the
 * invariant last = first + size - 1. TRange<UnknownSize> holds the three values
 * and is the run-time range of every array; TRange<N> for a fixed N holds only
 * its first index (TRange<1> is the single column of a column vector and the
 * single row of a row vector). Ranges print as "first:last", which is how they
 * appear in error messages.
 */
#ifndef ORB_ARRAYS_TRANGE_H
#define ORB_ARRAYS_TRANGE_H

#include <algorithm>
#include <ostream>

namespace ORB {

/** Size argument meaning "known only at run time" (same value as missingInt). */
constexpr int UnknownSize = 2147483647;

template <int Size_>
class TRange {
 public:
  constexpr TRange() : first_(1) {}
  constexpr explicit TRange(int first) : first_(first) {}

  constexpr int firstIdx() const { return first_; }
  constexpr int lastIdx() const { return first_ + Size_ - 1; }
  constexpr int size() const { return Size_; }
  constexpr bool empty() const { return Size_ <= 0; }
  void shift(int first) { first_ = first; }

 private:
  int first_;
};

template <>
class TRange<UnknownSize> {
 public:
  constexpr TRange() : first_(1), last_(0), size_(0) {}
  constexpr TRange(int first, int size) : first_(first), last_(first + size - 1), size_(size) {}
  template <int Size_>
  constexpr TRange(TRange<Size_> const& I) : TRange(I.firstIdx(), I.size()) {}

  constexpr int firstIdx() const { return first_; }
  constexpr int lastIdx() const { return last_; }
  constexpr int size() const { return size_; }
  constexpr bool empty() const { return size_ <= 0; }
  constexpr bool isIn(int i) const { return first_ <= i && i <= last_; }

  /** Moves the first index to first, keeping the size. */
  void shift(int first) {
    last_ += first - first_;
    first_ = first;
  }
  /** Adds n indices at the end (removes -n when n < 0). */
  void incLast(int n) {
    last_ += n;
    size_ += n;
  }
  void decLast(int n) { incLast(-n); }

  /** Indices common to I and J; an empty result starts at max of the firsts. */
  static TRange intersection(TRange const& I, TRange const& J) {
    const int first = std::max(I.first_, J.first_);
    const int last = std::min(I.last_, J.last_);
    return TRange(first, std::max(0, last - first + 1));
  }

 private:
  int first_;
  int last_;
  int size_;
};

using Range = TRange<UnknownSize>;

/** Two ranges are equal when their first and last indices are. */
template <int S1, int S2>
constexpr bool operator==(TRange<S1> const& I, TRange<S2> const& J) {
  return I.firstIdx() == J.firstIdx() && I.lastIdx() == J.lastIdx();
}
template <int S1, int S2>
constexpr bool operator!=(TRange<S1> const& I, TRange<S2> const& J) {
  return !(I == J);
}

template <int Size_>
std::ostream& operator<<(std::ostream& os, TRange<Size_> const& I) {
  return os << I.firstIdx() << ":" << I.lastIdx();
}

}  // namespace ORB

#endif  // ORB_ARRAYS_TRANGE_H
