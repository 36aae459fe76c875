/* ArrayBase: the part of ExprBase that only arrays have, assignment from
 * any expression (another array included).
 *
 * assign(e) resizes the destination to the ranges of e, then stores every
 * element. A row point keeps its own row index and takes the columns of e
 * (the rows of e when e is a column vector); a column vector keeps its own
 * column index and takes the rows of e (the columns of e when e is a row
 * point); a general array takes both ranges. A reference whose ranges
 * already equal those of e is written through; otherwise resize refuses it.
 *
 * When the destination is read by e (it is an operand, or shares an
 * operand's storage), writing in place is kept only where it cannot change
 * an element still to be read: e element-wise, no resize, and no transposing
 * copy (a column into a row reads element (k, j0) to write (i0, k), so
 * m.row(3) = m.col(1) would read m(3, 1) after writing it). Otherwise e is
 * evaluated into a temporary first: p = pointByMatrix(p, m), a = a.sub(I, J).
 * Element-wise updates such as a = a + b or t.row(i) = t.row(i) * p stay in
 * place and allocate nothing.
 */
#ifndef ORB_ARRAYS_ARRAYBASE_H
#define ORB_ARRAYS_ARRAYBASE_H

#include "ExprBase.h"

namespace ORB {

template <class Derived>
class ArrayBase : public ExprBase<Derived> {
 public:
  static constexpr bool isArray_ = true;
  static constexpr bool elementWise_ = true;

  template <class Rhs>
  Derived& assign(ExprBase<Rhs> const& rhs) {
    Derived& self = this->asDerived();
    Rhs const& e = rhs.asDerived();
    constexpr int dst = hidden::Traits<Derived>::structure_;
    constexpr int src = hidden::Traits<Rhs>::structure_;
    constexpr bool transposes = (dst == Arrays::point_ && src == Arrays::vector_) ||
                                (dst == Arrays::vector_ && src == Arrays::point_);
    if (e.aliases(self) && (!Rhs::elementWise_ || transposes || !hasRangesOf(e))) {
      Derived tmp;
      tmp.copy(e);
      self.copy(tmp);
      return self;
    }
    self.copy(e);
    return self;
  }

 protected:
  ArrayBase() = default;
  ~ArrayBase() = default;

 private:
  /** Whether this array already has the ranges assign(e) would give it. */
  template <class Rhs>
  bool hasRangesOf(Rhs const& e) const {
    Derived const& self = this->asDerived();
    constexpr int dst = hidden::Traits<Derived>::structure_;
    if constexpr (dst == Arrays::vector_ || dst == Arrays::point_)
      return self.range() == targetRange(e);
    else
      return self.rows() == e.rows() && self.cols() == e.cols();
  }

  /** A one-dimensional destination reads the source along its rows, or along
   * its columns when the source is the other kind of one-dimensional shape. */
  template <class Rhs>
  static constexpr bool alongCols() {
    constexpr int dst = hidden::Traits<Derived>::structure_;
    constexpr int src = hidden::Traits<Rhs>::structure_;
    return (dst == Arrays::point_) ? (src != Arrays::vector_) : (src == Arrays::point_);
  }
  template <class Rhs>
  static Range targetRange(Rhs const& e) {
    return alongCols<Rhs>() ? Range(e.cols()) : Range(e.rows());
  }

  /** Resize, then store every element of e, in place. */
  template <class Rhs>
  void copy(Rhs const& e) {
    Derived& self = this->asDerived();
    constexpr int dst = hidden::Traits<Derived>::structure_;
    if constexpr (dst == Arrays::vector_ || dst == Arrays::point_) {
      const Range I = targetRange(e);
      self.resize(I);
      if constexpr (alongCols<Rhs>()) {
        const int i0 = e.firstIdxRows();
        for (int k = I.firstIdx(); k <= I.lastIdx(); ++k) self.elt(k) = e.elt(i0, k);
      } else {
        const int j0 = e.firstIdxCols();
        for (int k = I.firstIdx(); k <= I.lastIdx(); ++k) self.elt(k) = e.elt(k, j0);
      }
    } else {
      const Range I = e.rows(), J = e.cols();
      self.resize(I, J);
      for (int j = J.firstIdx(); j <= J.lastIdx(); ++j)
        for (int i = I.firstIdx(); i <= I.lastIdx(); ++i) self.elt(i, j) = e.elt(i, j);
    }
  }
};

}  // namespace ORB

#endif  // ORB_ARRAYS_ARRAYBASE_H
