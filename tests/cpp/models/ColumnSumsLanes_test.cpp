// The M-step's sums in one AVX2 register of four lanes give the bits of the
// baseline form, for every group size the clusters fall into, every tail
// length, and columns with and without unobserved cells and logarithms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "ModelTestHelpers.h"
#include "models/ColumnSums.h"

namespace ORB {
namespace test {
namespace {

struct Taken {
  std::vector<double> sw, sx, slx, s1, s2;
};

// Three columns: complete, with NaN cells (unobserved), and positive; soft
// weights drawn for K clusters.
Taken takeSums(int n, int K, bool wide) {
  std::mt19937 generator(1000 * n + K);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<std::vector<double>> rows(static_cast<std::size_t>(n));
  for (auto& row : rows) {
    const double unobserved = std::numeric_limits<double>::quiet_NaN();
    row = {normal(generator) * 3.0 + 1.0, uniform(generator) < 0.2 ? unobserved : normal(generator),
           std::exp(normal(generator))};
  }
  Fitted<Gaussian_sjk<Array2D<double>>> f(K, table(rows));
  for (int i = 1; i <= n; ++i) {
    double total = 0.0;
    for (int k = 1; k <= K; ++k) total += f.tik.elt(i, k) = uniform(generator) + 1e-3;
    for (int k = 1; k <= K; ++k) f.tik.elt(i, k) /= total;
  }
  std::vector<unsigned char> regular, incomplete;
  hidden::regularColumns(f.data, false, regular, &incomplete);
  EstimationAids aids;
  aids.p_regular = regular.data();
  aids.p_incomplete = incomplete.data();
  const bool before = hidden::useWideLanes(wide);
  hidden::ColumnSums sums(f.data, f.tik, aids, "test");
  Taken taken;
  sums.sums(false);
  taken.sw = sums.sw;
  taken.sx = sums.sx;
  std::vector<double> centre(sums.sx.size());
  for (std::size_t o = 0; o < centre.size(); ++o) centre[o] = sums.sx[o] / sums.sw[o] + 0.25;
  sums.centredSums(centre);
  taken.s1 = sums.s1;
  taken.s2 = sums.s2;
  sums.sums(true);  // logarithms of every column (NaN where the value is not positive)
  taken.slx = sums.slx;
  hidden::useWideLanes(before);
  return taken;
}

void expectSameBits(const std::vector<double>& a, const std::vector<double>& b, const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t o = 0; o < a.size(); ++o)
    EXPECT_TRUE(sameBits(a[o], b[o])) << what << " entry " << o << ": " << a[o] << " vs " << b[o];
}

TEST(ColumnSumsLanes, WideLanesGiveTheBaselineBits) {
  if (!hidden::wideLanesAvailable()) GTEST_SKIP() << "no AVX2 on this processor";
  // K across the group sizes of both forms (1..9 clusters: groups of 8, 4
  // and 2 with remainders); n across tails of 0..3 rows and several blocks.
  for (int n : {1, 3, 6, 2048, 2051, 5003})
    for (int K : {1, 2, 3, 4, 5, 7, 9}) {
      SCOPED_TRACE(testing::Message() << "n = " << n << ", K = " << K);
      const Taken baseline = takeSums(n, K, false), wide = takeSums(n, K, true);
      expectSameBits(wide.sw, baseline.sw, "sw");
      expectSameBits(wide.sx, baseline.sx, "sx");
      expectSameBits(wide.slx, baseline.slx, "slx");
      expectSameBits(wide.s1, baseline.s1, "s1");
      expectSameBits(wide.s2, baseline.s2, "s2");
    }
}

}  // namespace
}  // namespace test
}  // namespace ORB
