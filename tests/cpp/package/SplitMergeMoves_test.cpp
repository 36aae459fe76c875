// Split-and-merge moves on every model kind, with and without the prior:
// the moves never lower the objective EM climbs and leave a state that
// matches their parameters; from a start where EM stops at a worse maximum
// (two clusters sharing one group, one cluster over two groups) they reach
// the maximum of one cluster per group; a composer they cannot improve is
// left to the bit; with fewer than three clusters nothing is tried.
#include "SplitMergeMoves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "MemorySource.h"
#include "MixtureComposer.h"
#include "SmallEMInit.h"
#include "SquaremEM.h"
#include "clustering/Clustering.h"
#include "statistics/RandomGenerator.h"

namespace {

using korv::test::MemorySource;
typedef std::vector<std::vector<double> > Columns;

const int kPerGroup = 100;
const int kNbGroup = 4;
const int kNbSample = kPerGroup * kNbGroup;

int groupOf(int r) { return r / kPerGroup; }

// Four well separated groups of kPerGroup rows, two columns of `model`.
void addGroups(MemorySource& source, const std::string& model) {
  ORB::RandomGenerator gen(7u);
  const double rates[kNbGroup] = {2.0, 15.0, 40.0, 80.0};
  Columns x(2);
  for (int r = 0; r < kNbSample; ++r) {
    const int g = groupOf(r);
    for (int j = 0; j < 2; ++j) {
      double value = gen.normal(6.0 * g, 1.0);
      if (model.compare(0, 5, "Gamma") == 0)
        value = (1.0 + 3.0 * g) * std::exp(0.08 * gen.normal(0.0, 1.0));
      if (model == "Poisson_ljk") {
        value = std::floor(std::fmax(0.0, gen.normal(rates[g], std::sqrt(rates[g]))));
      }
      if (model == "Categorical_pjk") {
        value = gen.uniformOpen() < 0.85 ? 1.0 + g : 1.0 + std::floor(kNbGroup * gen.uniformOpen());
      }
      x[static_cast<std::size_t>(j)].push_back(value);
    }
  }
  source.add("x", model, x);
}

struct Fixture {
  MemorySource source;
  korv::MixtureComposer composer{kNbGroup};
  korv::SquaremEM em;

