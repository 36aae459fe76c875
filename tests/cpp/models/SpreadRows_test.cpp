// Rows spread over two processes, played by two threads that add their sums
// through one reduction: the random parameters drawn by each half (rows
// drawn among all rows, read from the half holding them; the columns'
// statistics over all rows) and its first estimation are those of one model
// holding every row, up to the rounding of the split sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "ModelTestHelpers.h"
#include "sdk/Reduction.h"

namespace ORB {
namespace test {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

/** The all-reduce of two threads: each call waits for the other's and both
 *  get the sum (a + b, the same bits whichever comes first). */
class TwoThreads {
 public:
  void sum(double* values, int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    const long round = round_;
    if (arrived_ == 0) {
      partial_.assign(values, values + n);
    } else {
      for (int i = 0; i < n; ++i) partial_[i] += values[i];
    }
    if (++arrived_ == 2) {
      arrived_ = 0;
      result_ = partial_;
      ++round_;
      done_.notify_all();
    } else {
      done_.wait(lock, [&] { return round_ != round; });
    }
    std::copy(result_.begin(), result_.end(), values);
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<double> partial_, result_;
  int arrived_ = 0;
  long round_ = 0;
};

struct Half : IReduction {
  explicit Half(TwoThreads& pair) : pair(pair) {}
  void sum(double* values, int n) override { pair.sum(values, n); }
  TwoThreads& pair;
};

std::vector<std::vector<double>> part(const std::vector<std::vector<double>>& rows, int from,
                                      int to) {
  return std::vector<std::vector<double>>(rows.begin() + from, rows.begin() + to);
}

/** `step` (a random start from streams of seed 3, or a first estimation) of
 *  a model of every row, then of the two halves [0, cut) and [cut, n) on two
 *  threads, spread; `values` reads a model's parameters. The halves' values
 *  must be the whole's, up to rounding. Returns the whole's. */
template <class Model>
std::vector<double> expectSpreadAsWhole(
    const std::vector<std::vector<double>>& rows, int cut, int K,
    const std::function<void(Fitted<Model>&, const LawStreams&)>& step,
    const std::function<std::vector<double>(const Model&)>& values) {
  const int n = static_cast<int>(rows.size());
  // Weights that are not a partition: each row's own, the same in each part.
  auto weigh = [K](Fitted<Model>& f, int offset) {
    for (int i = f.tik.firstIdxRows(); i <= f.tik.lastIdxRows(); ++i) {
      double total = 0.0;
      for (int k = 1; k <= K; ++k) total += f.tik.elt(i, k) = 1.0 + ((offset + i) * k) % 5;
      for (int k = 1; k <= K; ++k) f.tik.elt(i, k) /= total;
    }
  };
  RandomGenerator wholeStream(3u);
  Fitted<Model> whole(K, table(rows));
  weigh(whole, 0);
  step(whole, LawStreams::of(wholeStream));
  const std::vector<double> expected = values(whole.model);
  TwoThreads pair;
  std::vector<std::vector<double>> got(2);
  auto run = [&](int p) {
    Half half(pair);
    Reduction::Scope scope(&half);
    RandomGenerator stream(3u);
    const int from = p == 0 ? 0 : cut, to = p == 0 ? cut : n;
    Fitted<Model> f(K, table(part(rows, from, to)));
    weigh(f, from);
    LawStreams streams = LawStreams::of(stream);
    streams.rowOffset = from;
    streams.nbRowTotal = n;
    step(f, streams);
    got[p] = values(f.model);
  };
  std::thread other(run, 1);
  run(0);
  other.join();
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(got[p].size(), expected.size());
    for (std::size_t v = 0; v < expected.size() && v < got[p].size(); ++v) {
      EXPECT_NEAR(got[p][v], expected[v], 1e-13 * std::fabs(expected[v]))
          << "half " << p << ", value " << v;
    }
  }
  return expected;
}

// Two columns, the second unobserved in a third of the rows; positive
// values (a Gamma model takes them too).
std::vector<std::vector<double>> rowsWithGaps(int n) {
  std::vector<std::vector<double>> rows;
  for (int i = 0; i < n; ++i) {
    rows.push_back({1.0 + std::fmod(i * 0.37, 2.9) + (i % 4 == 0 ? 3.0 : 0.0),
                    i % 3 == 1 ? kNaN : 0.5 + std::fmod(i * 1.13, 4.1)});
  }
  return rows;
}

template <class Model>
void randomStart(Fitted<Model>& f, const LawStreams& streams) {
  f.model.randomInit(streams);
}
template <class Model>
void firstStep(Fitted<Model>& f, const LawStreams&) {
  f.model.initializeStep();
}

TEST(SpreadRows, GaussianRandomMeansAreRowsOfAllRowsOrTheirColumnsMeans) {
  using Model = Gaussian_sjk<Array2D<double>>;
  const std::vector<std::vector<double>> rows = rowsWithGaps(41);
  auto means = [](const Model& m) {
    std::vector<double> v;
    for (int k = 1; k <= 6; ++k)
      for (int j = 1; j <= 2; ++j) v.push_back(m.parameters(k).mean_.elt(j));
    return v;
  };
  const std::vector<double> drawn =
      expectSpreadAsWhole<Model>(rows, 17, 6, &randomStart<Model>, means);
  // (the draws hit rows of both halves and an unobserved cell: the column's
  // mean stands for it)
  double mean = 0.0;
  int observed = 0;
  for (const std::vector<double>& row : rows) {
    if (std::isnan(row[1])) continue;
    mean += row[1];
    ++observed;
  }
  mean /= observed;
  int atMean = 0;
  for (int k = 0; k < 6; ++k) atMean += std::fabs(drawn[2 * k + 1] - mean) < 1e-12;
  EXPECT_GT(atMean, 0);
  EXPECT_EQ(expectSpreadAsWhole<Model>(rows, 30, 6, &firstStep<Model>, means).size(), 12u);
}

TEST(SpreadRows, GammaStartsAndFirstStepsTakeTheMomentsOfAllRows) {
  using Bjk = Gamma_ajk_bjk<Array2D<double>>;
  using Bj = Gamma_ajk_bj<Array2D<double>>;
  const std::vector<std::vector<double>> rows = rowsWithGaps(37);
  auto bjk = [](const Bjk& m) {
    std::vector<double> v;
    for (int k = 1; k <= 3; ++k)
      for (int j = 1; j <= 2; ++j) {
        v.push_back(m.parameters(k).shape_.elt(j));
        v.push_back(m.parameters(k).scale_.elt(j));
      }
    return v;
  };
  auto bj = [](const Bj& m) {
    std::vector<double> v;
    for (int k = 1; k <= 3; ++k)
      for (int j = 1; j <= 2; ++j) v.push_back(m.parameters(k).shape_.elt(j));
    for (int j = 1; j <= 2; ++j) v.push_back(m.parameters(1).scale(j));
    return v;
  };
  expectSpreadAsWhole<Bjk>(rows, 11, 3, &randomStart<Bjk>, bjk);
  expectSpreadAsWhole<Bjk>(rows, 11, 3, &firstStep<Bjk>, bjk);
  expectSpreadAsWhole<Bj>(rows, 25, 3, &randomStart<Bj>, bj);
  expectSpreadAsWhole<Bj>(rows, 25, 3, &firstStep<Bj>, bj);
}

TEST(SpreadRows, PoissonAndCategoricalStartsTakeRowsAndFrequenciesOfAllRows) {
  using Poisson = Poisson_ljk<Array2D<double>>;
  using Levels = Categorical_pjk<Array2D<double>>;
  std::vector<std::vector<double>> counts, codes;
  for (int i = 0; i < 29; ++i) {
    counts.push_back({static_cast<double>((i * 7) % 11), i % 4 == 2 ? kNaN : (i * 3) % 5 + 0.0});
    codes.push_back({1.0 + (i * 5) % 3, i % 5 == 1 ? kNaN : 1.0 + (i % 4 == 0)});
  }
  expectSpreadAsWhole<Poisson>(counts, 9, 5, &randomStart<Poisson>, [](const Poisson& m) {
    std::vector<double> v;
    for (int k = 1; k <= 5; ++k)
      for (int j = 1; j <= 2; ++j) v.push_back(m.parameters(k).lambda_.elt(j));
    return v;
  });
  expectSpreadAsWhole<Levels>(codes, 20, 4, &randomStart<Levels>, [](const Levels& m) {
    std::vector<double> v;
    for (int k = 1; k <= 4; ++k) {
      const Array2D<double>& p = m.parameters(k).proba_;
      for (int j = p.firstIdxCols(); j <= p.lastIdxCols(); ++j)
        for (int l = p.firstIdxRows(); l <= p.lastIdxRows(); ++l) v.push_back(p.elt(l, j));
    }
    return v;
  });
}

}  // namespace
}  // namespace test
}  // namespace ORB
