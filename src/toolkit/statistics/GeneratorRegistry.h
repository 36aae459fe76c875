/* Registry of the live random generators, and the fixed stream of each
 * module's generator.
 *
 * Every RandomGenerator joins the registry when it is constructed and leaves
 * it when it is destroyed, so that the package can reach the instance of each
 * module (to re-seed all of them from one seed and make a run reproducible).
 * The registry itself is a function-local static: it is built on first use,
 * which happens while the first generator is being constructed, so it exists
 * before any instance registers whatever the order in which the translation
 * units are initialised, and it is destroyed after the last of them.
 * Single-threaded, like the generators.
 *
 * A module's generator is re-seeded from the master seed and the module's
 * own number (GeneratorModule), never from its place in the registry: that
 * place is the order in which the translation units were initialised, which
 * follows the link order and changes with the toolchain or a new source
 * file.
 */
#ifndef ORB_STATISTICS_GENERATORREGISTRY_H
#define ORB_STATISTICS_GENERATORREGISTRY_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ORB {

class RandomGenerator;

/** The modules that draw from a generator of their own, by stream number.
 *  reseedAllGenerators(seed) gives the module's instance seed + its number.
 *  The numbers are the order in which the modules used to register (the
 *  link order of the library's sources), so every seeded result of the
 *  library stayed what it was when they were fixed. Add a module at the end;
 *  never renumber one, or every seeded result changes. */
enum class GeneratorModule : int {
  composer = 0,     // clustering/IMixtureComposerBase.cpp: S-step, random inits
  categorical = 1,  // statistics/Categorical.cpp
  exponential = 2,  // statistics/Exponential.cpp
  gamma = 3,        // statistics/Gamma.cpp
  normal = 4,       // statistics/Normal.cpp
  uniform = 5       // statistics/Uniform.cpp
};
/** The number of module streams; the instances made by callers come after. */
constexpr int kNbGeneratorModule = 6;

namespace hidden {

/** A registered generator and its stream: a GeneratorModule's number, or -1
 *  for an instance made by a caller. */
struct RegisteredGenerator {
  RandomGenerator* p_generator;
  int stream;
};

#ifndef ORB_NO_SHARED_GENERATORS
/** The list of registered generators, in registration order (function-local static). */
std::vector<RegisteredGenerator>& generatorRegistry();
#endif

/** Adds @p p_generator to the registry with @p stream (called by its constructor). */
void registerGenerator(RandomGenerator* p_generator, int stream = -1);

/** Removes @p p_generator from the registry (called by its destructor). */
void unregisterGenerator(RandomGenerator* p_generator);

}  // namespace hidden

/** @return the number of generators currently alive. */
std::size_t nbRegisteredGenerators();

/** Re-seeds every registered generator through init_genrand: a module's
 *  instance receives seed + its GeneratorModule number, whatever the order
 *  in which the modules registered; the m-th instance made by a caller and
 *  still alive (m = 0, 1, ..., in the order they were made) receives
 *  seed + kNbGeneratorModule + m. Every stream is thus its own and the whole
 *  run is reproducible. */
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
