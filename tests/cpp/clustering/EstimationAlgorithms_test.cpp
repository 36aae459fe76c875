// EM, CEM and SEM on a one-sample, one-cluster mixture whose log-likelihood
// after the m-th M-step is the scripted shift m (pk = 1, so the E-step gives
// exactly the table value): the stopping rules can be read off the number of
// M-steps done. The proportions are held fixed so that a row of NaN left by
// a -infinity log-density does not turn pk into NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ComposerFixture.h"

namespace ORB {
namespace test {
namespace {

const double kInf = std::numeric_limits<double>::infinity();

struct StoppingCase {
  std::string name;
  Clust::algoType algo;
  std::vector<double> lnLikelihoods;  // after M-step 1, 2, ... (the last one repeats)
  double epsilon;
  int nbIterMax;
  int nbMStep;  // iterations done
};

void PrintTo(const StoppingCase& c, std::ostream* os) { *os << c.name; }

class EstimationAlgoStopping : public ::testing::TestWithParam<StoppingCase> {};

TEST_P(EstimationAlgoStopping, IterationsDone) {
  const StoppingCase& c = GetParam();
  TableMixture<MixtureComposerFixedProp> mixture(1, zeros(1, 1));
  std::vector<double> shifts(1, 0.0);
  shifts.insert(shifts.end(), c.lnLikelihoods.begin(), c.lnLikelihoods.end());
  mixture.p_ingredient->setShifts(shifts);
  ASSERT_EQ(mixture.composer.lnLikelihood(), -kInf);  // no E-step yet

  std::unique_ptr<IMixtureAlgo> algo(Clust::createAlgo(c.algo, c.nbIterMax, c.epsilon));
  algo->setModel(&mixture.composer);
  EXPECT_TRUE(algo->run());
  EXPECT_EQ(algo->errorMessage(), "");
  EXPECT_EQ(mixture.p_ingredient->nbMStep_, c.nbMStep);
  const double expected =
      c.nbMStep == 0 ? -kInf : shifts[std::min<std::size_t>(c.nbMStep, shifts.size() - 1)];
  EXPECT_EQ(mixture.composer.lnLikelihood(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EstimationAlgoStopping,
    ::testing::Values(
        StoppingCase{"EmZeroIterationsDoesNothing", Clust::emAlgo, {-5.0}, 0.0, 0, 0},
        // Equal values go on; the first decrease stops.
        StoppingCase{
            "EmStopsOnDecrease", Clust::emAlgo, {-10.0, -5.0, -5.0, -7.0, -3.0}, 0.0, 20, 4},
        // -inf - (-inf) is NaN, which never stops the run.
        StoppingCase{"EmGoesOnThroughNaN", Clust::emAlgo, {-kInf, -kInf, -8.0, -9.0}, 0.0, 20, 4},
        StoppingCase{
            "EmStopsOnSmallIncrease", Clust::emAlgo, {-10.0, -5.0, -4.5, -1.0}, 1.0, 20, 3},
        StoppingCase{
            "EmStopsAtNbIterMax", Clust::emAlgo, {-10.0, -9.0, -8.0, -7.0, -6.0}, 0.0, 3, 3},
        StoppingCase{"CemZeroIterationsDoesNothing", Clust::cemAlgo, {-5.0}, 0.0, 0, 0},
        // |difference| < 0 never holds: all nbIterMax iterations run.
        StoppingCase{
            "CemEpsilonZeroNeverStopsEarly", Clust::cemAlgo, {-10.0, -5.0, -5.0, -7.0}, 0.0, 6, 6},
        StoppingCase{
            "CemStopsOnSmallDecrease", Clust::cemAlgo, {-10.0, -5.0, -5.5, -9.0}, 1.0, 20, 3},
        StoppingCase{"CemGoesOnThroughNaN", Clust::cemAlgo, {-kInf, -kInf, -8.0, -8.0}, 1.0, 20, 4},
        StoppingCase{"SemIgnoresEpsilon", Clust::semAlgo, {-5.0, -5.0, -5.0}, 100.0, 4, 4},
        StoppingCase{"SemZeroIterationsDoesNothing", Clust::semAlgo, {-5.0}, 0.0, 0, 0}),
    [](const ::testing::TestParamInfo<StoppingCase>& info) { return info.param.name; });

// The steps of one iteration as the ingredients see them.
TEST(EstimationAlgoSteps, EachAlgorithmsIteration) {
  const struct {
    Clust::algoType algo;
    std::vector<std::string> calls;
  } cases[] = {
      {Clust::emAlgo, {"table.imputationStep", "table.paramUpdateStep"}},
      {Clust::cemAlgo, {"table.imputationStep", "table.paramUpdateStep"}},
      {Clust::semAlgo, {"table.samplingStep", "table.paramUpdateStep"}},
  };
  for (const auto& c : cases) {
    TableMixture<> mixture(1, zeros(2, 1));
    std::vector<std::string> log;
    mixture.p_ingredient->setLog(&log);
    std::unique_ptr<IMixtureAlgo> algo(Clust::createAlgo(c.algo, 1, 0.0));
    algo->setModel(&mixture.composer);
    ASSERT_TRUE(algo->run());
    EXPECT_EQ(log, c.calls) << c.algo;
    // Every iteration ends with an E-step.
    EXPECT_EQ(mixture.composer.lnLikelihood(), 0.0) << c.algo;
  }
}

TEST(EstimationAlgoSteps, CemHardensTikBeforeTheEstimation) {
  TableMixture<> mixture(2, {{-1.0, -2.0}, {-2.0, -1.0}, {-1.0, -3.0}});
  mixture.composer.eStep();  // labels 1, 2, 1 and a fuzzy tik
  CEMAlgo algo;
  algo.setNbIterMax(1);
  algo.setModel(&mixture.composer);
  ASSERT_TRUE(algo.run());
  EXPECT_DOUBLE_EQ(mixture.pk(1), 2.0 / 3.0);  // frequencies of the partition
  EXPECT_DOUBLE_EQ(mixture.pk(2), 1.0 / 3.0);
}

TEST(EstimationAlgoFailure, SemWithMoreClustersThanSamplesFailsInCStep) {
  TableMixture<> mixture(3, zeros(2, 3));
  std::unique_ptr<IMixtureAlgo> algo(Clust::createAlgo(Clust::semAlgo, 10, 0.0));
  algo->setModel(&mixture.composer);
  EXPECT_FALSE(algo->run());
  EXPECT_EQ(algo->errorMessage(), "cStep fail");
  EXPECT_EQ(mixture.p_ingredient->nbMStep_, 0);
  // The composer holds the drawn partition and its indicators.
  for (int i = 1; i <= 2; ++i) {
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(mixture.tik(i, k), mixture.zi(i) == k ? 1.0 : 0.0);
  }
}

// L(t) = -100 * 0.2^t: the plain test (a gain below 0.01) stops after 7
// iterations; Aitken's limit, exact for a geometric sequence, is 0, within
// 0.01 of L(6).
TEST(EstimationAlgoStopping, AitkenStopEndsAGeometricClimbWhenLittleIsLeft) {
  for (bool aitken : {false, true}) {
    TableMixture<MixtureComposerFixedProp> mixture(1, zeros(1, 1));
    std::vector<double> shifts(1, 0.0);
    for (int t = 1; t <= 40; ++t) shifts.push_back(-100.0 * std::pow(0.2, t));
    mixture.p_ingredient->setShifts(shifts);
    EMAlgo em;
    em.setNbIterMax(40);
    em.setEpsilon(0.01);
    em.setAitkenStop(aitken);
    em.setModel(&mixture.composer);
    ASSERT_TRUE(em.run());
    EXPECT_EQ(mixture.p_ingredient->nbMStep_, aitken ? 6 : 7);
  }
}

// A floor stops the run, as converged, at the first iteration whose gains
// shrink and from which five times the last gain per iteration left stays
// below it; growing gains never stop it.
TEST(EstimationAlgoStopping, FloorEndsARunThatCannotReachIt) {
  const std::vector<double> slowing = {-100.0,   -99.0,  -98.5,  -98.25, -98.125,
                                       -98.0625, -98.03, -98.01, -98.0,  -97.99};
  const std::vector<double> growing = {-100.0, -99.9, -99.7, -99.3, -98.5,
                                       -96.9,  -93.7, -87.3, -74.5, -48.9};
  const struct {
    const char* name;
    const std::vector<double>* lnLikelihoods;
    double floor;
    int nbMStep;
  } cases[] = {
      {"no floor", &slowing, -kInf, 10},
      // -99 + 5 * 1 * 8 = -59 < -50 after iteration 2.
      {"out of reach at once", &slowing, -50.0, 2},
      // -59 >= -60; then -98.5 + 5 * 0.5 * 7 = -81 < -60.
      {"out of reach one iteration on", &slowing, -60.0, 3},
      // Within reach throughout: -98.0 + 5 * 0.01 * 1 = -97.95 >= -98.
      {"within reach", &slowing, -98.0, 10},
      // -99.9 + 5 * 0.1 * 8 = -95.9 >= -97, then every gain grows.
      {"growing gains", &growing, -97.0, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TableMixture<MixtureComposerFixedProp> mixture(1, zeros(1, 1));
    std::vector<double> shifts(1, 0.0);
    shifts.insert(shifts.end(), c.lnLikelihoods->begin(), c.lnLikelihoods->end());
    mixture.p_ingredient->setShifts(shifts);
    EMAlgo em;
    em.setNbIterMax(10);
    em.setEpsilon(0.0);
    em.setStopBelow(c.floor);
    em.setModel(&mixture.composer);
    ASSERT_TRUE(em.run());
    EXPECT_EQ(em.errorMessage(), "");
    EXPECT_EQ(mixture.p_ingredient->nbMStep_, c.nbMStep);
  }
}

TEST(EstimationAlgoFailure, EstimationFailureIsCaughtOthersPropagate) {
  for (Clust::algoType type : {Clust::emAlgo, Clust::cemAlgo, Clust::semAlgo}) {
    TableMixture<> mixture(1, zeros(3, 1));
    std::unique_ptr<IMixtureAlgo> algo(Clust::createAlgo(type, 10, 0.0));
    algo->setModel(&mixture.composer);
    mixture.p_ingredient->failMSteps(1, Failure::estimation);
    EXPECT_FALSE(algo->run()) << type;
    EXPECT_EQ(algo->errorMessage(), "mStep fail") << type;
    // The same object runs again, and success leaves the message alone.
    EXPECT_TRUE(algo->run()) << type;
    EXPECT_EQ(algo->errorMessage(), "mStep fail") << type;

    mixture.p_ingredient->failMSteps(1, Failure::toolkit);
    EXPECT_THROW(algo->run(), runtime_error) << type;
  }
}

TEST(EstimationAlgoClone, CopiesSettingsComposerAndMessage) {
  TableMixture<> mixture(3, zeros(2, 3));
  SEMAlgo sem;
  sem.setNbIterMax(7);
  sem.setEpsilon(0.5);
  sem.setModel(&mixture.composer);
  ASSERT_FALSE(sem.run());
  std::unique_ptr<SEMAlgo> copy(sem.clone());
  EXPECT_EQ(copy->nbIterMax(), 7);
  EXPECT_EQ(copy->epsilon(), 0.5);
  EXPECT_EQ(copy->p_model(), &mixture.composer);
  EXPECT_EQ(copy->errorMessage(), "cStep fail");
}

}  // namespace
}  // namespace test
}  // namespace ORB
