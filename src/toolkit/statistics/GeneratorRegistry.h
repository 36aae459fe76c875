/* Registry of the live random generators.
 *
 * Every RandomGenerator joins the registry when it is constructed and leaves
 * it when it is destroyed, so that the package can reach the instance of each
 * module (for example to re-seed all of them from one seed and make a run
 * reproducible). The registry itself is a function-local static: it is built
 * on first use, which happens while the first generator is being constructed,
 * so it exists before any instance registers whatever the order in which the
 * translation units are initialised, and it is destroyed after the last of
 * them. Single-threaded, like the generators.
 */
#ifndef ORB_STATISTICS_GENERATORREGISTRY_H
#define ORB_STATISTICS_GENERATORREGISTRY_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ORB {

class RandomGenerator;

namespace hidden {

/** The list of registered generators (function-local static). */
std::vector<RandomGenerator*>& generatorRegistry();

/** Adds @p p_generator to the registry (called by its constructor). */
void registerGenerator(RandomGenerator* p_generator);

/** Removes @p p_generator from the registry (called by its destructor). */
void unregisterGenerator(RandomGenerator* p_generator);

}  // namespace hidden

/** @return the number of generators currently alive. */
std::size_t nbRegisteredGenerators();

/** Re-seeds every registered generator through init_genrand: the k-th
 *  registered instance (k = 0, 1, ...) receives seed + k, so that the modules
 *  keep independent streams while the whole run is reproducible. */
void reseedAllGenerators(std::uint32_t seed);

/** Marks a reproducible run. While an instance made with `active` true
 *  lives, a generator made for a single use (the fuzzy initialisation's)
 *  is seeded from its module's instance instead of the system, so a run
 *  whose module generators were re-seeded is reproducible as a whole.
 *  Instances nest; each restores what it found. */
class SeededRun {
 public:
  explicit SeededRun(bool active);
  ~SeededRun();
  SeededRun(const SeededRun&) = delete;
  SeededRun& operator=(const SeededRun&) = delete;

  static bool active();

 private:
  bool previous_;
};

}  // namespace ORB

#endif  // ORB_STATISTICS_GENERATORREGISTRY_H
