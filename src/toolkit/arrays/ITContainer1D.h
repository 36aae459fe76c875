/* Range accessors and checked element access shared by one-dimensional
 * arrays. The concrete class provides range() and the unchecked elt(i). */
#ifndef ORB_ARRAYS_ITCONTAINER1D_H
#define ORB_ARRAYS_ITCONTAINER1D_H

#include "IndexAccess1D.h"

namespace ORB {
namespace hidden {
struct ITContainer1DWhere {
  static constexpr const char* at = "ITContainer1D::at";
};
}  // namespace hidden

template <class Derived>
class ITContainer1D : public hidden::IndexAccess1D<Derived, hidden::ITContainer1DWhere> {
 protected:
  ITContainer1D() = default;
  ~ITContainer1D() = default;
};

}  // namespace ORB

#endif  // ORB_ARRAYS_ITCONTAINER1D_H
