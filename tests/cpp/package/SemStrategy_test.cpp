// The estimation plan on a scripted composer: the states it records before
// each SEM iteration and at its end, the burn-in skipped after a failed
// initialisation, the tries that follow a failed one, the redraws reaching
// both SEM runs, and the composer read through the caller's pointer at
// every use.
#include "SemStrategy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../clustering/ComposerFixture.h"
#include "statistics/GeneratorRegistry.h"

namespace {

using ORB::test::Failure;
using ORB::test::TableIngredient;
using ORB::test::TableMixture;

// 8 rows, 2 clusters, log-densities 0 or -30: the posterior probabilities
// are indicators up to e^-30, so every S-step draws the same partition and
// the runs are the same whatever the seed. `inSecond` rows (the last ones)
// belong to cluster 2.
TableIngredient::Table twoGroups(int inSecond) {
  TableIngredient::Table table;
  for (int i = 0; i < 8; ++i) {
    if (i < 8 - inSecond)
      table.push_back({0.0, -30.0});
    else
      table.push_back({-30.0, 0.0});
  }
  return table;
}

// The iteration check the strategy hands to its algorithms: before every SEM
// iteration, the state of the composer the caller's pointer designates.
ORB::IMixtureComposerBase** p_watchedHandle = nullptr;
std::vector<int> seenStates;
void recordState() { seenStates.push_back((*p_watchedHandle)->state()); }

struct Plan {
  explicit Plan(ORB::IMixtureComposerBase*& handle) : p_handle(&handle) {}
  /** A strategy of random-parameter starts on *p_handle, watched. */
  std::unique_ptr<korv::SemStrategy> make(int nbTrialInInit, int nbBurnIn, int nbIter) {
    std::unique_ptr<korv::SemStrategy> sem(
        new korv::SemStrategy(*p_handle, ORB::Clust::randomInit, nbTrialInInit, nbBurnIn, nbIter));
    return watched(std::move(sem));
  }
  /** The same strategy made from its phases as data. */
  std::unique_ptr<korv::SemStrategy> makeFromPhases(int nbTrialInInit, int nbBurnIn, int nbIter,
                                                    int nbTry) {
    korv::PlanPhases phases;
    phases.init = ORB::Clust::randomInit;
    phases.nbTrialInInit = nbTrialInInit;
    phases.nbBurnInIter = nbBurnIn;
    phases.nbIter = nbIter;
    phases.nbTry = nbTry;
    return watched(std::unique_ptr<korv::SemStrategy>(new korv::SemStrategy(*p_handle, phases)));
  }
  std::unique_ptr<korv::SemStrategy> watched(std::unique_ptr<korv::SemStrategy> sem) {
    sem->setIterationCheck(&recordState);
    p_watchedHandle = p_handle;
    seenStates.clear();
    return sem;
  }
  ORB::IMixtureComposerBase** p_handle;
};

struct PlanCase {
  const char* name;
  int nbTrialInInit, nbTry, nbBurnIn, nbIter;
  int failingStarts;      // the first random starts that throw
  int failingMSteps;      // the first M-steps that throw
  int inSecond;           // rows of cluster 2 (1: a degenerate estimate)
  std::vector<int> seen;  // the state before each SEM iteration, all tries
  int endState;
  int nbStarts;  // random starts made, all tries
  int nbTryUsed;
  const char* failure;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class SemStrategyPlan : public ::testing::TestWithParam<PlanCase> {};

// Faults caught: a state written out of order or not at all (the burn-in
// seeing 3, the long run seeing 1, the end not 4); the burn-in run after a
// failed initialisation; the long run skipped after one on the last try, or
// run after one on an earlier try; a failed try not followed by a new
// random start; failures of earlier tries kept in failure() or reported more
// than once; a degenerate estimate reported as a success.
// Each case is run twice: with the strategy set up phase by phase, and made
// from its phases as data (PlanPhases), which must not lose one of them.
TEST_P(SemStrategyPlan, RecordsStatesAndRunsPhasesInOrder) {
  const PlanCase& c = GetParam();
  for (bool asPhases : {false, true}) {
    SCOPED_TRACE(asPhases ? "from PlanPhases" : "phase by phase");
    // The S-steps draw: from a fixed seed, so that no draw empties a cluster
    // (a C-step failure the cases do not plan for) on some runs and not others.
    ORB::reseedAllGenerators(1u);
    TableMixture<> mixture(2, twoGroups(c.inSecond));
    mixture.p_ingredient->failStarts(c.failingStarts, Failure::estimation);
    if (c.failingMSteps > 0) mixture.p_ingredient->failMSteps(c.failingMSteps, Failure::estimation);
    ORB::IMixtureComposerBase* p_composer = &mixture.composer;
    Plan plan(p_composer);
    std::unique_ptr<korv::SemStrategy> sem;
    if (asPhases) {
      sem = plan.makeFromPhases(c.nbTrialInInit, c.nbBurnIn, c.nbIter, c.nbTry);
    } else {
      sem = plan.make(c.nbTrialInInit, c.nbBurnIn, c.nbIter);
      sem->setNbTry(c.nbTry);
    }

    EXPECT_TRUE(sem->run());
    EXPECT_EQ(seenStates, c.seen);
    EXPECT_EQ(mixture.composer.state(), c.endState);
    EXPECT_EQ(mixture.p_ingredient->nbRandomInit_, c.nbStarts);
    EXPECT_EQ(sem->nbTryUsed(), c.nbTryUsed);
    EXPECT_EQ(sem->failure(), c.failure);
    EXPECT_EQ(mixture.p_ingredient->nbFinalize_, 1) << "finalizeStep once, after the last try";
  }
}

const char* const kInitFailed = "the initialization failed: All initialization failed.";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, SemStrategyPlan,
    ::testing::Values(
        //       name                 trials tries burn long failing     cl.2  states seen          end starts used  failure
        //                                                   starts mSteps
        PlanCase{"Success",                1, 1,   2,   3,   0,     0,   4,    {1, 1, 3, 3, 3},       4,  1,     1,    ""},
        // A start of no attempts fails; the long run still runs, from state 1.
        PlanCase{"FailedInitSkipsBurnIn",  0, 1,   2,   3,   0,     0,   4,    {1, 1, 1},             4,  0,     1,    kInitFailed},
        PlanCase{"FailedStartSkipsBurnIn", 1, 1,   2,   3,   1,     0,   4,    {1, 1, 1},             4,  1,     1,    kInitFailed},
        // The first M-step is the long run's: the state stays burned in.
        PlanCase{"FailedLongRunLeavesBurnedIn",
                                           1, 1,   0,   3,   0,     1,   4,    {3},                   3,  1,     1,    "the long run failed: mStep fail"},
        // On the last try a failed burn-in does not stop the plan.
        PlanCase{"FailedBurnInOnLastTry",  1, 1,   2,   3,   0,     1,   4,    {1, 3, 3, 3},          4,  1,     1,    "the burn-in failed: mStep fail"},
        // An earlier try ends at its failed phase; the next starts afresh.
        PlanCase{"FailedStartTriedAgain",  1, 3,   2,   3,   1,     0,   4,    {1, 1, 3, 3, 3},       4,  2,     2,    ""},
        PlanCase{"FailedBurnInTriedAgain", 1, 3,   2,   3,   0,     1,   4,    {1, 1, 1, 3, 3, 3},    4,  2,     2,    ""},
        PlanCase{"FailedLongRunTriedAgain",1, 3,   0,   3,   0,     1,   4,    {3, 3, 3, 3},          4,  2,     2,    ""},
        // Every try fails: the last one is reported, once.
        PlanCase{"EveryInitFails",         0, 3,   2,   3,   0,     0,   4,    {1, 1, 1},             4,  0,     3,    kInitFailed},
        // A cluster of one row: every try ends degenerate.
        PlanCase{"DegenerateEveryTry",     1, 2,   1,   1,   0,     0,   1,    {1, 3, 1, 3},          4,  2,     2,    "the estimation failed: it is degenerate: cluster 2 holds 1 row"},
        // No try asked for is one try.
        PlanCase{"ZeroTriesIsOne",         1, 0,   1,   1,   0,     0,   4,    {1, 3},                4,  1,     1,    ""}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });
// clang-format on

// Faults caught: redraws set on one SEM run only (the burn-in or the long
// run), or on neither. With more rows asked per cluster than there are, every
// draw is rejected, so the run that has the redraws fails at its first
// iteration; without them the same plan succeeds.
TEST(SemStrategy, RedrawsReachTheBurnInAndTheLongRun) {
  struct Case {
    int nbBurnIn, nbIter;
    bool redraws;
    const char* failure;
  };
  const Case cases[] = {{1, 0, true, "the burn-in failed: cStep fail"},
                        {0, 1, true, "the long run failed: cStep fail"},
                        {1, 1, false, ""}};
  for (const Case& c : cases) {
    TableMixture<> mixture(2, twoGroups(4));
    ORB::IMixtureComposerBase* p_composer = &mixture.composer;
    Plan plan(p_composer);
    std::unique_ptr<korv::SemStrategy> sem = plan.make(1, c.nbBurnIn, c.nbIter);
    if (c.redraws) sem->setRedraws(2, 9);
    sem->run();
    EXPECT_EQ(sem->failure(), c.failure) << c.nbBurnIn << " burn-in, " << c.nbIter << " long";
  }
}

const TableIngredient& tableOf(const ORB::IMixtureComposerBase& composer) {
  return dynamic_cast<const TableIngredient&>(
      *dynamic_cast<const ORB::MixtureComposer&>(composer).ingredients()[0]);
}

// Fault caught: the strategy keeping the composer's address (at construction
// or at its first run) instead of reading the caller's pointer at each use:
// after the caller re-creates the composer it would estimate the old one.
TEST(SemStrategy, WorksOnTheComposerTheCallersPointerDesignatesAtEachRun) {
  TableMixture<> first(2, twoGroups(4));
  ORB::IMixtureComposerBase* p_composer = &first.composer;
  Plan plan(p_composer);
  std::unique_ptr<korv::SemStrategy> sem = plan.make(1, 2, 3);

  // Re-created between construction and the run.
  std::unique_ptr<ORB::IMixtureComposerBase> recreated(first.composer.create());
  p_composer = recreated.get();
  sem->run();
  EXPECT_EQ(recreated->state(), ORB::Clust::stateEstimated);
  EXPECT_EQ(tableOf(*recreated).nbRandomInit_, 1);
  EXPECT_EQ(tableOf(*recreated).nbMStep_, 5);
  EXPECT_EQ(tableOf(*recreated).nbFinalize_, 1);
  EXPECT_EQ(first.composer.state(), ORB::Clust::stateInitialized);
  EXPECT_EQ(first.p_ingredient->nbRandomInit_ + first.p_ingredient->nbMStep_ +
                first.p_ingredient->nbFinalize_,
            0);

  // Pointed back between two runs.
  p_composer = &first.composer;
  sem->run();
  EXPECT_EQ(first.composer.state(), ORB::Clust::stateEstimated);
  EXPECT_EQ(first.p_ingredient->nbMStep_, 5);
  EXPECT_EQ(tableOf(*recreated).nbMStep_, 5);
}

}  // namespace
