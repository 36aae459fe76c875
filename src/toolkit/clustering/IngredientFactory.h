/* The toolkit's ingredient factory: one ingredient of a model kind.
 *
 * Declared here for the ingredient-list composer; defined with the models
 * it builds (models/IngredientFactory.cpp).
 */
#ifndef ORB_CLUSTERING_INGREDIENTFACTORY_H
#define ORB_CLUSTERING_INGREDIENTFACTORY_H

#include <string>

#include "ClusteringVocabulary.h"
#include "IMixture.h"

namespace ORB {
namespace Clust {

/** A new toolkit bridge (models/MixtureBridge.h) for every kind but
 *  unknownIngredient,
 *  owned by the caller and attached to no composer; a null pointer for any
 *  other kind. */
IMixture* createIngredient(Ingredient idModel, const std::string& idName, int nbCluster);

}  // namespace Clust
}  // namespace ORB

#endif  // ORB_CLUSTERING_INGREDIENTFACTORY_H
