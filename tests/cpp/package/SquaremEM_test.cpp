// SQUAREM-accelerated EM against plain EM from the same start, on each model
// kind over overlapping groups (where plain EM is slow): the maximum a long
// plain EM reaches, within 1e-3, in fewer E-steps than plain EM takes to its
// relative stop of 1e-8; never a decrease; pattern moves that keep the
// maximum and leave the state of their parameters; and a collapse watch that
// stops the run at the iteration it fires.
#include "SquaremEM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "MemorySource.h"
#include "MixtureComposer.h"
#include "SmallEMInit.h"
#include "clustering/Clustering.h"
#include "statistics/RandomGenerator.h"

namespace {

using korv::test::MemorySource;
typedef std::vector<std::vector<double> > Columns;

const int kNbSample = 1500;
const int kNbCluster = 3;

// Three overlapping groups in one data set of the model `model`.
void addGroups(MemorySource& source, const std::string& model) {
  ORB::RandomGenerator gen(11u);
  Columns x(3);
  for (int r = 0; r < kNbSample; ++r) {
    const int group = r % kNbCluster;
    for (int j = 0; j < 3; ++j) {
      const double centre = 1.2 * ((group + j) % kNbCluster);
      double value = gen.normal(centre, 1.0);
      if (model == "Gamma_ajk_bjk") value = std::exp(0.4 * value);
      if (model == "Poisson_ljk") value = std::floor(std::exp(0.5 * value) * 3.0);
      if (model == "Categorical_pjk") {
        // The group's level half of the time, any of 4 levels otherwise.
        value = gen.uniformOpen() < 0.5 ? 1.0 + (group + j) % kNbCluster
                                        : 1.0 + std::floor(4.0 * gen.uniformOpen());
      }
      x[static_cast<std::size_t>(j)].push_back(value);
    }
  }
  source.add("x", model, x);
}

struct Fit {
  double lnLikelihood;
  long nbEStep;
  std::string error;
  /** The log-likelihood after one more E-step from the final parameters:
   *  equal when the run's state matches them. */
  double reEvaluated;
};

// The algorithm from the partition of rows r % 3 shifted by r % 7 == 0 (a
// poor but valid start), on a fresh composer of the model's data.
Fit fitWith(const std::string& model, ORB::IMixtureAlgo& algo) {
  MemorySource source;
  addGroups(source, model);
  korv::MixtureComposer composer(kNbCluster);
  composer.setDataHandler(&source);
  composer.createKorvaneIngredients(false);
  composer.setIngredientData();
  composer.initializeModel();
  std::vector<int> labels(kNbSample);
  for (int r = 0; r < kNbSample; ++r) labels[r] = 1 + (r % 7 == 0 ? (r + 1) % 3 : (r / 2) % 3);
  try {
    korv::estimateFromPartition(composer, labels);
  } catch (const ORB::Clust::exceptions& error) {
    return Fit{0.0, 0, "start: " + ORB::Clust::exceptionToString(error), 0.0};
  }
  const long before = composer.nbEStep();
  algo.setModel(&composer);
  const bool ok = algo.run();
  Fit fit{composer.lnLikelihood(), composer.nbEStep() - before, ok ? "" : algo.errorMessage(), 0.0};
  composer.eStep();
  fit.reEvaluated = composer.lnLikelihood();
  return fit;
}

class Squarem : public ::testing::TestWithParam<const char*> {};

// Faults caught: an extrapolation on the wrong scale or with the wrong
// signs (a lower maximum, or no gain in E-steps), a jump kept although it
// loses (a final value below plain EM's), a stop that comes too early.
TEST_P(Squarem, ReachesPlainEMMaximumInFewerESteps) {
  const std::string model = GetParam();
  std::unique_ptr<ORB::IMixtureAlgo> longEM(ORB::Clust::createAlgo(ORB::Clust::emAlgo, 20000, 0.0));
  const Fit reference = fitWith(model, *longEM);
  std::unique_ptr<ORB::IMixtureAlgo> todayEM(ORB::Clust::createAlgo(ORB::Clust::emAlgo, 1000, 0.0));
  todayEM->setEpsilon(1e-8 * std::fabs(reference.lnLikelihood));
  static_cast<ORB::EMAlgo&>(*todayEM).setAitkenStop(true);
  const Fit today = fitWith(model, *todayEM);
  korv::SquaremEM squarem;
  squarem.setNbIterMax(1000);
  squarem.setEpsilon(1e-4);
  const Fit fast = fitWith(model, squarem);
  ASSERT_EQ(fast.error, "");
  EXPECT_NEAR(fast.lnLikelihood, reference.lnLikelihood, 1e-3) << model;
  EXPECT_LT(fast.nbEStep, today.nbEStep) << model;
  EXPECT_LE(fast.nbEStep, 1000);
}

// A pattern move after every cycle, so that moves are kept on every model
// kind (their level probabilities renormalised, their covariances checked).
// Faults caught: a move kept although it loses, a kept point whose E-step
// is not the composer's final state (the run's log-likelihood then differs
// from one more E-step's), level tables left unnormalised.
TEST_P(Squarem, PatternMovesKeepTheMaximumAndAMatchingState) {
  const std::string model = GetParam();
  std::unique_ptr<ORB::IMixtureAlgo> longEM(ORB::Clust::createAlgo(ORB::Clust::emAlgo, 20000, 0.0));
  const Fit reference = fitWith(model, *longEM);
  korv::SquaremEM squarem;
  squarem.setNbIterMax(1000);
  squarem.setEpsilon(1e-4);
  squarem.setPatternCycles(1);
  const Fit fit = fitWith(model, squarem);
  ASSERT_EQ(fit.error, "");
  EXPECT_GT(squarem.nbPatternKept(), 0) << model;  // the kept path is the one tested
  EXPECT_NEAR(fit.lnLikelihood, reference.lnLikelihood, 1e-3) << model;
  EXPECT_NEAR(fit.reEvaluated, fit.lnLikelihood, 1e-9 * std::fabs(fit.lnLikelihood)) << model;
}

INSTANTIATE_TEST_SUITE_P(EveryModelKind, Squarem,
                         ::testing::Values("Gaussian_sjk", "Gaussian_s", "Gamma_ajk_bjk",
                                           "Poisson_ljk", "Categorical_pjk", "Gaussian_Ck",
                                           "Gaussian_C"));

// The watch runs after every E-step of an EM iteration; the run fails with
// its text at once.
TEST(SquaremWatch, StopsAtTheIterationACollapseIsSeen) {
  int calls = 0;
  korv::SquaremEM squarem;
  squarem.setNbIterMax(1000);
  squarem.setEpsilon(0.0);
  squarem.setCollapseWatch([&calls](ORB::IMixtureComposerBase&) {
    return ++calls == 3 ? std::string("cluster 2 holds 1 row") : std::string();
  });
  const Fit fit = fitWith("Gaussian_sjk", squarem);
  EXPECT_EQ(fit.error, "it is degenerate: cluster 2 holds 1 row");
  EXPECT_EQ(calls, 3);
  EXPECT_LE(fit.nbEStep, 4);
}

}  // namespace
