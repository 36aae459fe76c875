// The steps over the samples on 1, 2 and 8 threads give the same bits: whole
// runs (a start, SEM iterations with their draws of the missing cells, EM
// iterations) of the four models with missing values, for every start. And
// the failure of a block reaches the caller from a threaded step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "clustering/EstimationFactories.h"
#include "clustering/MixtureComposer.h"
#include "sdk/IDataHandler.h"
#include "sdk/RowBlocks.h"
#include "statistics/GeneratorRegistry.h"
#include "statistics/RandomGenerator.h"

namespace ORB {
namespace test {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Serves data sets held in memory by id, so a run needs no files. The sample count is that of the
// last set added, so every set must have the same number of rows.
class ColumnsHandler : public IDataHandler {
 public:
  void add(const std::string& id, const std::string& model, const Array2D<double>& data) {
    addModelName(id, model);
    // emplace keeps the first set when an id is added twice, so ids must be distinct.
    sets_.emplace(id, data);
    nbSample_ = data.sizeRows();
  }
  int nbSample() const override { return nbSample_; }
  // Sums the columns over the sets: for MixedData 2 + 1 + 2 + 1 = 6.
  int nbVariable() const override {
    int d = 0;
    for (const auto& set : sets_) d += set.second.sizeCols();
    return d;
  }
  // Only real values are held: the integer and string overloads leave their arguments untouched.
  void getData(const std::string&, Array2D<int>&, int&) const override {}
  void getData(const std::string&, Array2D<std::string>&, int&) const override {}
  // An unknown id throws std::out_of_range from at(). The output takes the index ranges of the
  // stored set, and NaN cells are passed on as they are.
  void getData(const std::string& id, Array2D<double>& data, int& nbVariable) const override {
    const Array2D<double>& set = sets_.at(id);
    nbVariable = set.sizeCols();
    data.resize(set.rows(), set.cols());
    for (int j = set.firstIdxCols(); j <= set.lastIdxCols(); ++j)
      for (int i = set.firstIdxRows(); i <= set.lastIdxRows(); ++i) data.elt(i, j) = set.elt(i, j);
  }

