#include "IngredientView.h"

#include "IMixture.h"
#include "clustering/ClusteringVocabulary.h"
#include "models/ModelFacts.h"

namespace korv {

namespace {

void describeModel(int id, IngredientView& view) {
  const ORB::ModelFacts* const p_facts =
      ORB::findModelFacts(static_cast<ORB::Clust::Ingredient>(id));
  view.model = p_facts ? p_facts->name : "unknown";
  view.law = p_facts ? p_facts->law : ORB::CellLaw::normal;
  view.values = p_facts ? p_facts->values : ORB::CellValues::real;
  view.positive = p_facts && p_facts->positive;
  view.jointCells = p_facts && p_facts->jointCells;
  view.firstName = p_facts ? p_facts->firstName : "mean";
  view.secondName = p_facts ? p_facts->secondName : "sigma";
}

}  // namespace

bool viewIngredient(const ORB::IMixture& ingredient, IngredientView& view) {
  if (const IMixture* const p_own = dynamic_cast<const IMixture*>(&ingredient)) {
    describeModel(ORB::Clust::stringToIngredient(p_own->modelName()), view);
    view.p_data = &p_own->dataMatrix();
    view.p_missing = p_own->drawnCells();
    return true;
  }
  return false;
}

bool exportIngredientParameters(const ORB::IMixture& ingredient, ORB::Array2D<double>& first,
                                ORB::Array2D<double>& second) {
  if (const IMixture* const p_own = dynamic_cast<const IMixture*>(&ingredient)) {
    p_own->exportParameters(first, second);
    return true;
  }
  return false;
}

}  // namespace korv
