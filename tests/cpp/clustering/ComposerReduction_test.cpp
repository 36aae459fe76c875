// The composer's steps when its rows are part of the rows of several
// processes: another process stands behind a reduction that adds its totals.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "ComposerFixture.h"
#include "sdk/Reduction.h"
#include "statistics/Categorical.h"
#include "statistics/GeneratorRegistry.h"

namespace ORB {
namespace test {
namespace {

/** The other process: for a call of n values, adds its totals of that
 *  length (its cluster counts for n = K, its column sums of tik and its row
 *  count for n = K + 1, its log-likelihood for n = 1). */
struct OtherProcess : IReduction {
  void sum(double* values, int n) override {
    const std::vector<double>& mine = totals.at(n);
    for (int i = 0; i < n; ++i) values[i] += mine[i];
  }
  std::map<int, std::vector<double> > totals;
};

TEST(ComposerReduction, AClusterEmptyHereButNotElsewhereIsNotEmpty) {
  TableMixture<> mixture(3, zeros(4, 3));
  mixture.setLabels({1, 2, 2, 1});
  OtherProcess other;
  other.totals[3] = {0.0, 0.0, 2.0};
  Reduction::Scope scope(&other);
  EXPECT_NO_THROW(mixture.composer.cStep());
  other.totals[3] = {5.0, 1.0, 0.0};
  EXPECT_THROW(mixture.composer.cStep(), Clust::exceptions);
  // The S-step's C-step counts the same way.
  mixture.setPk({0.5, 0.5, 0.0});
  for (int i = 1; i <= 4; ++i) mixture.setTikRow(i, {0.5, 0.5, 0.0});
  other.totals[3] = {1.0, 1.0, 3.0};
  EXPECT_NO_THROW(mixture.composer.sStep());
}

TEST(ComposerReduction, ProportionsAndLogLikelihoodAreThoseOfAllRows) {
  TableMixture<> mixture(2, {{-1.0, -2.0}, {-3.0, -0.5}, {-2.0, -2.5}});
  mixture.setLabels({1, 1, 2});
  mixture.composer.cStep();
  OtherProcess other;
  other.totals[3] = {1.0, 3.0, 4.0};  // 4 rows: column sums 1 and 3
  other.totals[1] = {-10.0};
  Reduction::Scope scope(&other);
  mixture.composer.pStep();
  EXPECT_DOUBLE_EQ(mixture.pk(1), 3.0 / 7.0);
  EXPECT_DOUBLE_EQ(mixture.pk(2), 4.0 / 7.0);
  double local = 0.0;
  const double table[3][2] = {{-1.0, -2.0}, {-3.0, -0.5}, {-2.0, -2.5}};
  for (const auto& row : table) {
    local += std::log(3.0 / 7.0 * std::exp(row[0]) + 4.0 / 7.0 * std::exp(row[1]));
  }
  mixture.composer.eStep();
  EXPECT_NEAR(mixture.composer.lnLikelihood(), local - 10.0, 1e-12);
}

// A random start over rows spread in two processes (setRowSpread): each
// draws what one composer of every row draws for its rows, and leaves the
// generators where that composer leaves them.
TEST(ComposerReduction, RandomStartsOfSpreadRowsAreThoseOfAllRows) {
  const int n = 40, cut = 15;
  TableIngredient::Table table;
  for (int i = 1; i <= n; ++i) table.push_back({i % 3 ? -1.0 : -2.0, i % 3 ? -3.0 : -0.5});
  const TableIngredient::Table first(table.begin(), table.begin() + cut);
  const TableIngredient::Table second(table.begin() + cut, table.end());
  SeededRun seeded(true);
  // The draws that follow the start, from the generators the starts use.
  auto nextDraws = [] {
    Array2DPoint<double> half(Range(1, 2), 0.5);
    Law::Categorical law(half);
    std::vector<double> draws;
    for (int d = 0; d < 8; ++d) draws.push_back(law.rand());
    draws.push_back(static_cast<double>(IMixtureComposerBase::generator().nextWord()));
    return draws;
  };
  for (void (IMixtureComposerBase::*start)() :
       {&IMixtureComposerBase::randomClassInit, &IMixtureComposerBase::randomFuzzyInit}) {
    reseedAllGenerators(7u);
    TableMixture<> whole(2, table);
    (whole.composer.*start)();
    const TableIngredient::Table expected = whole.p_ingredient->tikAtInitializeStep_;
    const std::vector<double> after = nextDraws();
    int offset = 0;
    for (const TableIngredient::Table* part : {&first, &second}) {
      reseedAllGenerators(7u);
      TableMixture<> mixture(2, *part);
      mixture.composer.setRowSpread(offset, n);
      (mixture.composer.*start)();
      // The first estimation is that of all rows, initializeStep() (its
      // estimators add their sums over the processes).
      ASSERT_EQ(mixture.p_ingredient->nbInitializeStep_, 1);
      const TableIngredient::Table& drawn = mixture.p_ingredient->tikAtInitializeStep_;
      ASSERT_EQ(drawn.size(), part->size());
      for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i], expected[offset + i]) << "row " << offset + i + 1;
      }
      if (start == &IMixtureComposerBase::randomClassInit) {
        EXPECT_EQ(nextDraws(), after);
      }
      offset += static_cast<int>(part->size());
    }
  }
}

}  // namespace
}  // namespace test
}  // namespace ORB
