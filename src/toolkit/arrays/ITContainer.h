/* One-dimensional view of two-dimensional containers of one row or one
 * column, selected by the structure tag: range() is the rows of a column
 * vector and the columns of a row point; at(i) is the checked form of the
 * concrete class's elt(i). General 2D shapes have no one-dimensional view. */
#ifndef ORB_ARRAYS_ITCONTAINER_H
#define ORB_ARRAYS_ITCONTAINER_H

#include "ArrayTraits.h"
#include "IRecursiveTemplate.h"
#include "TRange.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"

namespace ORB {

template <class Derived, int Structure_>
class ITContainer : public IRecursiveTemplate<Derived> {
 public:
  static constexpr bool is1D_ = (Structure_ == Arrays::vector_ || Structure_ == Arrays::point_);

  Range range() const {
    static_assert(is1D_, "range() exists for column vectors and row points only");
    if constexpr (Structure_ == Arrays::point_)
      return this->asDerived().cols();
    else
      return this->asDerived().rows();
  }
  int firstIdx() const { return range().firstIdx(); }
  int lastIdx() const { return range().lastIdx(); }
  int size() const { return range().size(); }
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
  ITContainer() = default;
  ~ITContainer() = default;

 private:
  void checkIndex(int i) const {
    if (firstIdx() > i) throw out_of_range(errorMessage("ITContainer::at", "firstIdx() > i", i));
    if (lastIdx() < i) throw out_of_range(errorMessage("ITContainer::at", "lastIdx() < i", i));
  }
};

}  // namespace ORB

#endif  // ORB_ARRAYS_ITCONTAINER_H
