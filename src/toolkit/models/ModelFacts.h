/* The facts of the known models as values (their descriptors,
 * ModelDescriptors.h, hold them as types): for the code that meets a model
 * through its kind or its name at run time, without the model classes.
 */
#ifndef ORB_MODELS_MODELFACTS_H
#define ORB_MODELS_MODELFACTS_H

#include <string>

#include "clustering/ClusteringVocabulary.h"

namespace ORB {

/** The law of one cell under one cluster, given the model's exported
 *  parameters: normal (mean, sd), Gamma (shape, scale), Poisson (rate), or
 *  the levels of a categorical table. */
enum class CellLaw { normal, gamma, poisson, levels };

/** What a model's cells hold: real numbers, counts 0, 1, 2, ... or level
 *  codes 1, 2, ... */
enum class CellValues { real, counts, levels };

constexpr CellValues cellValues(CellLaw law) {
  return law == CellLaw::poisson  ? CellValues::counts
         : law == CellLaw::levels ? CellValues::levels
                                  : CellValues::real;
}
/** Whether the law has values > 0 only (the Gamma law). */
constexpr bool positiveValues(CellLaw law) { return law == CellLaw::gamma; }

/** What a model's descriptor says. */
struct ModelFacts {
  Clust::Ingredient id;
  const char* name;
  CellLaw law;
  CellValues values;
  /** Whether the model takes values > 0 only. */
  bool positive;
  const char* firstName;
  const char* secondName;
  /** Whether the cells of a row depend on each other within a cluster (a
   *  full covariance): the cell law is then only a cell's marginal, and the
   *  second table holds one d x d covariance per cluster (K x d^2, signed
   *  entries), not a spread per cell. */
  bool jointCells;
};

/** The facts of the known model of kind `id`; null for any other kind. */
const ModelFacts* findModelFacts(Clust::Ingredient id);

/** The known models' names, quoted and joined: "\"A\", \"B\" or \"C\"". */
std::string knownModelNames();

namespace Clust {

/** Model name to ingredient kind, ignoring case (and nothing else: no
 *  trimming, no prefix match); unknownIngredient when no known model has
 *  that name. */
Ingredient stringToIngredient(const std::string& name);

/** Model name of an ingredient kind, "unknown" for unknownIngredient and
 *  any kind no known model has. */
std::string ingredientToString(Ingredient type);

}  // namespace Clust

}  // namespace ORB

#endif  // ORB_MODELS_MODELFACTS_H
