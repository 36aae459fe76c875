/* Root of the array classes: the curiously recurring template pattern.
 * A base parameterised by its concrete class reaches the concrete members
 * through asDerived(), without virtual functions. */
#ifndef ORB_ARRAYS_IRECURSIVETEMPLATE_H
#define ORB_ARRAYS_IRECURSIVETEMPLATE_H

namespace ORB {

template <class Derived>
class IRecursiveTemplate {
 public:
  Derived& asDerived() { return static_cast<Derived&>(*this); }
  Derived const& asDerived() const { return static_cast<Derived const&>(*this); }

 protected:
  IRecursiveTemplate() = default;
  ~IRecursiveTemplate() = default;
};

}  // namespace ORB

#endif  // ORB_ARRAYS_IRECURSIVETEMPLATE_H
