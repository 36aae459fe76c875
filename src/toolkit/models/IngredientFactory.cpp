#include "clustering/IngredientFactory.h"

#include "MixtureBridge.h"

namespace ORB {
namespace Clust {

IMixture* createIngredient(Ingredient idModel, const std::string& idName, int nbCluster) {
  switch (idModel) {
    case gamma_ajk_bjk:
      return new MixtureBridge<gamma_ajk_bjk>(idName, nbCluster);
    case gamma_ajk_bj:
      return new MixtureBridge<gamma_ajk_bj>(idName, nbCluster);
    case gaussian_sjk:
      return new MixtureBridge<gaussian_sjk>(idName, nbCluster);
    case gaussian_s:
      return new MixtureBridge<gaussian_s>(idName, nbCluster);
    case categorical_pjk:
      return new MixtureBridge<categorical_pjk>(idName, nbCluster);
    case poisson_ljk:
      return new MixtureBridge<poisson_ljk>(idName, nbCluster);
    default:
      return nullptr;
  }
}

}  // namespace Clust
}  // namespace ORB
