/*
 * Gives the driver one way to read an ingredient's data, names and parameters, whatever concrete
 * class lies behind the base reference. The package's own class is tried first through its virtual
 * methods; otherwise each supported toolkit bridge is tried in turn by a dynamic cast until one
 * matches. Viewing and exporting follow the same sequence, so an ingredient known to one is known
 * to the other, and a model added to one list must be added to both.
 */
#include "IngredientView.h"

#include "IMixture.h"
#include "clustering/ClusteringVocabulary.h"
#include "models/MixtureBridge.h"

namespace korv {

namespace {

bool isGamma(int id) { return id == ORB::Clust::gamma_ajk_bjk || id == ORB::Clust::gamma_ajk_bj; }

// Starts from the Gaussian or Gamma description and overwrites it for the other two families, so
// an id not named here is described as mean and sigma over real values. The positive flag is set
// for Gamma models alone and stays false for counts and level codes.
void describeModel(int id, IngredientView& view) {
  view.model = ORB::Clust::ingredientToString(static_cast<ORB::Clust::Ingredient>(id));
  view.positive = isGamma(id);
  view.firstName = view.positive ? "shape" : "mean";
  view.secondName = view.positive ? "scale" : "sigma";
  view.values = IngredientView::realValues;
  if (id == ORB::Clust::categorical_pjk) {
    view.firstName = "proba";
    view.secondName = "nbLevels";
    view.values = IngredientView::levelValues;
  } else if (id == ORB::Clust::poisson_ljk) {
    view.firstName = "lambda";
    view.secondName = "";
    view.values = IngredientView::countValues;
  }
}

// Each Id makes a distinct class, so the cast yields null for a bridge of another model.
template <int Id>
const ORB::MixtureBridge<Id>* asToolkitBridge(const ORB::IMixture& ingredient) {
  return dynamic_cast<const ORB::MixtureBridge<Id>*>(&ingredient);
}

// The view borrows the bridge's matrix and missing list without copying, so it must not outlive
// the ingredient. When the cast fails the view is left as it was.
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
  // Unqualified, IMixture is the package's class here, not the toolkit base of the parameter.
  if (const IMixture* const p_own = dynamic_cast<const IMixture*>(&ingredient)) {
    describeModel(ORB::Clust::stringToIngredient(p_own->modelName()), view);
    view.p_data = &p_own->dataMatrix();
    // Reset explicitly, since a reused view could still point to the missing cells of an earlier
    // ingredient.
    view.p_missing = nullptr;
    return true;
  }
  // The chain stops at the first match, and an unknown ingredient runs through it to false.
  return viewToolkit<ORB::Clust::gamma_ajk_bjk>(ingredient, view) ||
         viewToolkit<ORB::Clust::gamma_ajk_bj>(ingredient, view) ||
         viewToolkit<ORB::Clust::gaussian_sjk>(ingredient, view) ||
         viewToolkit<ORB::Clust::gaussian_s>(ingredient, view) ||
         viewToolkit<ORB::Clust::categorical_pjk>(ingredient, view) ||
         viewToolkit<ORB::Clust::poisson_ljk>(ingredient, view);
}

// On false, both tables keep their previous contents, so the result must be tested before they are
// read.
bool exportIngredientParameters(const ORB::IMixture& ingredient, ORB::Array2D<double>& first,
                                ORB::Array2D<double>& second) {
  if (const IMixture* const p_own = dynamic_cast<const IMixture*>(&ingredient)) {
    p_own->exportParameters(first, second);
    return true;
  }
  return exportToolkit<ORB::Clust::gamma_ajk_bjk>(ingredient, first, second) ||
         exportToolkit<ORB::Clust::gamma_ajk_bj>(ingredient, first, second) ||
         exportToolkit<ORB::Clust::gaussian_sjk>(ingredient, first, second) ||
         exportToolkit<ORB::Clust::gaussian_s>(ingredient, first, second) ||
         exportToolkit<ORB::Clust::categorical_pjk>(ingredient, first, second) ||
         exportToolkit<ORB::Clust::poisson_ljk>(ingredient, first, second);
}

}  // namespace korv
