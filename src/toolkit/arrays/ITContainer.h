/* One-dimensional view of two-dimensional containers of one row or one
 * column, selected by the structure tag: range() is the rows of a column
 * vector and the columns of a row point; at(i) is the checked form of the
 * concrete class's elt(i). General 2D shapes have no one-dimensional view. */
#ifndef ORB_ARRAYS_ITCONTAINER_H
#define ORB_ARRAYS_ITCONTAINER_H

#include "ArrayTraits.h"
#include "IndexAccess1D.h"
#include "TRange.h"

namespace ORB {
namespace hidden {
struct ITContainerWhere {
  static constexpr const char* at = "ITContainer::at";
};
}  // namespace hidden

template <class Derived, int Structure_>
class ITContainer : public hidden::IndexAccess1D<Derived, hidden::ITContainerWhere> {
 public:
  static constexpr bool is1D_ = (Structure_ == Arrays::vector_ || Structure_ == Arrays::point_);

  Range range() const {
    static_assert(is1D_, "range() exists for column vectors and row points only");
    if constexpr (Structure_ == Arrays::point_)
      return this->asDerived().cols();
    else
      return this->asDerived().rows();
  }

 protected:
  ITContainer() = default;
  ~ITContainer() = default;
};

}  // namespace ORB

#endif  // ORB_ARRAYS_ITCONTAINER_H
