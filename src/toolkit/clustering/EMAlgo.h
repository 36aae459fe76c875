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
 * within epsilon of L(t). EM converges linearly, slowly where clusters
 * overlap; the plain test then stops while much is still to gain, or runs
 * hundreds of iterations to gain nothing that matters.
 */
#ifndef ORB_CLUSTERING_EMALGO_H
#define ORB_CLUSTERING_EMALGO_H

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

 private:
  bool aitkenStop_ = false;
};

}  // namespace ORB

#endif  // ORB_CLUSTERING_EMALGO_H