 private:
  std::map<std::string, Array2D<double> > sets_;
  int nbSample_ = 0;
};

// 5000 rows (two full blocks and a partial one), three clusters, one data
// set of each model; every 97th row misses a cell of the Gaussian data set
// and every 131st one of the Gamma data set.
struct MixedData {
  MixedData() {
    const int n = 5000;
    RandomGenerator gen(11u);
    Array2D<double> g(Range(1, n), Range(1, 2)), s(Range(1, n), Range(1, 1));
    Array2D<double> a(Range(1, n), Range(1, 2)), b(Range(1, n), Range(1, 1));
    for (int i = 1; i <= n; ++i) {
      // The group cycles 1, 2, 0 over the rows; in the first Gaussian column the groups have means
      // 3, 6 and 0.
      const int k = i % 3;
      g.elt(i, 1) = gen.normal(3.0 * k, 1.0);
      g.elt(i, 2) = gen.normal(-k, 0.5 + k);
      s.elt(i, 1) = gen.normal(2.0 * k, 1.0);
      // The exponential keeps every value positive, as a Gamma density requires.
      for (int j = 1; j <= 2; ++j) a.elt(i, j) = std::exp(gen.normal(0.4 * k, 0.3));
      b.elt(i, 1) = std::exp(gen.normal(-0.3 * k, 0.3));
      // The parity of the row picks the column, so both get gaps: row 97 loses column 2, row 194
      // column 1.
      if (i % 97 == 0) g.elt(i, 1 + i % 2) = kNaN;
      if (i % 131 == 0) a.elt(i, 2) = kNaN;
    }
    handler.add("g", "Gaussian_sjk", g);
    handler.add("s", "Gaussian_s", s);
    handler.add("a", "Gamma_ajk_bjk", a);
    handler.add("b", "Gamma_ajk_bj", b);
  }
  ColumnsHandler handler;
};

// What two runs are compared on. The values hold the log-likelihood first, then 3 proportions,
// then tik cluster by cluster: 1 + 3 + 3 * 5000 = 15004 numbers for MixedData.
struct RunResult {
  std::vector<double> values;  // log-likelihood, pk, tik
  std::vector<int> zi;
  bool ok = false;
};

RunResult runOn(const IDataHandler& handler, Clust::initType init, int nbThread) {
  Parallel::ThreadScope threads(nbThread);
  reseedAllGenerators(2026u);
  SeededRun seeded(true);
  MixtureComposer composer(3);
  composer.setDataHandler(&handler);
  composer.createIngredients();
  composer.setIngredientData();
  composer.initializeModel();
  std::unique_ptr<IMixtureInit> start(Clust::createInit(init, 3, Clust::semAlgo, 3, 0.0));
  std::unique_ptr<IMixtureAlgo> sem(Clust::createAlgo(Clust::semAlgo, 15, 0.0));
  std::unique_ptr<IMixtureAlgo> em(Clust::createAlgo(Clust::emAlgo, 5, 0.0));
  RunResult result;
  start->setModel(&composer);
  sem->setModel(&composer);
  em->setModel(&composer);
  result.ok = start->run() && sem->run() && em->run();
  result.values.push_back(composer.lnLikelihood());
  for (int k = 1; k <= 3; ++k) result.values.push_back(composer.p_pk()->elt(k));
  const Array2D<double>& tik = *composer.p_tik();
  for (int k = 1; k <= 3; ++k)
    for (int i = tik.firstIdxRows(); i <= tik.lastIdxRows(); ++i)
      result.values.push_back(tik.elt(i, k));
  for (int i = 1; i <= composer.p_zi()->sizeRows(); ++i)
    result.zi.push_back(composer.p_zi()->elt(i));
  return result;
}

// Compares bytes, not numbers: equal NaN patterns match, while 0.0 and -0.0 differ. The size test
// comes first so that memcmp stays within both arrays.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

class ThreadedRuns : public ::testing::TestWithParam<Clust::initType> {};

TEST_P(ThreadedRuns, SameBitsOnOneTwoAndEightThreads) {
  if (!Parallel::available()) GTEST_SKIP() << "built without OpenMP";
  MixedData data;
  const RunResult one = runOn(data.handler, GetParam(), 1);
  ASSERT_TRUE(one.ok);
  ASSERT_TRUE(std::isfinite(one.values[0]));
  for (int nbThread : {2, 8}) {
    const RunResult many = runOn(data.handler, GetParam(), nbThread);
    EXPECT_EQ(many.ok, one.ok);
    EXPECT_TRUE(sameBits(many.values, one.values))
        << nbThread << " threads: lnL " << many.values[0] << " vs " << one.values[0];
    EXPECT_EQ(many.zi, one.zi) << nbThread << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(Starts, ThreadedRuns,
                         ::testing::Values(Clust::randomInit, Clust::randomClassInit,
                                           Clust::randomFuzzyInit),
                         [](const ::testing::TestParamInfo<Clust::initType>& info) {
                           return std::string(info.param == Clust::randomInit ? "randomInit"
                                              : info.param == Clust::randomClassInit
                                                  ? "randomClassInit"
                                                  : "randomFuzzyInit");
                         });

TEST(ForBlocks, RethrowsTheFailureOfTheLowestBlockAfterEveryBlockRan) {
  Parallel::ThreadScope threads(4);
  // One int per block, which threads may write concurrently; the packed bits of a vector<bool>
  // would race.
  std::vector<int> ran(40, 0);
  try {
    Parallel::forBlocks(40, [&](int b) {
      ran[b] = 1;
      // Two blocks fail, so the expected 7 must not depend on which thread throws first.
      if (b == 7 || b == 23) throw b;
    });
    FAIL() << "no exception";
  } catch (int b) {
    EXPECT_EQ(b, 7);
  }
  // Blocks 8 to 39 must have run too, although block 7 threw.
  EXPECT_EQ(std::vector<int>(40, 1), ran);
}

}  // namespace
}  // namespace test
}  // namespace ORB
