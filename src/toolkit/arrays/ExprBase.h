/* ExprBase: common base of every two-dimensional array and of every array
 * expression.
 *
 * An expression (a + b, x.square(), p * 2.0, ...) is a light object that
 * refers to its operands and computes any element on demand; nothing is
 * evaluated until it is assigned to an array or reduced by a visitor, and
 * nothing is allocated. Arrays are held by reference inside an expression
 * and nested expressions by value, so AN EXPRESSION MUST NOT OUTLIVE THE
 * ARRAYS IT REFERS TO: `auto e = a + b;` is fine while a and b live, but
 * `auto e = f() + b;` with f() returning an array by value dangles as soon
 * as the statement ends. Assign expressions to arrays in the statement that
 * builds them.
 *
 * Aliasing: the destination of an assignment may be one of the expression's
 * operands, or share its storage (a row of the matrix an operand reads).
 * Every node says whether it is element-wise (elementWise_: element (i, j)
 * reads only element (i, j) of its operands) and whether it reads the
 * destination's storage (aliases(dst)); assignment evaluates into a
 * temporary whenever writing in place could change what is still to be read
 * (see ArrayBase::assign). A node that declares neither is taken as
 * non-element-wise and aliased: always correct, at the cost of a copy.
 *
 * ExprBase gives, through the concrete class, element access elt(i, j), the
 * row and column ranges, the one-dimensional view of vectors and points
 * (ITContainer), the element-wise unary operations and the reductions
 * (visit, sum, sumSafe, nbValues).
 */
#ifndef ORB_ARRAYS_EXPRBASE_H
#define ORB_ARRAYS_EXPRBASE_H

#include "ArrayTraits.h"
#include "Functors.h"
#include "ITContainer.h"
#include "TRange.h"
#include "Visitors.h"

namespace ORB {

template <class Op, class Lhs>
class UnaryOperator;

namespace hidden {
/** How an expression holds an operand: arrays by reference, expressions by value. */
template <class E, bool IsArray = E::isArray_>
struct Nested {
  using type = E const&;
};
template <class E>
struct Nested<E, false> {
  using type = E const;
};
}  // namespace hidden

template <class Derived>
class ExprBase : public ITContainer<Derived, hidden::Traits<Derived>::structure_> {
 public:
  using Type = typename hidden::Traits<Derived>::Type;
  static constexpr int structure_ = hidden::Traits<Derived>::structure_;
  /** Arrays are nested by reference in expressions, expressions by value. */
  static constexpr bool isArray_ = false;
  /** Element (i, j) reads only element (i, j) of the operands (see above). */
  static constexpr bool elementWise_ = false;

  /** True when assigning to dst may change what this expression reads. */
  template <class Dst>
  bool aliases(Dst const&) const {
    return true;
  }

  int firstIdxRows() const { return this->asDerived().rows().firstIdx(); }
  int lastIdxRows() const { return this->asDerived().rows().lastIdx(); }
  int sizeRows() const { return this->asDerived().rows().size(); }
  int firstIdxCols() const { return this->asDerived().cols().firstIdx(); }
  int lastIdxCols() const { return this->asDerived().cols().lastIdx(); }
  int sizeCols() const { return this->asDerived().cols().size(); }

  /** Element i of the one-dimensional view: a column of a point, a row otherwise. */
  decltype(auto) elt1D(int i) const {
    if constexpr (structure_ == Arrays::point_)
      return this->asDerived().elt(firstIdxRows(), i);
    else
      return this->asDerived().elt(i, firstIdxCols());
  }

  UnaryOperator<SqrtOp<Type>, Derived> sqrt() const {
    return UnaryOperator<SqrtOp<Type>, Derived>(this->asDerived());
  }
  UnaryOperator<SquareOp<Type>, Derived> square() const {
    return UnaryOperator<SquareOp<Type>, Derived>(this->asDerived());
  }
  /** Non-finite elements (NaN, infinities) replaced by value. */
  UnaryOperator<SafeOp<Type>, Derived> safe(Type const& value = Type(0)) const {
    return UnaryOperator<SafeOp<Type>, Derived>(this->asDerived(), SafeOp<Type>(value));
  }

  /** Applies v to every element: column after column, each in increasing row order. */
  template <class Visitor>
  void visit(Visitor& v) const {
    Derived const& e = this->asDerived();
    const Range I = e.rows(), J = e.cols();
    for (int j = J.firstIdx(); j <= J.lastIdx(); ++j)
      for (int i = I.firstIdx(); i <= I.lastIdx(); ++i) v(e.elt(i, j));
  }
  Type sum() const {
    hidden::SumVisitor<Type> v;
    visit(v);
    return v.res_;
  }
  /** Sum of the finite elements. */
  Type sumSafe() const {
    hidden::SumSafeVisitor<Type> v;
    visit(v);
    return v.res_;
  }
  /** Number of finite elements. */
  int nbValues() const {
    hidden::CountFiniteVisitor<Type> v;
    visit(v);
    return v.res_;
  }

 protected:
  ExprBase() = default;
  ~ExprBase() = default;
};

}  // namespace ORB

#include "BinaryOperator.h"
#include "UnaryOperator.h"

#endif  // ORB_ARRAYS_EXPRBASE_H
