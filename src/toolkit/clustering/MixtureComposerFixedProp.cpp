#include "MixtureComposerFixedProp.h"

#include <memory>

#include "sdk/Sdk.h"

namespace ORB {

MixtureComposerFixedProp::MixtureComposerFixedProp(int nbCluster) : MixtureComposer(nbCluster) {}

MixtureComposerFixedProp::MixtureComposerFixedProp(const MixtureComposerFixedProp& other)
    : MixtureComposer(other) {}

MixtureComposerFixedProp::~MixtureComposerFixedProp() {}

IMixtureComposerBase* MixtureComposerFixedProp::create() const {
  // The new composer takes its counts from the handler, so it cannot be
  // built without one.
  if (!p_handler_) {
    throw runtime_error(errorMessage("MixtureComposer::create", "data handler is not set"));
  }
  std::unique_ptr<MixtureComposerFixedProp> p_new(new MixtureComposerFixedProp(nbCluster_));
  completeCreated(*p_new);
  return p_new.release();
}

IMixtureComposerBase* MixtureComposerFixedProp::clone() const {
  return new MixtureComposerFixedProp(*this);
}

int MixtureComposerFixedProp::computeNbFreeParameters() const {
  return nbIngredientFreeParameters();
}

// Also reached through the inherited initializeStep().
void MixtureComposerFixedProp::pStep() {}

}  // namespace ORB
