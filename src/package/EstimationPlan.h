/* The constants of the estimation plan, in one place: the routine of one
 * process (korvaneCluster.cpp), the distributed routine (DistributedFit.cpp)
 * and the strategy (SemStrategy.cpp) read them from here, and R reads the
 * subsample size of the start through RKorvane_subsampleSize. Plain C++
 * (the strategy is tested without R).
 */
#ifndef KORV_ESTIMATIONPLAN_H
#define KORV_ESTIMATIONPLAN_H

namespace korv {
namespace plan {

/** The SEM runs' lengths under the automatic setting, left to the number of
 *  rows (chainLength): in full up to 1000 rows, never below the minimum. */
const int kFullBurnIn = 20;
const int kMinBurnIn = 2;
const int kFullLongRun = 50;
const int kMinLongRun = 5;

/** Draws of one S-step before the step fails: a cluster too small for a draw
 *  to keep it this often is too small for the data. */
const int kNbRedraw = 50;

/** EM stops when it gains, or is estimated to have left to gain, less than
 *  this share of the log-likelihood's size. */
const double kRelativeTolerance = 1e-8;

/** The accelerated EM that ends a try stops when a cycle gains less than
 *  the absolute tolerance, or the relative one times the log-likelihood's
 *  size where that is larger (the rounding of a sum over many rows): a cycle
 *  of SQUAREM leaves far less than its gain to climb, so the estimate is
 *  within about that of the maximum. */
const double kSquaremAbsoluteTolerance = 1e-4;
const double kSquaremRelativeTolerance = 1e-12;

}  // namespace plan
}  // namespace korv

#endif  // KORV_ESTIMATIONPLAN_H
