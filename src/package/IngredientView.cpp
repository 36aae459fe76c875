#include "IngredientView.h"

#include "IMixture.h"
#include "clustering/ClusteringVocabulary.h"
#include "models/MixtureBridge.h"
#include "models/ModelDescriptors.h"

namespace korv {

namespace {

void describeModel(int id, IngredientView& view) {
  const ORB::ModelFacts* const p_facts = ORB::findModelFacts(static_cast<ORB::Clust::Ingredient>(id));
  view.model = p_facts ? p_facts->name : "unknown";
  view.law = p_facts ? p_facts->law : ORB::CellLaw::normal;
  view.values = p_facts ? p_facts->values : ORB::CellValues::real;
  view.positive = p_facts && p_facts->positive;
  view.firstName = p_facts ? p_facts->firstName : "mean";
  view.secondName = p_facts ? p_facts->secondName : "sigma";
}

template <int Id>
const ORB::MixtureBridge<Id>* asToolkitBridge(const ORB::IMixture& ingredient) {
  return dynamic_cast<const ORB::MixtureBridge<Id>*>(&ingredient);
}

template <int Id>
bool viewToolkit(const ORB::IMixture& ingredient, IngredientView& view) {
  const ORB::MixtureBridge<Id>* const p_bridge = asToolkitBridge<Id>(ingredient);
  if (!p_bridge) return false;
  describeModel(Id, view);
  view.p_data = &p_bridge->data();
  view.p_missing = &p_bridge->missing();
  return true;
}

template <int Id>
bool exportToolkit(const ORB::IMixture& ingredient, ORB::Array2D<double>& first,
                   ORB::Array2D<double>& second) {
  const ORB::MixtureBridge<Id>* const p_bridge = asToolkitBridge<Id>(ingredient);
  if (!p_bridge) return false;
  p_bridge->mixture().exportParameters(first, second);
  return true;
}

}  // namespace

bool viewIngredient(const ORB::IMixture& ingredient, IngredientView& view) {
  if (const IMixture* const p_own = dynamic_cast<const IMixture*>(&ingredient)) {
    describeModel(ORB::Clust::stringToIngredient(p_own->modelName()), view);
    view.p_data = &p_own->dataMatrix();
    view.p_missing = nullptr;
    return true;
  }
  return ORB::anyModel(
      [&](auto kind) { return viewToolkit<decltype(kind)::value>(ingredient, view); });
}

bool exportIngredientParameters(const ORB::IMixture& ingredient, ORB::Array2D<double>& first,
                                ORB::Array2D<double>& second) {
  if (const IMixture* const p_own = dynamic_cast<const IMixture*>(&ingredient)) {
    p_own->exportParameters(first, second);
    return true;
  }
  return ORB::anyModel(
      [&](auto kind) { return exportToolkit<decltype(kind)::value>(ingredient, first, second); });
}

}  // namespace korv
