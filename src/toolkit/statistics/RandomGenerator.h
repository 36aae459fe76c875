/* RandomGenerator: 32-bit Mersenne Twister with open-interval uniforms,
 * exponential draws and a ziggurat sampler for the normal law.
 *
 * Words: MT19937 of Matsumoto and Nishimura (1998), 624-word state regenerated
 * all at once, tempering as published; init_genrand and init_by_array are the
 * 2002 seeding routines, so the output for a seed equals that of the
 * authors' reference program from the first word on.
 *
 * Normal draws: ziggurat method of Marsaglia and Tsang (2000) with 128 layers,
 * tail start r = 3.442619855899 and layer area v = 0.00991256303526217. The
 * common path costs two words, one comparison and one multiplication; the
 * wedge and the tail (a few percent of the draws) need exp and log.
 *
 * Every module that draws holds its own instance with static storage duration
 * named defaultGenerator, made with the module's fixed stream number
 * (GeneratorModule) and seeded from /dev/urandom (or, failing that, from the
 * calendar time and the processor clock) while the library is loaded. Every
 * instance joins the registry of GeneratorRegistry.h for its lifetime.
 * Single-threaded: an instance holds no lock. A module's instance is shared
 * by the whole process, so a step over row blocks (sdk/RowBlocks.h) must
 * not draw from it: its draws would follow the threads' order. Built with
 * ORB_CHECK_SHARED_DRAWS (the C++ tests are), such a draw is a logic_error.
 * The models never reach an instance themselves: they draw from the ones
 * their step hands in (LawStreams.h), which the tests make a build error.
 */
#ifndef ORB_STATISTICS_RANDOMGENERATOR_H
#define ORB_STATISTICS_RANDOMGENERATOR_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "GeneratorRegistry.h"
#ifdef ORB_CHECK_SHARED_DRAWS
#include "sdk/RowBlocks.h"
#endif

namespace ORB {

class RandomGenerator {
 public:
  static constexpr int kStateSize = 624;
  static constexpr int kDefaultNbLayer = 128;
  static constexpr double kDefaultR = 3.442619855899;       // start of the normal tail
  static constexpr double kDefaultV = 0.00991256303526217;  // area of each layer

#ifndef ORB_NO_SHARED_GENERATORS
  // Without the shared generators (LawStreams.h), a generator can only be
  // handed in: code compiled so makes none of its own either.
  /** Seeds from the system (see seedFromSystem) and builds the ziggurat;
   *  nbLayer must be 128 (invalid_argument otherwise). Give a seed as an
   *  unsigned value (42u) to reach the seeding constructor below. */
  explicit RandomGenerator(int nbLayer = kDefaultNbLayer, double r = kDefaultR,
                           double v = kDefaultV);
  /** The instance of @p module: seeded from the system like the default
   *  constructor, re-seeded by reseedAllGenerators() from the module's fixed
   *  stream number. One instance per module. */
  explicit RandomGenerator(GeneratorModule module);
  /** Seeds through init_genrand(seed) and builds the ziggurat. */
  explicit RandomGenerator(std::uint32_t seed, int nbLayer = kDefaultNbLayer, double r = kDefaultR,
                           double v = kDefaultV);
#endif
  RandomGenerator(const RandomGenerator&) = delete;
  RandomGenerator& operator=(const RandomGenerator&) = delete;
  ~RandomGenerator();

  /** MT19937 init_genrand (multiplier 1812433253). */
  void seed(std::uint32_t s);
  /** MT19937 init_by_array (initial seed 19650218). */
  void seedByArray(const std::uint32_t* key, int keyLength);
  /** Reads 624 words from @p entropyFile and seeds by array; on a missing file
   *  or a short read seeds by init_genrand(timeClockSeed()).
   *  @return true when the entropy file served. */
  bool seedFromSystem(const char* entropyFile = "/dev/urandom");
  /** 32-bit seed from the calendar time and the processor clock, plus a
   *  counter shared by all instances (incremented at each call) so that two
   *  seeds computed within one clock tick still differ. */
  static std::uint32_t timeClockSeed();

  /** @return the next tempered 32-bit word. */
  std::uint32_t nextWord() {
#ifdef ORB_CHECK_SHARED_DRAWS
    if (shared_ && Parallel::inBlockStep()) refuseSharedDraw();
#endif
    if (left_ == 0) reload();
    --left_;
    std::uint32_t y = *p_next_++;
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
  }
  /** @return (w + 0.5) 2^-32 for the next word w: never 0, never 1. */
  double uniformOpen() {
    return (static_cast<double>(nextWord()) + 0.5) * 2.3283064365386963e-10;  // 2^-32
  }
  /** @return a standard exponential variate. */
  double exponential() { return -std::log(uniformOpen()); }
  /** @return mu + sigma z with z standard normal (ziggurat). */
  double normal(double mu, double sigma) {
    for (;;) {
      const double u = 2.0 * uniformOpen() - 1.0;
      const int j = static_cast<int>(nextWord() & 0x7fu);
      if (ratio_[j] > std::abs(u)) return mu + sigma * (u * x_[j]);
      double z;
      if (tailOrWedge(u, j, z)) return mu + sigma * z;
    }
  }

  int nbLayer() const { return nbLayer_; }
  double r() const { return r_; }
  double v() const { return v_; }
  /** Layer edges x[0..n], ratios x[i+1]/x[i] for i in 0..n-1, and the density
   *  at the edges f[1..n] (f[0] is never read). */
  double zigguratX(int i) const { return x_[i]; }
  double zigguratRatio(int i) const { return ratio_[i]; }
  double zigguratF(int i) const { return f_[i]; }

 private:
  /** init_genrand's filling of the state, without regeneration. */
  void fillState(std::uint32_t s);
  /** Regenerates the 624 words of the state (the twist). */
  void reload();
  void buildZiggurat();
  /** Slow path of normal(): the tail for layer 0, the wedge otherwise.
   *  @return true with z set when the draw is accepted. */
  bool tailOrWedge(double u, int j, double& z);
  /** Throws the logic_error of a draw from a module's instance in a block
   *  step. */
  [[noreturn]] static void refuseSharedDraw();

  std::uint32_t state_[kStateSize];
  std::uint32_t* p_next_;
  int left_;
  int nbLayer_;
  double r_;
  double v_;
  std::vector<double> x_;
  std::vector<double> ratio_;
  std::vector<double> f_;
  /** A module's instance, which the whole process shares. */
  bool shared_ = false;
};

}  // namespace ORB

#endif  // ORB_STATISTICS_RANDOMGENERATOR_H