  Fixture(const std::string& model, bool prior) {
    addGroups(source, model);
    composer.setDataHandler(&source);
    if (prior) {
      ORB::MixturePrior strengths;
      strengths.active = true;
      strengths.proportions = 1.0;
      composer.setPrior(strengths);
      composer.setProportionsPseudoRows(strengths.proportions);
    }
    composer.createKorvaneIngredients(false);
    composer.setIngredientData();
    composer.initializeModel();
    em.setNbIterMax(2000);
    em.setEpsilon(1e-6);
  }
  // Group 0 shared by clusters 1 and 2 (alternate rows), group 1 in
  // cluster 3, groups 2 and 3 together in cluster 4; EM from there.
  void climbFromPoorStart() {
    std::vector<int> labels(kNbSample);
    for (int r = 0; r < kNbSample; ++r) {
      const int g = groupOf(r);
      labels[r] = g == 0 ? 1 + r % 2 : g == 1 ? 3 : 4;
    }
    korv::estimateFromPartition(composer, labels);
    em.setModel(&composer);
    ASSERT_TRUE(em.run()) << em.errorMessage();
  }
  // Whether every group is one cluster of the MAP partition.
  bool oneClusterPerGroup() {
    composer.mapStep();
    const ORB::Array2DVector<int>& zi = *composer.p_zi();
    std::vector<int> seen(kNbGroup + 1, 0);
    for (int g = 0; g < kNbGroup; ++g) {
      const int label = zi.elt(zi.firstIdxRows() + g * kPerGroup);
      for (int r = g * kPerGroup; r < (g + 1) * kPerGroup; ++r) {
        if (zi.elt(zi.firstIdxRows() + r) != label) return false;
      }
      if (seen[label]++) return false;
    }
    return true;
  }
};

struct Case {
  const char* model;
  bool prior;
  /** Whether EM from the poor start stops at a worse maximum (the counts,
   *  the levels and the shared-scale Gamma law leave it for the groups). */
  bool worseStart;
};

class Moves : public ::testing::TestWithParam<Case> {};

// Faults caught: a move kept although it loses, a composer left in a state
// other than its parameters' (the adopted estimate not set back exactly),
// posterior columns merged or split in the wrong slots (the groups are then
// not recovered), a split that gives a model kind no usable start.
TEST_P(Moves, NeverLowerAndReachTheBetterMaximum) {
  const Case c = GetParam();
  Fixture fit(c.model, c.prior);
  fit.climbFromPoorStart();
  if (c.worseStart) {
    ASSERT_FALSE(fit.oneClusterPerGroup()) << c.model;
  }
  const double before = korv::estimateScore(fit.composer);
  ASSERT_TRUE(std::isfinite(before)) << c.model;

  korv::SplitMergeMoves moves;
  const int kept = moves.run(fit.composer);
  const double after = korv::estimateScore(fit.composer);
  EXPECT_GE(after, before) << c.model;
  EXPECT_GT(moves.nbCandidate(), 0) << c.model;
  EXPECT_LE(moves.nbCandidate(),
            korv::SplitMergeMoves::kMaxCandidates * korv::SplitMergeMoves::kMaxRounds);
  EXPECT_GT(moves.nbEStep(), 0) << c.model;
  // One more E-step from the final parameters changes nothing.
  const double lnLikelihood = fit.composer.lnLikelihood();
  fit.composer.eStep();
  EXPECT_NEAR(fit.composer.lnLikelihood(), lnLikelihood, 1e-9 * std::fabs(lnLikelihood)) << c.model;
  if (!c.worseStart) {
    EXPECT_EQ(kept, 0) << c.model;
    EXPECT_EQ(after, before) << c.model;
    return;
  }
  // The moves reach one cluster per group, far above the start's maximum.
  EXPECT_GE(kept, 1) << c.model;
  EXPECT_GT(after, before + 10.0) << c.model;
  EXPECT_TRUE(fit.oneClusterPerGroup()) << c.model;
}

INSTANTIATE_TEST_SUITE_P(
    EveryModelKind, Moves,
    ::testing::Values(Case{"Gaussian_sjk", false, true}, Case{"Gaussian_sjk", true, true},
                      Case{"Gaussian_s", true, true}, Case{"Gaussian_Ck", false, true},
                      Case{"Gaussian_Ck", true, true}, Case{"Gaussian_C", true, true},
                      Case{"Gamma_ajk_bjk", false, true}, Case{"Gamma_ajk_bjk", true, true},
                      Case{"Gamma_ajk_bj", true, true}, Case{"Gamma_ajk_bj", false, false},
                      Case{"Poisson_ljk", false, false}, Case{"Poisson_ljk", true, false},
                      Case{"Categorical_pjk", false, false}, Case{"Categorical_pjk", true, false}));

// At the best maximum there is nothing to gain: the composer keeps its
// estimate and its posterior probabilities to the bit. Faults caught: a
// rejected candidate that leaks into the composer (the moves work on a
// copy).
TEST(MovesAtTheBest, LeaveTheComposerUnchanged) {
  Fixture fit("Gaussian_sjk", true);
  std::vector<int> labels(kNbSample);
  for (int r = 0; r < kNbSample; ++r) labels[r] = 1 + groupOf(r);
  korv::estimateFromPartition(fit.composer, labels);
  fit.em.setModel(&fit.composer);
  ASSERT_TRUE(fit.em.run());
  const std::vector<double> tik(&fit.composer.p_tik()->elt(fit.composer.p_tik()->firstIdxRows(),
                                                           fit.composer.p_tik()->firstIdxCols()),
                                &fit.composer.p_tik()->elt(fit.composer.p_tik()->firstIdxRows(),
                                                           fit.composer.p_tik()->firstIdxCols()) +
                                    kNbSample * kNbGroup);
  const double before = fit.composer.lnPenalizedLikelihood();
  korv::SplitMergeMoves moves;
  EXPECT_EQ(moves.run(fit.composer), 0);
  EXPECT_GT(moves.nbCandidate(), 0);
  EXPECT_EQ(fit.composer.lnPenalizedLikelihood(), before);
  const double* const now = &fit.composer.p_tik()->elt(fit.composer.p_tik()->firstIdxRows(),
                                                       fit.composer.p_tik()->firstIdxCols());
  for (int c = 0; c < kNbSample * kNbGroup; ++c) ASSERT_EQ(now[c], tik[c]) << c;
}

// A move needs three clusters: with two, nothing is tried.
TEST(MovesOnTwoClusters, TryNothing) {
  MemorySource source;
  addGroups(source, "Gaussian_sjk");
  korv::MixtureComposer composer(2);
  composer.setDataHandler(&source);
  composer.createKorvaneIngredients(false);
  composer.setIngredientData();
  composer.initializeModel();
  std::vector<int> labels(kNbSample);
  for (int r = 0; r < kNbSample; ++r) labels[r] = groupOf(r) < 2 ? 1 : 2;
  korv::estimateFromPartition(composer, labels);
  korv::SplitMergeMoves moves;
  EXPECT_EQ(moves.run(composer), 0);
  EXPECT_EQ(moves.nbCandidate(), 0);
}

}  // namespace
