#include "RandomGenerator.h"

#include <cstdio>
#include <ctime>

#include "GeneratorRegistry.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"

namespace ORB {

namespace {
constexpr int kShift = 397;  // middle offset M
constexpr std::uint32_t kMatrix = 0x9908b0dfu;
constexpr std::uint32_t kUpperMask = 0x80000000u;
constexpr std::uint32_t kLowerMask = 0x7fffffffu;

inline std::uint32_t twist(std::uint32_t upper, std::uint32_t lower, std::uint32_t shifted) {
  const std::uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
  return shifted ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
}
// normal() picks its layer from the low 7 bits of a word, so the tables must
// have exactly 128 layers; any other count would index past them.
void checkNbLayer(int nbLayer) {
  if (nbLayer != RandomGenerator::kDefaultNbLayer) {
    throw invalid_argument(
        errorMessage("RandomGenerator::RandomGenerator", "nbLayer != 128", nbLayer));
  }
}
}  // namespace

RandomGenerator::RandomGenerator(int nbLayer, double r, double v)
    : p_next_(state_), left_(0), nbLayer_(nbLayer), r_(r), v_(v) {
  // The check comes first and registration last, so a constructor that throws leaves no pointer to
  // a dead object in the registry.
  checkNbLayer(nbLayer);
  seedFromSystem();
  buildZiggurat();
  hidden::registerGenerator(this);
}

RandomGenerator::RandomGenerator(GeneratorModule module)
    : p_next_(state_),
      left_(0),
      nbLayer_(kDefaultNbLayer),
      r_(kDefaultR),
      v_(kDefaultV),
      shared_(true) {
  seedFromSystem();
  buildZiggurat();
  hidden::registerGenerator(this, static_cast<int>(module));
}

RandomGenerator::RandomGenerator(std::uint32_t s, int nbLayer, double r, double v)
    : p_next_(state_), left_(0), nbLayer_(nbLayer), r_(r), v_(v) {
  checkNbLayer(nbLayer);
  seed(s);
  buildZiggurat();
  hidden::registerGenerator(this);
}

RandomGenerator::~RandomGenerator() { hidden::unregisterGenerator(this); }

void RandomGenerator::fillState(std::uint32_t s) {
  state_[0] = s;
  for (int i = 1; i < kStateSize; ++i) {
    state_[i] =
        1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  }
}

void RandomGenerator::seed(std::uint32_t s) {
  fillState(s);
  reload();
}

void RandomGenerator::seedByArray(const std::uint32_t* key, int keyLength) {
  fillState(19650218u);
  int i = 1, j = 0;
  // Runs max(624, keyLength) steps so that each key word is used at least once, short keys being
  // repeated; keyLength must be at least 1, because key[0] is read before j wraps.
  for (int k = (kStateSize > keyLength ? kStateSize : keyLength); k > 0; --k) {
    state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1664525u)) + key[j] +
                static_cast<std::uint32_t>(j);
    ++i;
    ++j;
    if (i >= kStateSize) {
      // The step at i = 1 mixes in word i - 1, so slot 0 must carry the last word to close the
      // ring.
      state_[0] = state_[kStateSize - 1];
      i = 1;
    }
    if (j >= keyLength) j = 0;
  }
  for (int k = kStateSize - 1; k > 0; --k) {
    state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1566083941u)) -
                static_cast<std::uint32_t>(i);
    ++i;
    if (i >= kStateSize) {
      state_[0] = state_[kStateSize - 1];
      i = 1;
    }
  }
  state_[0] = 0x80000000u;  // non-zero initial state guaranteed
  reload();
}

bool RandomGenerator::seedFromSystem(const char* entropyFile) {
  std::uint32_t key[kStateSize];
  int nbRead = 0;
  if (std::FILE* file = std::fopen(entropyFile, "rb")) {
    while (nbRead < kStateSize && std::fread(key + nbRead, sizeof(std::uint32_t), 1, file) == 1) {
      ++nbRead;
    }
    std::fclose(file);
  }
  if (nbRead == kStateSize) {
    seedByArray(key, kStateSize);
    return true;
  }
  seed(timeClockSeed());
  return false;
}

std::uint32_t RandomGenerator::timeClockSeed() {
  static std::uint32_t counter = 0;
  const std::uint64_t t = static_cast<std::uint64_t>(static_cast<std::int64_t>(std::time(nullptr)));
  std::uint32_t h1 = 0;
  for (int byte = 0; byte < 8; ++byte)
    h1 = h1 * 257u + static_cast<std::uint32_t>((t >> (8 * byte)) & 0xffu);
  const std::uint32_t c = static_cast<std::uint32_t>(std::clock());
  std::uint32_t h2 = 0;
  for (int byte = 0; byte < 4; ++byte) h2 = h2 * 257u + ((c >> (8 * byte)) & 0xffu);
  return (h1 + counter++) ^ h2;
}

void RandomGenerator::refuseSharedDraw() {
  throw logic_error(errorMessage("RandomGenerator::nextWord",
                                 "a draw from a generator the process shares inside a step over "
                                 "row blocks: its value would depend on the number of threads "
                                 "(draw from the block's stream)"));
}

void RandomGenerator::reload() {
  int k = 0;
  for (; k < kStateSize - kShift; ++k)
    state_[k] = twist(state_[k], state_[k + 1], state_[k + kShift]);
  for (; k < kStateSize - 1; ++k) {
    state_[k] = twist(state_[k], state_[k + 1], state_[k + kShift - kStateSize]);
  }
  state_[kStateSize - 1] = twist(state_[kStateSize - 1], state_[0], state_[kShift - 1]);
  p_next_ = state_;
  left_ = kStateSize;
}

void RandomGenerator::buildZiggurat() {
  const int n = nbLayer_;
  x_.assign(n + 1, 0.0);
  ratio_.assign(n, 0.0);
  f_.assign(n + 1, 0.0);
  const double fr = std::exp(-0.5 * r_ * r_);
  // Layer 0 is a rectangle of height fr and area v standing for the base strip plus the tail, so
  // its width, about 3.713 by default, exceeds r.
  x_[0] = v_ / fr;
  x_[1] = r_;
  x_[n] = 0.0;
  f_[1] = fr;
  f_[n] = 1.0;
  for (int i = 2; i < n; ++i) {
    // Equal areas give x[i-1] (f[i] - f[i-1]) = v; this is solved for f[i] and the density
    // inverted, so entry i - 1 must be complete first.
    x_[i] = std::sqrt(-2.0 * std::log(v_ / x_[i - 1] + f_[i - 1]));
    f_[i] = std::exp(-0.5 * x_[i] * x_[i]);
  }
  // ratio[n-1] is 0 because x[n] is 0, so the top layer always takes the slow path.
  for (int i = 0; i < n; ++i) ratio_[i] = x_[i + 1] / x_[i];
}

bool RandomGenerator::tailOrWedge(double u, int j, double& z) {
  if (j == 0) {
    // tail beyond r (Marsaglia 1964): a = E1 / r, accept when a^2 <= 2 E2
    double a, b;
    do {
      a = exponential() / r_;
      b = exponential();
    } while (a * a > 2.0 * b);
    z = (u < 0.0) ? -(r_ + a) : r_ + a;
    return true;
  }
  const double x = u * x_[j];
  const double U = uniformOpen();
  // U picks a height between the densities at the layer's two edges, and the point is kept if it
  // lies under the curve. On false z stays unset and normal() starts again with a new u and layer.
  if (f_[j] + U * (f_[j + 1] - f_[j]) < std::exp(-0.5 * x * x)) {
    z = x;
    return true;
  }
  return false;
}

}  // namespace ORB
