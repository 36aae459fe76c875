#include "IngredientFactory.h"

#include "MixtureBridge.h"
#include "ModelDescriptors.h"
#include "clustering/MixtureComposer.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"
#include "sdk/IDataHandler.h"

namespace ORB {
namespace Clust {

IMixture* createIngredient(Ingredient idModel, const std::string& idName, int nbCluster) {
  IMixture* p_ingredient = nullptr;
  withModel(idModel, [&](auto kind) {
    p_ingredient = new MixtureBridge<decltype(kind)::value>(idName, nbCluster);
  });
  return p_ingredient;
}

}  // namespace Clust

// The composer's members that build model ingredients: defined here, with
// the factory, so that the composer itself depends on no model.

void MixtureComposer::createIngredient(Clust::Ingredient idModel, const std::string& idName) {
  // Skipped silently, as is a kind for which the factory returns null.
  if (idModel == Clust::unknownIngredient) return;
  IMixture* const p_ingredient = Clust::createIngredient(idModel, idName, nbCluster_);
  if (p_ingredient) registerIngredient(p_ingredient);
}

void MixtureComposer::createIngredients() {
  if (!p_handler_) {
    throw runtime_error(
        errorMessage("MixtureComposer::createIngredients", "data handler is not set"));
  }
  const IDataHandler::ModelNames& names = p_handler_->modelNames();
  for (IDataHandler::ModelNames::const_iterator it = names.begin(); it != names.end(); ++it) {
    createIngredient(Clust::stringToIngredient(it->second), it->first);
  }
}

}  // namespace ORB
