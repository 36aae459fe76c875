#include "GeneratorRegistry.h"

#include <algorithm>

#include "RandomGenerator.h"

namespace ORB {
namespace hidden {

std::vector<RandomGenerator*>& generatorRegistry() {
  static std::vector<RandomGenerator*> registry;
  return registry;
}

bool& seededRunFlag() {
  static bool active = false;
  return active;
}

void registerGenerator(RandomGenerator* p_generator) {
  generatorRegistry().push_back(p_generator);
}

void unregisterGenerator(RandomGenerator* p_generator) {
  std::vector<RandomGenerator*>& registry = generatorRegistry();
  registry.erase(std::remove(registry.begin(), registry.end(), p_generator), registry.end());
}

}  // namespace hidden

std::size_t nbRegisteredGenerators() { return hidden::generatorRegistry().size(); }

void reseedAllGenerators(std::uint32_t seed) {
  std::vector<RandomGenerator*>& registry = hidden::generatorRegistry();
  for (std::size_t k = 0; k < registry.size(); ++k) {
    registry[k]->seed(static_cast<std::uint32_t>(seed + k));
  }
}

}  // namespace ORB

namespace ORB {

SeededRun::SeededRun(bool active) : previous_(hidden::seededRunFlag()) {
  hidden::seededRunFlag() = active;
}

SeededRun::~SeededRun() { hidden::seededRunFlag() = previous_; }

bool SeededRun::active() { return hidden::seededRunFlag(); }

}  // namespace ORB
