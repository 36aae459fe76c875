// The three initialisation methods: attempts, retries after a failed random
// start or a failed algorithm, and "All initialization failed.".
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ComposerFixture.h"

namespace ORB {
namespace test {
namespace {

// Number of random starts an initialisation made: RandomInit calls the
// ingredients' randomInit(); the class and fuzzy starts end with the
// ingredients' initializeStep().
int nbStarts(Clust::initType init, const TableIngredient& ingredient) {
  // The ingredient raises its counter before it throws a scripted failure, so failed starts are
  // counted along with the successful one.
  return init == Clust::randomInit ? ingredient.nbRandomInit_ : ingredient.nbInitializeStep_;
}

const char* const kAllFailed = "All initialization failed.";

struct RetryCase {
  std::string name;
  int nbTry;
  // May exceed nbTry: with 5 tries and 9 scripted failures, every try fails and 4 failures are
  // left unused.
  int failingStarts;  // the first starts that throw an estimation failure
  bool success;
  // Expected count: failingStarts + 1 capped at nbTry, and 0 when nbTry is zero or negative. With
  // 5 tries, 2 failures give 3 starts and 9 failures give 5.
  int nbStarts;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

typedef std::tuple<Clust::initType, RetryCase> RetryParam;

class InitialisationRetries : public ::testing::TestWithParam<RetryParam> {};

TEST_P(InitialisationRetries, AttemptsUntilOneSucceeds) {
  const Clust::initType type = std::get<0>(GetParam());
  const RetryCase& c = std::get<1>(GetParam());
  // 40 samples, 2 clusters: a random partition is never left with an empty
  // cluster in practice (probability 2^-39).
  TableIngredient::Table table;
  // Finite log-densities that vary between samples: column 1 cycles through -1, -2, -3 and column
  // 2 alternates -2, -1. For i = 5 the row is {-3, -1}.
  for (int i = 0; i < 40; ++i) table.push_back({-1.0 - i % 3, -2.0 + i % 2});
  TableMixture<> mixture(2, table);
  // randomInit() and initializeStep() draw on the same failure budget, so one script serves the
  // three initialisation types.
  mixture.p_ingredient->failStarts(c.failingStarts, Failure::estimation);

  std::unique_ptr<IMixtureInit> init(Clust::createInit(type, c.nbTry, Clust::semAlgo, 0, 0.0));
  // The initialisation keeps a plain pointer to the composer. It is declared after the mixture, so
  // it is destroyed first.
  init->setModel(&mixture.composer);
  EXPECT_EQ(init->run(), c.success);
  EXPECT_EQ(init->errorMessage(), c.success ? "" : kAllFailed);
  EXPECT_EQ(nbStarts(type, *mixture.p_ingredient), c.nbStarts);
}

// The enumerator's value is used as the index, so the order of names has to follow the numbering
// of Clust::initType. Index 1 with "ThirdAttemptSucceeds" gives "ClassThirdAttemptSucceeds";
// GoogleTest requires these names to be unique.
std::string retryName(const ::testing::TestParamInfo<RetryParam>& info) {
  static const char* const names[] = {"Random", "Class", "Fuzzy"};
  return std::string(names[std::get<0>(info.param)]) + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InitialisationRetries,
    ::testing::Combine(
        ::testing::Values(Clust::randomInit, Clust::randomClassInit, Clust::randomFuzzyInit),
        ::testing::Values(RetryCase{"FirstAttemptSucceeds", 5, 0, true, 1},
                          RetryCase{"ThirdAttemptSucceeds", 5, 2, true, 3},
                          RetryCase{"LastAttemptSucceeds", 5, 4, true, 5},
                          RetryCase{"AllAttemptsFail", 5, 9, false, 5},
                          RetryCase{"ZeroTriesMakesNoAttempt", 0, 0, false, 0},
                          RetryCase{"NegativeTriesMakesNoAttempt", -2, 0, false, 0})),
    retryName);

TEST(InitialisationZeroTries, ComposerUntouched) {
  TableMixture<> mixture(2, zeros(3, 2));
  // Row 1 gets values other than the uniform 0.5, so a reset of the arrays would show up as well
  // as a random start.
  mixture.setTikRow(1, {0.9, 0.1});
  std::unique_ptr<IMixtureInit> init(
      Clust::createInit(Clust::randomFuzzyInit, 0, Clust::semAlgo, 0, 0.0));
  init->setModel(&mixture.composer);
  EXPECT_FALSE(init->run());
  EXPECT_EQ(init->errorMessage(), kAllFailed);
  EXPECT_EQ(mixture.tik(1, 1), 0.9);
  EXPECT_EQ(mixture.tik(2, 1), 0.5);
  EXPECT_EQ(mixture.pk(1), 0.5);
}

TEST(InitialisationFailure, AlgorithmFailureMakesTheAttemptFail) {
  // The algorithm's M-step fails twice: the third attempt succeeds, and the
  // algorithm's own text does not become the initialisation's.
  TableMixture<> mixture(1, zeros(4, 1));
  mixture.p_ingredient->failMSteps(2, Failure::estimation);
  RandomInit init;
  init.setInitAlgo(Clust::createAlgo(Clust::emAlgo, 3, 0.0));
  init.setModel(&mixture.composer);
  EXPECT_TRUE(init.run());
  EXPECT_EQ(init.errorMessage(), "");
  // Each attempt begins with a new random start, so two failed M-steps and one success make three
  // calls.
  EXPECT_EQ(mixture.p_ingredient->nbRandomInit_, 3);
  EXPECT_EQ(init.p_initAlgo()->p_model(), &mixture.composer);

  // Replaces the remaining failure count. Ten is more than the four tries set below, so no attempt
  // can get through, and the earlier success must not leak into this second run.
  mixture.p_ingredient->failMSteps(10, Failure::estimation);
  init.setNbTry(4);
  EXPECT_FALSE(init.run());
  EXPECT_EQ(init.errorMessage(), kAllFailed);
  EXPECT_EQ(init.p_initAlgo()->errorMessage(), "mStep fail");
}

// Three samples can fill at most three of the four clusters, so any random partition leaves one
// empty, whichever of the six tries is made.
TEST(InitialisationFailure, ClassInitWithMoreClustersThanSamplesNeverEstimates) {
  TableMixture<> mixture(4, zeros(3, 4));
  std::unique_ptr<IMixtureInit> init(
      Clust::createInit(Clust::randomClassInit, 6, Clust::semAlgo, 0, 0.0));
  init->setModel(&mixture.composer);
  EXPECT_FALSE(init->run());
  EXPECT_EQ(init->errorMessage(), kAllFailed);
  EXPECT_EQ(mixture.p_ingredient->nbInitializeStep_, 0);  // every C-step failed
}

TEST(InitialisationFailure, ToolkitExceptionLeavesAtOnce) {
  // With a single cluster no partition can leave a cluster empty, so the class start does reach
  // initializeStep(), where the failure is scripted.
  for (Clust::initType type : {Clust::randomInit, Clust::randomClassInit, Clust::randomFuzzyInit}) {
    TableMixture<> mixture(1, zeros(3, 1));
    mixture.p_ingredient->failStarts(1, Failure::toolkit);
    std::unique_ptr<IMixtureInit> init(Clust::createInit(type, 5, Clust::semAlgo, 0, 0.0));
    init->setModel(&mixture.composer);
    EXPECT_THROW(init->run(), runtime_error) << type;
    // Only the first start is scripted to fail, so a retry would have succeeded and left a count
    // of 2.
    EXPECT_EQ(nbStarts(type, *mixture.p_ingredient), 1) << type;
  }
}

TEST(InitialisationResult, RandomInitWithoutAlgorithmOnlyDrawsParameters) {
  TableMixture<> mixture(2, {{-1.0, -2.0}, {-2.0, -1.0}});
  RandomInit init;
  init.setModel(&mixture.composer);
  EXPECT_TRUE(init.run());
  EXPECT_EQ(mixture.p_ingredient->nbRandomInit_, 1);
  // The parameters are drawn but no E-step follows: tik keeps its uniform 1/K = 0.5, the labels
  // stay at 1 and the log-likelihood stays at minus infinity.
  EXPECT_EQ(mixture.tik(1, 1), 0.5);
  EXPECT_EQ(mixture.zi(2), 1);
  EXPECT_EQ(mixture.composer.lnLikelihood(), -std::numeric_limits<double>::infinity());
}

TEST(InitialisationResult, FuzzyInitLeavesNormalisedTikAndFiniteLikelihood) {
  TableMixture<> mixture(3, {{-1.0, -2.0, -3.0}, {-3.0, -0.5, -1.0}, {-2.0, -2.5, -0.1}});
  std::unique_ptr<IMixtureInit> init(
      Clust::createInit(Clust::randomFuzzyInit, 5, Clust::semAlgo, 0, 0.0));
  init->setModel(&mixture.composer);
  ASSERT_TRUE(init->run());
  for (int i = 1; i <= 3; ++i) {
    // The three terms are rounded separately, so their sum may miss 1 by a few units in the last
    // place.
    EXPECT_NEAR(mixture.tik(i, 1) + mixture.tik(i, 2) + mixture.tik(i, 3), 1.0, 1e-15);
  }
  EXPECT_TRUE(std::isfinite(mixture.composer.lnLikelihood()));
}

TEST(InitialisationClone, OwnsACopyOfTheAlgorithm) {
  TableMixture<> mixture(1, zeros(1, 1));
  std::unique_ptr<IMixtureInit> init(
      Clust::createInit(Clust::randomClassInit, 8, Clust::emAlgo, 4, 0.25));
  init->setModel(&mixture.composer);
  std::unique_ptr<IMixtureInit> copy(init->clone());
  EXPECT_NE(dynamic_cast<ClassInit*>(copy.get()), nullptr);
  EXPECT_EQ(copy->nbTry(), 8);
  EXPECT_EQ(copy->p_model(), &mixture.composer);
  ASSERT_NE(copy->p_initAlgo(), nullptr);
  // The algorithm is duplicated while the composer pointer is shared, so the two initialisations
  // can be destroyed independently.
  EXPECT_NE(copy->p_initAlgo(), init->p_initAlgo());
  EXPECT_NE(dynamic_cast<EMAlgo*>(copy->p_initAlgo()), nullptr);
  EXPECT_EQ(copy->p_initAlgo()->nbIterMax(), 4);
  EXPECT_EQ(copy->p_initAlgo()->epsilon(), 0.25);

  // Cloning has to cope with an initialisation that has no algorithm; the copy also shows the
  // default of 5 tries.
  FuzzyInit bare;
  std::unique_ptr<FuzzyInit> bareCopy(bare.clone());
  EXPECT_EQ(bareCopy->p_initAlgo(), nullptr);
  EXPECT_EQ(bareCopy->nbTry(), 5);
}

}  // namespace
}  // namespace test
}  // namespace ORB
