/*
 * Keeps one process-wide list of generators and one flag for reproducible runs. Re-seeding walks
 * the list, giving each entry the master seed plus a stream number. The list owns nothing, so a
 * generator must leave it before being destroyed.
 */
#include "GeneratorRegistry.h"

#include <algorithm>

#include "RandomGenerator.h"

namespace ORB {
namespace hidden {

std::vector<RegisteredGenerator>& generatorRegistry() {
  static std::vector<RegisteredGenerator> registry;
  return registry;
}

bool& seededRunFlag() {
  static bool active = false;
  return active;
}

void registerGenerator(RandomGenerator* p_generator, int stream) {
  generatorRegistry().push_back(RegisteredGenerator{p_generator, stream});
}

void unregisterGenerator(RandomGenerator* p_generator) {
  std::vector<RegisteredGenerator>& registry = generatorRegistry();
  // The remaining entries keep their order, which decides the seeds of caller-made generators; an
  // unknown pointer changes nothing.
  registry.erase(std::remove_if(registry.begin(), registry.end(),
                                [p_generator](const RegisteredGenerator& entry) {
                                  return entry.p_generator == p_generator;
                                }),
                 registry.end());
}

}  // namespace hidden

std::size_t nbRegisteredGenerators() { return hidden::generatorRegistry().size(); }

void reseedAllGenerators(std::uint32_t seed) {
  // Unsigned arithmetic: a seed near 2^32 wraps around, as it always did.
  std::uint32_t nextCallerStream = static_cast<std::uint32_t>(kNbGeneratorModule);
  for (const hidden::RegisteredGenerator& entry : hidden::generatorRegistry()) {
    // With seed 100, stream 4 gets 104, and the first two entries with stream -1 get 106 and 107.
    const std::uint32_t stream =
        entry.stream >= 0 ? static_cast<std::uint32_t>(entry.stream) : nextCallerStream++;
    entry.p_generator->seed(seed + stream);
  }
}

}  // namespace ORB

namespace ORB {

// The old flag is saved before the body overwrites it; nested instances must end in reverse order.
SeededRun::SeededRun(bool active) : previous_(hidden::seededRunFlag()) {
  hidden::seededRunFlag() = active;
}

SeededRun::~SeededRun() { hidden::seededRunFlag() = previous_; }

bool SeededRun::active() { return hidden::seededRunFlag(); }

}  // namespace ORB
