/* ArrayBase: the part of ExprBase that only arrays have, assignment from
 * any expression (another array included).
 *
 * assign(e) resizes the destination to the ranges of e, then stores every
 * element. A row point keeps its own row index and takes the columns of e
 * (the rows of e when e is a column vector); a column vector keeps its own
 * column index and takes the rows of e (the columns of e when e is a row
 * point); a general array takes both ranges. A reference whose ranges
 * already equal those of e is written through; otherwise resize refuses it.
 */
#ifndef ORB_ARRAYS_ARRAYBASE_H
#define ORB_ARRAYS_ARRAYBASE_H

#include "ExprBase.h"

namespace ORB {

template <class Derived>
class ArrayBase : public ExprBase<Derived> {
 public:
  static constexpr bool isArray_ = true;

  template <class Rhs>
  Derived& assign(ExprBase<Rhs> const& rhs) {
    Derived& self = this->asDerived();
    Rhs const& e = rhs.asDerived();
    constexpr int dst = hidden::Traits<Derived>::structure_;
    constexpr int src = hidden::Traits<Rhs>::structure_;
    if constexpr (dst == Arrays::vector_ || dst == Arrays::point_) {
      // one-dimensional destination: the source is read along its rows, or
      // along its columns when it is the other kind of one-dimensional shape
      constexpr bool alongCols =
          (dst == Arrays::point_) ? (src != Arrays::vector_) : (src == Arrays::point_);
      const Range I = alongCols ? Range(e.cols()) : Range(e.rows());
      self.resize(I);
      if constexpr (alongCols) {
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
    return self;
  }

 protected:
  ArrayBase() = default;
  ~ArrayBase() = default;
};

}  // namespace ORB

#endif  // ORB_ARRAYS_ARRAYBASE_H
