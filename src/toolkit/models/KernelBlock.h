/* What every kernel of log-densities shares: the loop of a block of
 * log-densities, and the failure of a kernel whose parameters do not fit
 * the data.
 *
 * For each cluster k = 1..K, the cluster's column of the output (m rows,
 * columns ld apart) is set to 0, then each data column adds its terms:
 * add(o, j, jj, p) with o the cluster's output column, j the data column,
 * jj = j - cols.firstIdx() and p = (k - 1) d + jj, the index of the
 * kernel's constants of (k, j). Columns are added in increasing order, so
 * the sums have the bits of the loop written out.
 */
#ifndef ORB_MODELS_KERNELBLOCK_H
#define ORB_MODELS_KERNELBLOCK_H

#include <cstddef>

#include "arrays/Arrays.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"

namespace ORB {
namespace hidden {

template <class AddColumn>
inline void forClusterColumns(int K, Range const& cols, int m, double* out, int ld, AddColumn add) {
  const std::size_t d = static_cast<std::size_t>(cols.size() > 0 ? cols.size() : 0);
  for (int k = 1; k <= K; ++k) {
    double* const o = out + static_cast<std::size_t>(k - 1) * ld;
    for (int r = 0; r < m; ++r) o[r] = 0.0;
    for (int j = cols.firstIdx(), jj = 0; j <= cols.lastIdx(); ++j, ++jj) {
      add(o, j, static_cast<std::size_t>(jj), static_cast<std::size_t>(k - 1) * d + jj);
    }
  }
}

/** What a kernel asked for log-densities before its parameters were sized
 *  for the data throws. */
[[noreturn]] inline void throwUnsizedKernel() {
  throw runtime_error(errorMessage("IMixtureModel::lnComponentProbability",
                                   "parameters are not sized for the data; call initializeModel"));
}

}  // namespace hidden
}  // namespace ORB

#endif  // ORB_MODELS_KERNELBLOCK_H
