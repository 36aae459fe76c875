/* Range accessors and checked element access shared by one-dimensional
 * arrays. The concrete class provides range() and the unchecked elt(i). */
#ifndef ORB_ARRAYS_ITCONTAINER1D_H
#define ORB_ARRAYS_ITCONTAINER1D_H

#include "IRecursiveTemplate.h"
#include "TRange.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"

namespace ORB {

template <class Derived>
class ITContainer1D : public IRecursiveTemplate<Derived> {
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
  ITContainer1D() = default;
  ~ITContainer1D() = default;

 private:
  void checkIndex(int i) const {
    if (firstIdx() > i) throw out_of_range(errorMessage("ITContainer1D::at", "firstIdx() > i", i));
    if (lastIdx() < i) throw out_of_range(errorMessage("ITContainer1D::at", "lastIdx() < i", i));
  }
};

}  // namespace ORB

#endif  // ORB_ARRAYS_ITCONTAINER1D_H
