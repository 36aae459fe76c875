/* Column-wise descriptive statistics of the namespace Stat, in two flavours:
 * plain (every value and weight used as it is) and safe (suffix Safe: missing
 * values, NaN, are skipped). The mixture models estimate their parameters
 * with them, the weights being one column of the posterior probabilities.
 *
 * Conventions shared by all functions:
 *  - a 2D input gives a new point with row range 1..1 and V's column range;
 *    columns are processed in increasing index order, rows likewise;
 *  - an empty column gives NaN;
 *  - a zero total weight gives 0 (never a division by zero) in the weighted
 *    means and fixed-mean variances; the own-mean variance gives NaN then;
 *  - the weighted safe forms use |w(i)| and skip the rows where the value or
 *    the weight is NaN (infinite values are kept), and require the column's
 *    row range to equal w's (ORB::runtime_error "V.range()!=w.range()");
 *  - the variances about a fixed mean m subtract the correction S_1^2 / S_w,
 *    S_1 = sum a (x - m), so that they do not depend on the offset of m.
 */
#ifndef ORB_STATISTICS_DESCRIPTIVESTATISTICS_H
#define ORB_STATISTICS_DESCRIPTIVESTATISTICS_H

#include "arrays/Arrays.h"

namespace ORB {
namespace Stat {

/** Weighted means, NaN values and NaN weights skipped, absolute weights. */
Array2DPoint<double> meanSafe(const Array2D<double>& V, const Array2DVector<double>& w);
/** Weighted variances about mu, same skipping; unbiased uses the reliability
 *  weights' denominator S_w - S_ww / S_w. */
Array2DPoint<double> varianceWithFixedMeanSafe(const Array2D<double>& V,
                                               const Array2DVector<double>& w,
                                               const Array2DPoint<double>& mu, bool unbiased);
/** Plain weighted means (weights with their sign, nothing skipped, no range check). */
Array2DPoint<double> mean(const Array2D<double>& V, const Array2DVector<double>& w);
/** Plain biased weighted variances about mu (no range check). */
Array2DPoint<double> varianceWithFixedMean(const Array2D<double>& V, const Array2DVector<double>& w,
                                           const Array2DPoint<double>& mu);
/** Plain weighted variance of x about its own weighted mean, over w's rows;
 *  NaN when the total weight is not positive. */
double variance(const Array2DVector<double>& x, const Array2DVector<double>& w);
/** Mean of the finite values of x; NaN when there is none. */
double meanSafe(const Array2DVector<double>& x);
/** Biased variance of the finite values of x; NaN when there is none. */
double varianceSafe(const Array2DVector<double>& x);
/** Column sums (0 for an empty column). */
Array2DPoint<double> sum(const Array2D<double>& V);
/** Column means over all rows (NaN for an empty column). */
Array2DPoint<double> mean(const Array2D<double>& V);

}  // namespace Stat
}  // namespace ORB

#endif  // ORB_STATISTICS_DESCRIPTIVESTATISTICS_H
