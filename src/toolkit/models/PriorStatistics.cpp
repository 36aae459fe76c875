#include "PriorStatistics.h"

#include <cmath>

#include "sdk/Reduction.h"

namespace ORB {
namespace hidden {

std::vector<double> pooledColumns(const Array2D<double>& data, bool positive, bool withLog) {
  const int d = data.sizeCols();
  std::vector<double> stats(pooledIndex(d), 0.0);
  if (d <= 0) return stats;
  auto usable = [positive](double x) { return std::isfinite(x) && (!positive || x > 0.0); };
  // First pass: counts, sums and sums of logarithms, added across processes.
  std::vector<double> first(static_cast<std::size_t>(3) * d, 0.0);
  for (int j = data.firstIdxCols(), jj = 0; j <= data.lastIdxCols(); ++j, ++jj) {
    double n = 0.0, sx = 0.0, sl = 0.0;
    for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i) {
      const double x = data.elt(i, j);
      if (!usable(x)) continue;
      n += 1.0;
      sx += x;
      if (withLog) sl += std::log(x);
    }
    first[3 * jj] = n;
    first[3 * jj + 1] = sx;
    first[3 * jj + 2] = sl;
  }
  Reduction::sum(first.data(), static_cast<int>(first.size()));
  // Second pass: squared deviations about the pooled means.
  std::vector<double> second(static_cast<std::size_t>(d), 0.0);
  for (int j = data.firstIdxCols(), jj = 0; j <= data.lastIdxCols(); ++j, ++jj) {
    const double n = first[3 * jj];
    const double m = n > 0.0 ? first[3 * jj + 1] / n : 0.0;
    double s = 0.0;
    for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i) {
      const double x = data.elt(i, j);
      if (!usable(x)) continue;
      s += (x - m) * (x - m);
    }
    second[jj] = s;
  }
  Reduction::sum(second.data(), static_cast<int>(second.size()));
  for (int jj = 0; jj < d; ++jj) {
    const double n = first[3 * jj];
    const std::size_t o = pooledIndex(jj);
    stats[o] = n;
    stats[o + 1] = n > 0.0 ? first[3 * jj + 1] / n : 0.0;
    stats[o + 2] = n > 0.0 ? second[jj] / n : 0.0;
    stats[o + 3] = n > 0.0 ? first[3 * jj + 2] / n : 0.0;
  }
  return stats;
}

}  // namespace hidden
}  // namespace ORB
