#include "IVariable.h"

namespace ORB {

// Defined here so that the interface's virtual table has one home.
IVariable::~IVariable() {}

}  // namespace ORB
