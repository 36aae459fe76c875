/* UnaryOperator: the generic element-wise unary expression node,
 * element (i, j) = Op(lhs(i, j)), with the ranges of lhs. The scalar
 * operators (a + c, a - c, a * c, c * a, a / c, -a) build this node with
 * the functors of Functors.h. See ExprBase.h on the lifetime of operands. */
#ifndef ORB_ARRAYS_UNARYOPERATOR_H
#define ORB_ARRAYS_UNARYOPERATOR_H

#include "ExprBase.h"

namespace ORB {
namespace hidden {

// The element type and shape come from this specialization because UnaryOperator is still
// incomplete while its ExprBase base is instantiated.
template <class Op, class Lhs>
struct Traits<UnaryOperator<Op, Lhs>> {
  using Type = typename Traits<Lhs>::Type;
  static constexpr int structure_ = Traits<Lhs>::structure_;
};

}  // namespace hidden

template <class Op, class Lhs>
class UnaryOperator : public ExprBase<UnaryOperator<Op, Lhs>> {
 public:
  using Type = typename hidden::Traits<Lhs>::Type;

  // Inherited from the operand: a scalar operation on a point-by-matrix product still reads a
  // whole row per element, so assigning it to an aliased array needs the temporary.
  static constexpr bool elementWise_ = Lhs::elementWise_;

  // The default argument is instantiated only when op is omitted, so a functor that carries a
  // scalar needs no default constructor.
  explicit UnaryOperator(Lhs const& lhs, Op const& op = Op()) : lhs_(lhs), op_(op) {}

  template <class Dst>
  bool aliases(Dst const& dst) const {
    return lhs_.aliases(dst);
  }

  Range rows() const { return lhs_.rows(); }
  Range cols() const { return lhs_.cols(); }
  // Nothing is cached: each read evaluates the operand's element again.
  Type elt(int i, int j) const { return op_(lhs_.elt(i, j)); }
  Type elt(int i) const { return this->elt1D(i); }

 private:
  typename hidden::Nested<Lhs>::type lhs_;
  Op const op_;
};

template <class L>
UnaryOperator<OppositeOp<typename hidden::Traits<L>::Type>, L> operator-(ExprBase<L> const& a) {
  return UnaryOperator<OppositeOp<typename hidden::Traits<L>::Type>, L>(a.asDerived());
}

// Type is deduced from the expression alone and c converts to it: an int 2 works with a double
// array, while 2.5 added to an int array becomes 2.
template <class L>
UnaryOperator<AddOp<typename hidden::Traits<L>::Type>, L> operator+(
    ExprBase<L> const& a, typename hidden::Traits<L>::Type const& c) {
  using Type = typename hidden::Traits<L>::Type;
  return UnaryOperator<AddOp<Type>, L>(a.asDerived(), AddOp<Type>(c));
}
template <class R>
UnaryOperator<AddOp<typename hidden::Traits<R>::Type>, R> operator+(
    typename hidden::Traits<R>::Type const& c, ExprBase<R> const& a) {
  return a + c;
}
template <class L>
UnaryOperator<AddOp<typename hidden::Traits<L>::Type>, L> operator-(
    ExprBase<L> const& a, typename hidden::Traits<L>::Type const& c) {
  // Subtraction reuses AddOp with the negated scalar: for c = 3, an element 5 gives 5 + (-3) = 2.
  return a + (-c);
}

template <class L>
UnaryOperator<MulOp<typename hidden::Traits<L>::Type>, L> operator*(
    ExprBase<L> const& a, typename hidden::Traits<L>::Type const& c) {
  using Type = typename hidden::Traits<L>::Type;
  return UnaryOperator<MulOp<Type>, L>(a.asDerived(), MulOp<Type>(c));
}
template <class R>
UnaryOperator<MulOp<typename hidden::Traits<R>::Type>, R> operator*(
    typename hidden::Traits<R>::Type const& c, ExprBase<R> const& a) {
  return a * c;
}
template <class L>
UnaryOperator<DivOp<typename hidden::Traits<L>::Type>, L> operator/(
    ExprBase<L> const& a, typename hidden::Traits<L>::Type const& c) {
  using Type = typename hidden::Traits<L>::Type;
  // Division keeps its own functor; multiplying by 1 / c would break integer types, where 1 / 2 is
  // 0.
  return UnaryOperator<DivOp<Type>, L>(a.asDerived(), DivOp<Type>(c));
}

}  // namespace ORB

#endif  // ORB_ARRAYS_UNARYOPERATOR_H
