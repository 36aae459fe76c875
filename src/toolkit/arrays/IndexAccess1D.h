/* The index range and the checked and end element access of everything
 * with one index: the one-dimensional arrays (ITContainer1D) and the
 * one-dimensional views of two-dimensional containers (ITContainer). The
 * concrete class, or the view between it and this base, provides range()
 * and the unchecked elt(i); Where names the operation in the message of a
 * failed check (Where::at, for example "ITContainer1D::at").
 */
#ifndef ORB_ARRAYS_INDEXACCESS1D_H
#define ORB_ARRAYS_INDEXACCESS1D_H

#include "IRecursiveTemplate.h"
#include "TRange.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"

namespace ORB {
namespace hidden {

template <class Derived, class Where>
class IndexAccess1D : public IRecursiveTemplate<Derived> {
 public:
  int firstIdx() const { return this->asDerived().range().firstIdx(); }
  int lastIdx() const { return this->asDerived().range().lastIdx(); }
  int size() const { return this->asDerived().range().size(); }
  bool empty() const { return size() <= 0; }

  decltype(auto) at(int i) {
    checkIndex(i);
    return this->asDerived().elt(i);
  }
  decltype(auto) at(int i) const {
    checkIndex(i);
    return this->asDerived().elt(i);
  }
  decltype(auto) front() { return this->asDerived().elt(firstIdx()); }
  decltype(auto) front() const { return this->asDerived().elt(firstIdx()); }
  decltype(auto) back() { return this->asDerived().elt(lastIdx()); }
  decltype(auto) back() const { return this->asDerived().elt(lastIdx()); }

 protected:
  IndexAccess1D() = default;
  ~IndexAccess1D() = default;

 private:
  void checkIndex(int i) const {
    if (firstIdx() > i) throw out_of_range(errorMessage(Where::at, "firstIdx() > i", i));
    if (lastIdx() < i) throw out_of_range(errorMessage(Where::at, "lastIdx() < i", i));
  }
};

}  // namespace hidden
}  // namespace ORB

#endif  // ORB_ARRAYS_INDEXACCESS1D_H
