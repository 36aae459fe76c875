#include "Variable.h"

namespace ORB {

Variable<std::string>::Variable()
    : IVariable(Vars::text_, missingValueText()), Base(Range(), Range(1, 1)) {}

Variable<std::string>::Variable(Range const& I, std::string const& name)
    : IVariable(Vars::text_, name), Base(I, Range(1, 1)) {}

Variable<std::string>::Variable(Variable const& V, bool ref) : IVariable(V), Base(V, ref) {}

Variable<std::string>::Variable(Variable&& V) : Variable() {
  this->exchange(V);
  name_.swap(V.name_);
}

Variable<std::string>::~Variable() {}

Variable<std::string>& Variable<std::string>::operator=(Variable const& V) { return *this << V; }

Variable<std::string>& Variable<std::string>::operator=(Variable&& V) {
  if (this == &V) return *this;
  this->exchange(V);
  name_.swap(V.name_);
  return *this;
}

void Variable<std::string>::exportAsString(Variable& V) const {
  V.assign(*this);  // first: a failed copy leaves V's name too
  V.setName(name_);
}

void Variable<std::string>::pushBackNAValues(int n) {
  if (n <= 0) return;
  const int pos = this->lastIdxRows() + 1;
  this->insertRows(pos, n);
  for (int i = pos; i < pos + n; ++i) elt(i) = missingValueText();
}

void Variable<std::string>::clear() {
  if (this->isRef()) return;
  // The released column and horizontal structure leave with the
  // default-constructed array; name and type are not part of the exchange.
  Variable empty;
  this->exchange(empty);
}

Variable<std::string>& Variable<std::string>::operator<<(Variable const& W) {
  if (this == &W) return *this;
  // Cells first: a copy that fails (on a reference) must not half happen.
  this->assign(W);
  name_ = W.name_;
  return *this;
}

Variable<std::string> const& Variable<std::string>::operator>>(Variable& W) const {
  W << *this;
  return *this;
}

}  // namespace ORB
