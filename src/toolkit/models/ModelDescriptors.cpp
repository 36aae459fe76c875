#include "ModelDescriptors.h"

#include <array>
#include <cctype>

namespace ORB {

namespace {

template <Clust::Ingredient... Ids>
constexpr std::array<ModelFacts, sizeof...(Ids)> factsOf(ModelList<Ids...>) {
  return {{modelFacts<Ids>()...}};
}

constexpr std::array<ModelFacts, nbKnownModels> kKnownModelFacts = factsOf(KnownModels());

std::string toUpper(const std::string& text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

}  // namespace

const ModelFacts* findModelFacts(Clust::Ingredient id) {
  for (const ModelFacts& facts : kKnownModelFacts) {
    if (facts.id == id) return &facts;
  }
  return nullptr;
}

std::string knownModelNames() {
  std::string text;
  for (int m = 0; m < nbKnownModels; ++m) {
    if (m > 0) text += m + 1 < nbKnownModels ? ", " : " or ";
    text += std::string("\"") + kKnownModelFacts[m].name + "\"";
  }
  return text;
}

namespace Clust {

Ingredient stringToIngredient(const std::string& name) {
  const std::string upper = toUpper(name);
  for (const ModelFacts& facts : kKnownModelFacts) {
    if (upper == toUpper(facts.name)) return facts.id;
  }
  return unknownIngredient;
}

std::string ingredientToString(Ingredient type) {
  const ModelFacts* const p_facts = findModelFacts(type);
  return p_facts ? p_facts->name : "unknown";
}

}  // namespace Clust

}  // namespace ORB
