/* EMAlgo: the expectation-maximisation algorithm of Dempster, Laird and
 * Rubin (1977) on a composer.
 *
 * One iteration is pStep(), imputationStep(), mStep(), eStep(). The run
 * stops after nbIterMax iterations, or as soon as the log-likelihood
 * increased by less than epsilon; a decrease stops it too (the test is on the
 * signed difference), while a NaN difference (for example -inf - (-inf) on a
 * composer without parameters yet) does not.
 *
 * With the Aitken stop (setAitkenStop), the run also stops when Aitken's
 * extrapolation of the log-likelihood sequence (Böhning, Dietz, Schaub,
 * Schlattmann and Lindsay 1994) says that less than epsilon is left to gain:
 * with a = (L(t) - L(t-1)) / (L(t-1) - L(t-2)), the limit is estimated as
 * L(t-1) + (L(t) - L(t-1)) / (1 - a), and the run stops once that limit is
 * within epsilon of L(t). It is a second way to stop, not a replacement of
 * the plain test: where EM converges fast (a rate a below 1/2) the gains
 * left are smaller than the last gain, and the run ends an iteration or more
 * before the plain test would.
 *
 * With a floor (setStopBelow), the run also stops, as if converged, once it
 * can no longer reach the floor in the iterations it has left: when its
 * gains are shrinking (the last no larger than the one before), and the
 * current value plus five times the last gain for every iteration left is
 * below the floor. EM's gains shrink as it nears a maximum, so that the
 * straight line of the last gain already overestimates what is left; the
 * factor allows for a gain that grows again. A caller that only keeps runs ending
 * above the floor (the best few of many short runs) then spends nothing on
 * the runs it would drop.
 */
#ifndef ORB_CLUSTERING_EMALGO_H
#define ORB_CLUSTERING_EMALGO_H

#include <limits>

#include "IMixtureAlgo.h"

namespace ORB {

class EMAlgo : public IMixtureAlgo {
 public:
  EMAlgo() : IMixtureAlgo() {}
  EMAlgo(const EMAlgo& other) = default;
  virtual ~EMAlgo() {}

  virtual EMAlgo* clone() const override { return new EMAlgo(*this); }
  virtual bool run() override;

  /** Off by default. */
  void setAitkenStop(bool aitkenStop) { aitkenStop_ = aitkenStop; }
  bool aitkenStop() const { return aitkenStop_; }
  /** No floor by default (-infinity). */
  void setStopBelow(double floor) { floor_ = floor; }

 private:
  bool aitkenStop_ = false;
  double floor_ = -std::numeric_limits<double>::infinity();
};

}  // namespace ORB

#endif  // ORB_CLUSTERING_EMALGO_H
