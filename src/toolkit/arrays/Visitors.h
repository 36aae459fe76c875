/* Visitors: reductions applied by ExprBase::visit to every element of an
 * array or expression. Each holds a running result that starts at zero. */
#ifndef ORB_ARRAYS_VISITORS_H
#define ORB_ARRAYS_VISITORS_H

#include <cmath>

namespace ORB {
namespace hidden {

template <class Type>
struct SumVisitor {
  Type res_ = Type(0);
  void operator()(Type const& x) { res_ += x; }
};

/** Sum of the finite elements: NaN and infinities are skipped, not replaced. */
template <class Type>
struct SumSafeVisitor {
  Type res_ = Type(0);
  void operator()(Type const& x) {
    if (std::isfinite(x)) res_ += x;
  }
};

/** Number of finite elements (NaN, the missing real, and infinities excluded). */
template <class Type>
struct CountFiniteVisitor {
  int res_ = 0;
  void operator()(Type const& x) {
    if (std::isfinite(x)) ++res_;
  }
};

}  // namespace hidden
}  // namespace ORB

#endif  // ORB_ARRAYS_VISITORS_H
