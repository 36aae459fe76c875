/* Element-wise operations used by the expression nodes (UnaryOperator,
 * BinaryOperator). Each functor is a small value; scalar operands are held
 * inside the functor. */
#ifndef ORB_ARRAYS_FUNCTORS_H
#define ORB_ARRAYS_FUNCTORS_H

#include <cmath>

namespace ORB {

// ---- unary ----

template <class Type>
struct SqrtOp {
  Type operator()(Type const& x) const { return std::sqrt(x); }
};

template <class Type>
struct SquareOp {
  Type operator()(Type const& x) const { return x * x; }
};

template <class Type>
struct OppositeOp {
  Type operator()(Type const& x) const { return -x; }
};

/** x + c */
template <class Type>
struct AddOp {
  explicit AddOp(Type const& c) : c_(c) {}
  Type operator()(Type const& x) const { return x + c_; }
  Type c_;
};

/** x * c */
template <class Type>
struct MulOp {
  explicit MulOp(Type const& c) : c_(c) {}
  Type operator()(Type const& x) const { return x * c_; }
  Type c_;
};

/** x / c */
template <class Type>
struct DivOp {
  explicit DivOp(Type const& c) : c_(c) {}
  Type operator()(Type const& x) const { return x / c_; }
  Type c_;
};

/** x when x is finite, otherwise the replacement value. */
template <class Type>
struct SafeOp {
  explicit SafeOp(Type const& value = Type(0)) : value_(value) {}
  Type operator()(Type const& x) const { return std::isfinite(x) ? x : value_; }
  Type value_;
};

// ---- binary ----

template <class Type>
struct SumOp {
  Type operator()(Type const& x, Type const& y) const { return x + y; }
};

template <class Type>
struct DifferenceOp {
  Type operator()(Type const& x, Type const& y) const { return x - y; }
};

template <class Type>
struct ProductOp {
  Type operator()(Type const& x, Type const& y) const { return x * y; }
};

template <class Type>
struct QuotientOp {
  Type operator()(Type const& x, Type const& y) const { return x / y; }
};

}  // namespace ORB

#endif  // ORB_ARRAYS_FUNCTORS_H
