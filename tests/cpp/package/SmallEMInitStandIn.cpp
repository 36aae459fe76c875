/* A stand-in for the small-EM start, linked into the package tests only.
 *
 * SemStrategy.cpp refers to SmallEMInit (its type, restore() and
 * estimateFromPartition()), whose source reads a subsample through the R
 * data handler and so cannot be built without R. The strategy's tests use
 * the toolkit's random starts, which never reach these definitions; if one
 * is reached anyway, it says so instead of passing unnoticed.
 */
#include <stdexcept>

#include "SmallEMInit.h"

namespace korv {

namespace {

[[noreturn]] void notLinked() {
  throw std::logic_error("the small-EM start is not linked into the C++ tests");
}

}  // namespace

void estimateFromPartition(ORB::IMixtureComposerBase&, const std::vector<int>&) { notLinked(); }

bool SmallEMInit::run() { notLinked(); }

bool SmallEMInit::restore() { notLinked(); }

}  // namespace korv
