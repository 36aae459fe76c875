/* The toolkit's ingredient factory: one ingredient of a model kind.
 *
 * It lives with the models it builds, so that the composer (clustering/)
 * knows only the ingredient contract and links without any model. The two
 * members of the ingredient-list composer that build model ingredients,
 * MixtureComposer::createIngredient and createIngredients, are defined with
 * the factory (IngredientFactory.cpp) for the same reason.
 */
#ifndef ORB_MODELS_INGREDIENTFACTORY_H
#define ORB_MODELS_INGREDIENTFACTORY_H

#include <string>

#include "clustering/ClusteringVocabulary.h"
#include "clustering/IMixture.h"

namespace ORB {
namespace Clust {

/** A new toolkit bridge (MixtureBridge.h) for every kind of the known
 *  models (ModelDescriptors.h), owned by the caller and attached to no
 *  composer; a null pointer for any other kind. */
IMixture* createIngredient(Ingredient idModel, const std::string& idName, int nbCluster);

}  // namespace Clust
}  // namespace ORB

#endif  // ORB_MODELS_INGREDIENTFACTORY_H
