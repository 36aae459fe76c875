// The SEM chain on a real Gaussian model: with keepBest the run ends on the
// state of largest log-likelihood it visited, to the bit; with redraws a
// draw that leaves a cluster too small is drawn again instead of ending the
// run.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ModelIngredient.h"
#include "statistics/GeneratorRegistry.h"
#include "statistics/RandomGenerator.h"

namespace ORB {
namespace test {
namespace {

typedef Gaussian_sjk<Array2D<double>> Gaussian;

// Two overlapping clusters: the chain wanders, so its last state is rarely
// its best.
Array2D<double> overlapping(int n) {
  Array2D<double> data(Range(1, n), Range(1, 2));
  RandomGenerator gen(17u);
  for (int i = 1; i <= n; ++i) {
    const double centre = (i % 2) ? 0.0 : 1.5;
    data.elt(i, 1) = gen.normal(centre, 1.0);
    data.elt(i, 2) = gen.normal(-centre, 1.0);
  }
  return data;
}

struct Chain {
  Chain(const Array2D<double>& data, int K) : handler(data.sizeRows(), 2), composer(K) {
    composer.setDataHandler(&handler);
    composer.registerIngredient(new ModelIngredient<Gaussian>("g", K, data));
    composer.setIngredientData();
    composer.initializeModel();
  }
  SizeHandler handler;
  MixtureComposer composer;
};

std::vector<double>* p_visited = nullptr;
MixtureComposer* p_watched = nullptr;
// Before every iteration: the log-likelihood the previous one ended with.
void record() { p_visited->push_back(p_watched->lnLikelihood()); }

TEST(SEMAlgoChain, KeepBestEndsOnTheBestStateVisited) {
  const Array2D<double> data = overlapping(400);
  const int nbIter = 40;
  std::vector<double> visited;
  double last = 0.0, kept = 0.0;
  for (bool keepBest : {false, true}) {
    Chain chain(data, 2);
    reseedAllGenerators(5u);
    chain.composer.randomClassInit();
    SEMAlgo sem;
    sem.setNbIterMax(nbIter);
    sem.setKeepBest(keepBest);
    sem.setModel(&chain.composer);
    visited.clear();
    p_visited = &visited;
    p_watched = &chain.composer;
    sem.setIterationCheck(&record);
    ASSERT_TRUE(sem.run());
    (keepBest ? kept : last) = chain.composer.lnLikelihood();
    if (!keepBest) visited.push_back(last);
  }
  // The same seed draws the same chain; visited[0] is the start's.
  const double best = *std::max_element(visited.begin() + 1, visited.end());
  ASSERT_LT(last, best) << "the chain's last state should not be its best here";
  EXPECT_EQ(kept, best);
}

TEST(SEMAlgoChain, RedrawsKeepEveryClusterAboveTheMinimum) {
  // Thirty rows of two overlapping clusters fitted with four: single draws
  // soon empty one.
  Array2D<double> data = overlapping(30);
  struct Case {
    int nbRedraw, minRows;
    bool succeeds;
  };
  for (const Case& c : {Case{1, 1, false}, Case{50, 2, true}, Case{50, 31, false}}) {
    Chain chain(data, 4);
    reseedAllGenerators(8u);
    chain.composer.randomClassInit();
    SEMAlgo sem;
    sem.setNbIterMax(300);
    sem.setRedraws(c.nbRedraw, c.minRows);
    sem.setModel(&chain.composer);
    EXPECT_EQ(sem.run(), c.succeeds)
        << c.nbRedraw << " redraws, " << c.minRows << " rows: " << sem.errorMessage();
    if (!c.succeeds) {
      EXPECT_EQ(sem.errorMessage(), "cStep fail");
    }
  }
}

}  // namespace
}  // namespace test
}  // namespace ORB
