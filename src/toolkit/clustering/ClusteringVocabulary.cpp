/*
 * Translates the vocabulary's enumerators to and from text. Both ingredient lookups share one
 * table indexed by the enumerator value, so its order must follow the enumeration.
 */
#include "ClusteringVocabulary.h"

#include <cctype>

namespace ORB {
namespace Clust {

namespace {

// Model names in the order of the Ingredient values; null at unknownIngredient.
const char* const modelNames[] = {"Gamma_ajk_bjk", "Gamma_ajk_bj",    "Gaussian_sjk", "Gaussian_s",
                                  nullptr,         "Categorical_pjk", "Poisson_ljk"};
// Bounds both lookups, so it must equal the number of table entries: a larger value would read
// past the end.
const int nbModelNames = 7;

std::string toUpper(const std::string& text) {
  std::string upper(text);
  // A negative char passed directly to std::toupper would be undefined behaviour, hence the
  // unsigned cast.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

}  // namespace

Ingredient stringToIngredient(const std::string& name) {
  const std::string upper = toUpper(name);
  for (int k = 0; k < nbModelNames; ++k) {
    // The null test must come first, since no std::string can be built from the null entry at
    // index 4. "GAUSSIAN_S" matches at k = 3.
    if (modelNames[k] && upper == toUpper(modelNames[k])) return static_cast<Ingredient>(k);
  }
  return unknownIngredient;
}

std::string ingredientToString(Ingredient type) {
  const int k = static_cast<int>(type);
  if (k < 0 || k >= nbModelNames || !modelNames[k]) return "unknown";
  return modelNames[k];
}

std::string exceptionToString(const exceptions& code) {
  switch (code) {
    case randomInitFail: return "RandomInit fail";
    case estimationFail: return "Estimation fail";
    case initializeStepFail: return "initializeStep fail";
    case mStepFail: return "mStep fail";
    case eStepFail: return "eStep fail";
    case cStepFail: return "cStep fail";
    case sStepFail: return "sStep fail";
  }
  return "unknown exception";
}

}  // namespace Clust
}  // namespace ORB
