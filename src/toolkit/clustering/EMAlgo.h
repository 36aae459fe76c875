/* EMAlgo: the expectation-maximisation algorithm of Dempster, Laird and
 * Rubin (1977) on a composer.
 *
 * One iteration is pStep(), imputationStep(), mStep(), eStep(). The run
 * stops after nbIterMax iterations, or as soon as the log-likelihood
 * increased by less than epsilon; a decrease stops it too (the test is on the
 * signed difference), while a NaN difference (for example -inf - (-inf) on a
 * composer without parameters yet) does not.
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
};

}  // namespace ORB

#endif  // ORB_CLUSTERING_EMALGO_H
