/* What the driver reads of an ingredient of this package, whichever policy
 * its bridge follows for missing cells (left out of the likelihood, or
 * filled and drawn); the model's facts come from its descriptor
 * (models/ModelDescriptors.h).
 */
#ifndef KORV_INGREDIENTVIEW_H
#define KORV_INGREDIENTVIEW_H

#include <string>
#include <utility>
#include <vector>

#include "arrays/Arrays.h"
#include "clustering/IMixture.h"
#include "models/ModelFacts.h"

namespace korv {

struct IngredientView {
  /** The data set's matrix; under the sampling policy its missing cells
   *  are filled. */
  const ORB::Array2D<double>* p_data = nullptr;
  /** The missing cells (row, column) of a bridge that fills and draws them
   *  (the sampling policy); null otherwise. */
  const std::vector<std::pair<int, int> >* p_missing = nullptr;
  std::string model;
  /** "mean" and "sigma", "shape" and "scale", "proba" and "nbLevels"
   *  (categorical), or "lambda" and "" (Poisson: no second parameter). */
  std::string firstName, secondName;
  /** The law of a cell under one cluster (normal, Gamma, Poisson, levels). */
  ORB::CellLaw law = ORB::CellLaw::normal;
  /** What the model's values are: real numbers (Gaussian, Gamma), counts
   *  0, 1, 2, ... (Poisson) or level codes 1, 2, ... (categorical). */
  ORB::CellValues values = ORB::CellValues::real;
  /** Whether the model takes positive values only. */
  bool positive = false;
  /** Whether the cells of a row are dependent within a cluster: the second
   *  table then holds a d x d covariance per cluster (K x d^2). */
  bool jointCells = false;
};

/** Fills `view` for a bridge of this package; false for any other
 *  ingredient. */
bool viewIngredient(const ORB::IMixture& ingredient, IngredientView& view);

/** The ingredient's parameters, K rows by d columns each; false for an
 *  ingredient viewIngredient() does not know. */
bool exportIngredientParameters(const ORB::IMixture& ingredient, ORB::Array2D<double>& first,
                                ORB::Array2D<double>& second);

}  // namespace korv

#endif  // KORV_INGREDIENTVIEW_H
