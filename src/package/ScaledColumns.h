/* korv::scaledColumns: the columns of a composer's data sets, each with the
 * inverse of its standard deviation over the rows, for the distances of the
 * starts' seeds (SeedPartition) and of the split-and-merge moves
 * (SplitMergeMoves), which put every column on a common scale.
 */
#ifndef KORV_SCALEDCOLUMNS_H
#define KORV_SCALEDCOLUMNS_H

#include <vector>

#include "clustering/MixtureComposer.h"

namespace korv {

struct ScaledColumn {
  const double* values;  // values[r]: the r-th row (from the data's first row)
  double inverseSpread;
};

/** Every column of the composer's ingredients that are this package's
 *  bridges, in order; a constant column, which separates nothing, and one
 *  whose spread is not a positive finite number are left out. */
std::vector<ScaledColumn> scaledColumns(const ORB::MixtureComposer& composer);

}  // namespace korv

#endif  // KORV_SCALEDCOLUMNS_H
