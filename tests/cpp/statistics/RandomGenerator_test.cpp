// MT19937 words against published references, the ziggurat tables, sampling
// checks of the normal draws with fixed seeds, seeding and the registry.
#include "statistics/RandomGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ReferenceTable.h"
#include "arrays/Arrays.h"
#include "sdk/Exceptions.h"
#include "statistics/Categorical.h"
#include "statistics/Exponential.h"
#include "statistics/Gamma.h"
#include "statistics/GeneratorRegistry.h"
#include "statistics/Normal.h"
#include "statistics/Uniform.h"

namespace {

using ORB::RandomGenerator;
constexpr double kEps = 2.220446049250313e-16;

class InitGenrand : public ::testing::TestWithParam<std::uint32_t> {};

// init_genrand sequences: std::mt19937 (whose seeding is init_genrand) is the
// reference, itself pinned by the C++ standard's 10000th output for 5489.
TEST_P(InitGenrand, WordsEqualStdMt19937) {
  RandomGenerator gen(GetParam());
  std::mt19937 ref(GetParam());
  for (int i = 1; i <= 10000; ++i) {
    const std::uint32_t word = gen.nextWord(), expected = ref();
    ASSERT_EQ(word, expected) << "output " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, InitGenrand,
                         ::testing::Values(5489u, 0u, 1u, 19650218u, 4294967295u));

TEST(RandomGenerator, PublishedInitGenrandOutputs) {
  RandomGenerator gen(5489u);
  EXPECT_EQ(gen.nextWord(), 3499211612u);  // first output of mt19937ar for 5489
  EXPECT_EQ(gen.nextWord(), 581869302u);
  for (int i = 3; i < 10000; ++i) gen.nextWord();
  EXPECT_EQ(gen.nextWord(), 4123659995u);  // 10000th, fixed by the C++ standard
}

// init_by_array({0x123, 0x234, 0x345, 0x456}), the seeding of Matsumoto and
// Nishimura's reference output mt19937ar.out: its first five published words,
// then all 1000 words of the table tools/make-mt19937-reference.py writes
// with CPython's independent MT19937.
TEST(RandomGenerator, PublishedInitByArrayOutputs) {
  const std::uint32_t key[4] = {0x123, 0x234, 0x345, 0x456};
  const std::uint32_t published[5] = {1067595299u, 955945823u, 477289528u, 4107218783u,
                                      4228976476u};
  RandomGenerator gen(0u);
  gen.seedByArray(key, 4);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(gen.nextWord(), published[i]) << "output " << i + 1;

  const orbtest::ReferenceTable table("mt19937_init_by_array.csv");
  ASSERT_EQ(table.nbRows(), 1000u);
  gen.seedByArray(key, 4);
  for (std::size_t i = 0; i < table.nbRows(); ++i) {
    ASSERT_EQ(gen.nextWord(), static_cast<std::uint32_t>(table.value(i, "word")))
        << "output " << table.text(i, "index");
  }
}

// The normal sampler takes its layer from 7 bits of a word: any other number
// of layers would read past the tables, so it is refused. RandomGenerator(42)
// (a signed 42) names the layer count, not a seed, and is refused loudly.
TEST(RandomGenerator, RefusesALayerCountOtherThan128) {
  for (int nbLayer : {42, 64, 256}) {
    try {
      RandomGenerator gen(nbLayer);
      FAIL() << nbLayer;
    } catch (const ORB::invalid_argument& e) {
      EXPECT_EQ(e.message(), "Error in RandomGenerator::RandomGenerator(" +
                                 std::to_string(nbLayer) + ")\nWhat: nbLayer != 128");
    }
  }
  EXPECT_THROW(RandomGenerator(1u, 64), ORB::invalid_argument);
}

TEST(RandomGenerator, UniformOpenIsTheShiftedWord) {
  RandomGenerator gen(42u);
  std::mt19937 ref(42u);
  for (int i = 0; i < 2000; ++i) {
    const double u = gen.uniformOpen();
    EXPECT_EQ(u, (ref() + 0.5) * 2.3283064365386963e-10);
    ASSERT_GT(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
  // the extreme words map inside (0, 1)
  EXPECT_LT((4294967295.0 + 0.5) * 2.3283064365386963e-10, 1.0);
}

TEST(RandomGenerator, ZigguratTables) {
  RandomGenerator gen(1u);
  const int n = gen.nbLayer();
  ASSERT_EQ(n, 128);
  const double fr = std::exp(-0.5 * gen.r() * gen.r());
  EXPECT_EQ(gen.zigguratX(1), 3.442619855899);
  EXPECT_EQ(gen.zigguratX(n), 0.0);
  EXPECT_EQ(gen.zigguratRatio(n - 1), 0.0);
  EXPECT_NEAR(gen.zigguratX(0) * fr, gen.v(), 4 * kEps * gen.v());
  // every layer i = 1..n-1 has the area v: x[i] (f[i+1] - f[i]) = v; the
  // recursion from r accumulates rounding, and with r, v given to 13 and 15
  // digits the top layer closes to 1e-9 (stated precision of Marsaglia-Tsang's constants)
  for (int i = 1; i < n - 1; ++i) {
    EXPECT_NEAR(gen.zigguratX(i) * (gen.zigguratF(i + 1) - gen.zigguratF(i)), gen.v(),
                1e-9 * gen.v())
        << i;
    EXPECT_GT(gen.zigguratX(i), gen.zigguratX(i + 1));
  }
}

// Sampling checks, 1e6 draws with a fixed seed. Each bound is 5 standard
// errors: two-sided false-alarm rate 5.7e-7 per check under a correct sampler.
TEST(RandomGenerator, NormalMomentsAndTail) {
  RandomGenerator gen(20261221u);
  const int n = 1000000;
  const double r = gen.r();
  double sum = 0.0, sum2 = 0.0, sum4 = 0.0;
  int nbTail = 0, nbNegative = 0;
  for (int i = 0; i < n; ++i) {
    const double z = gen.normal(0.0, 1.0);
    sum += z;
    sum2 += z * z;
    sum4 += z * z * z * z;
    if (std::abs(z) > r) ++nbTail;
    if (z < 0) ++nbNegative;
  }
  const double mean = sum / n, var = sum2 / n - mean * mean;
  EXPECT_NEAR(mean, 0.0, 5.0 / std::sqrt(n));             // sd of the mean 1/sqrt(n)
  EXPECT_NEAR(var, 1.0, 5.0 * std::sqrt(2.0 / n));        // sd of the variance sqrt(2/n)
  EXPECT_NEAR(sum4 / n, 3.0, 5.0 * std::sqrt(96.0 / n));  // sd of the 4th moment sqrt((105 - 9)/n)
  EXPECT_NEAR(nbNegative, n / 2.0, 5.0 * std::sqrt(n / 4.0));
  // tail beyond the ziggurat's r: P(|z| > r) = erfc(r / sqrt 2) = 5.77e-4
  const double pTail = std::erfc(r / std::sqrt(2.0));
  EXPECT_NEAR(nbTail, n * pTail, 5.0 * std::sqrt(n * pTail * (1 - pTail)));
}

// The common path of normal() consumes two words: after N draws the generator
// must stand between 2N and ~2.1N words further (wedge and tail draws, about
// 1-2 % of them, take more). The position is found by a second generator with
// the same seed.
TEST(RandomGenerator, NormalCostsTwoWordsOnItsCommonPath) {
  RandomGenerator a(2718u), b(2718u);
  const int n = 100000;
  for (int i = 0; i < n; ++i) a.normal(0.0, 1.0);
  const std::uint32_t next = a.nextWord();
  long position = 0;
  while (b.nextWord() != next && position < 4L * n) ++position;
  const double wordsPerDraw = static_cast<double>(position) / n;
  EXPECT_GE(wordsPerDraw, 2.0);
  EXPECT_LT(wordsPerDraw, 2.1);
}

TEST(RandomGenerator, NormalWithZeroSigmaReturnsMu) {
  RandomGenerator gen(7u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(gen.normal(2.5, 0.0), 2.5);
}

// Implementation-specific: pins the ziggurat's consumption of words for seed
// 5489. A change of this sequence means a change of the sampler, not a bug
// by itself; update the values only on purpose.
TEST(RandomGenerator, PinnedNormalSequenceImplementationSpecific) {
  RandomGenerator gen(5489u);
  const double expected[5] = {0.42849499659625251, 0.48123915870483513, -0.82594344258635244,
                              0.89053612272251936, 0.48619932600654792};
  for (double e : expected) EXPECT_DOUBLE_EQ(gen.normal(0.0, 1.0), e);
}

TEST(RandomGenerator, SeedingFromTheSystem) {
  RandomGenerator a, b;
  EXPECT_NE(a.nextWord(), b.nextWord());  // fails with probability 2^-32
  RandomGenerator c(1u);
  EXPECT_TRUE(c.seedFromSystem("/dev/urandom"));
  EXPECT_FALSE(c.seedFromSystem("/nonexistent/entropy"));
  // without the entropy file two seeds within one clock tick still differ
  EXPECT_NE(RandomGenerator::timeClockSeed(), RandomGenerator::timeClockSeed());
}

TEST(GeneratorRegistry, InstancesJoinAndLeave) {
  const std::size_t before = ORB::nbRegisteredGenerators();
  EXPECT_GE(before, 4u);  // the law modules' defaultGenerator instances exist before main
  {
    RandomGenerator local(3u);
    EXPECT_EQ(ORB::nbRegisteredGenerators(), before + 1);
  }
  EXPECT_EQ(ORB::nbRegisteredGenerators(), before);
}

TEST(GeneratorRegistry, ReseedingMakesTheLawsReproducible) {
  ORB::reseedAllGenerators(12345u);
  std::vector<double> first;
  for (int i = 0; i < 20; ++i) first.push_back(ORB::Law::Normal::rand(0.0, 1.0));
  ORB::reseedAllGenerators(12345u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ORB::Law::Normal::rand(0.0, 1.0), first[i]) << i;
}

// The streams of the module generators depend on the master seed and the
// module only. Instances registered in the opposite order, with a caller's
// instance first in one order and last in the other, draw the same words
// after the same re-seeding; each module's are those of seed + its number.
TEST(GeneratorRegistry, ModuleStreamsDoNotDependOnTheRegistrationOrder) {
  using ORB::GeneratorModule;
  const std::uint32_t seed = 4242u;
  const int kCaller = -1;
  std::vector<int> order;
  for (int m = 0; m < ORB::kNbGeneratorModule; ++m) order.push_back(m);
  order.push_back(kCaller);
  auto wordsAfterReseeding = [&](const std::vector<int>& registration) {
    std::vector<std::unique_ptr<RandomGenerator>> generators;
    for (int m : registration) {
      generators.push_back(
          m == kCaller ? std::make_unique<RandomGenerator>(1u)
                       : std::make_unique<RandomGenerator>(static_cast<GeneratorModule>(m)));
    }
    ORB::reseedAllGenerators(seed);
    std::map<int, std::vector<std::uint32_t>> words;
    for (std::size_t l = 0; l < registration.size(); ++l) {
      for (int w = 0; w < 8; ++w) words[registration[l]].push_back(generators[l]->nextWord());
    }
    return words;
  };
  const std::map<int, std::vector<std::uint32_t>> forward = wordsAfterReseeding(order);
  const std::map<int, std::vector<std::uint32_t>> backward =
      wordsAfterReseeding(std::vector<int>(order.rbegin(), order.rend()));
  EXPECT_EQ(forward, backward);
  for (int m = 0; m < ORB::kNbGeneratorModule; ++m) {
    RandomGenerator expected(seed + static_cast<std::uint32_t>(m));
    for (int w = 0; w < 8; ++w) EXPECT_EQ(forward.at(m)[w], expected.nextWord()) << "module " << m;
  }
  EXPECT_NE(forward.at(kCaller), forward.at(0));
}

// Implementation-specific: the stream numbers are the order in which the
// modules registered before they were fixed; renumbering one would change
// every seeded result of the package. Each law's draws after re-seeding are
// those of a generator seeded with seed + the module's number.
struct ModuleStreamCase {
  const char* name;
  ORB::GeneratorModule module;
  std::function<double()> lawDraw;
  std::function<double(RandomGenerator&)> generatorDraw;
};

TEST(GeneratorRegistry, EachLawDrawsFromItsModulesFixedStream) {
  using ORB::GeneratorModule;
  namespace Law = ORB::Law;
  ORB::Array2DVector<double> probabilities(ORB::Range(1, 10));
  for (int k = 1; k <= 10; ++k) probabilities[k] = 0.1;
  const Law::Categorical categorical(probabilities);
  const Law::Gamma gammaOne(1.0, 1.0);
  const std::vector<ModuleStreamCase> cases = {
      {"categorical", GeneratorModule::categorical, [&] { return double(categorical.rand()); },
       [&](RandomGenerator& g) { return double(categorical.icdf(g.uniformOpen())); }},
      {"exponential", GeneratorModule::exponential, [] { return Law::Exponential::rand(1.0); },
       [](RandomGenerator& g) { return g.exponential(); }},
      {"gamma", GeneratorModule::gamma, [&] { return gammaOne.rand(); },
       [](RandomGenerator& g) { return g.exponential(); }},
      {"normal", GeneratorModule::normal, [] { return Law::Normal::rand(0.0, 1.0); },
       [](RandomGenerator& g) { return g.normal(0.0, 1.0); }},
      {"uniform", GeneratorModule::uniform, [] { return Law::Uniform::rand(0.0, 1.0); },
       [](RandomGenerator& g) { return g.uniformOpen(); }},
  };
  EXPECT_EQ(static_cast<int>(GeneratorModule::composer), 0);
  const std::uint32_t seed = 20261221u;
  for (const ModuleStreamCase& c : cases) {
    ORB::reseedAllGenerators(seed);
    RandomGenerator expected(seed + static_cast<std::uint32_t>(c.module));
    for (int i = 0; i < 20; ++i)
      EXPECT_EQ(c.lawDraw(), c.generatorDraw(expected)) << c.name << " " << i;
  }
}

}  // namespace
