/* BinaryOperator: the generic element-wise binary expression node,
 * element (i, j) = Op(lhs(i, j), rhs(i, j)), with the ranges of lhs.
 *
 * The operands' ranges are checked at construction: first the rows (same
 * first index and size), then the columns. Two row points are matched
 * column by column whatever their row indices (row(i) of a matrix combines
 * with a stand-alone point), and two column vectors row by row whatever
 * their column indices. See ExprBase.h on the lifetime of operands.
 */
#ifndef ORB_ARRAYS_BINARYOPERATOR_H
#define ORB_ARRAYS_BINARYOPERATOR_H

#include "ExprBase.h"
#include "UnaryOperator.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"

namespace ORB {

template <class Op, class Lhs, class Rhs>
class BinaryOperator;

namespace hidden {
template <class Op, class Lhs, class Rhs>
struct Traits<BinaryOperator<Op, Lhs, Rhs>> {
  using Type = typename Traits<Lhs>::Type;
  static constexpr int structure_ = Traits<Lhs>::structure_;
};
}  // namespace hidden

template <class Op, class Lhs, class Rhs>
class BinaryOperator : public ExprBase<BinaryOperator<Op, Lhs, Rhs>> {
  static constexpr int lhsStructure_ = hidden::Traits<Lhs>::structure_;
  static constexpr int rhsStructure_ = hidden::Traits<Rhs>::structure_;
  static constexpr bool points_ =
      lhsStructure_ == Arrays::point_ && rhsStructure_ == Arrays::point_;
  static constexpr bool vectors_ =
      lhsStructure_ == Arrays::vector_ && rhsStructure_ == Arrays::vector_;

 public:
  using Type = typename hidden::Traits<Lhs>::Type;
  static constexpr bool elementWise_ = Lhs::elementWise_ && Rhs::elementWise_;

  BinaryOperator(Lhs const& lhs, Rhs const& rhs, Op const& op = Op())
      : lhs_(lhs), rhs_(rhs), op_(op) {
    if (!points_ && !(lhs_.rows() == rhs_.rows()))
      throw runtime_error(errorMessage("BinaryOperator", "Rows sizes mismatch for 2D array",
                                       lhs_.rows(), rhs_.rows()));
    if (!vectors_ && !(lhs_.cols() == rhs_.cols()))
      throw runtime_error(errorMessage("BinaryOperator", "Columns sizes mismatch for 2D array",
                                       lhs_.cols(), rhs_.cols()));
  }

  Range rows() const { return lhs_.rows(); }
  Range cols() const { return lhs_.cols(); }
  Type elt(int i, int j) const {
    if constexpr (points_)
      return op_(lhs_.elt(i, j), rhs_.elt(rhs_.firstIdxRows(), j));
    else if constexpr (vectors_)
      return op_(lhs_.elt(i, j), rhs_.elt(i, rhs_.firstIdxCols()));
    else
      return op_(lhs_.elt(i, j), rhs_.elt(i, j));
  }
  Type elt(int i) const { return this->elt1D(i); }

  template <class Dst>
  bool aliases(Dst const& dst) const {
    return lhs_.aliases(dst) || rhs_.aliases(dst);
  }

 private:
  typename hidden::Nested<Lhs>::type lhs_;
  typename hidden::Nested<Rhs>::type rhs_;
  Op const op_;
};

#define ORB_ARRAYS_BINARY_OPERATOR(OPERATOR, FUNCTOR)                                              \
  template <class L, class R>                                                                      \
  BinaryOperator<FUNCTOR<typename hidden::Traits<L>::Type>, L, R> OPERATOR(ExprBase<L> const& a,   \
                                                                           ExprBase<R> const& b) { \
    return BinaryOperator<FUNCTOR<typename hidden::Traits<L>::Type>, L, R>(a.asDerived(),          \
                                                                           b.asDerived());         \
  }

ORB_ARRAYS_BINARY_OPERATOR(operator+, SumOp)
ORB_ARRAYS_BINARY_OPERATOR(operator-, DifferenceOp)
/** Element-wise product (not the matrix product; see pointByMatrix). */
ORB_ARRAYS_BINARY_OPERATOR(operator*, ProductOp)
ORB_ARRAYS_BINARY_OPERATOR(operator/, QuotientOp)

#undef ORB_ARRAYS_BINARY_OPERATOR

}  // namespace ORB

#endif  // ORB_ARRAYS_BINARYOPERATOR_H
