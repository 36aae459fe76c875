/* CEMAlgo: the classification EM algorithm of Celeux and Govaert (1992) on a
 * composer.
 *
 * One iteration is cStep(), pStep(), imputationStep(), mStep(), eStep(): the
 * posterior probabilities are hardened into the partition before each
 * estimation. The run stops after nbIterMax iterations, or as soon as the
 * log-likelihood changed by less than epsilon in either direction; a NaN
 * difference does not stop it, so with epsilon 0 it never stops early.
 */
#ifndef ORB_CLUSTERING_CEMALGO_H
#define ORB_CLUSTERING_CEMALGO_H

#include "IMixtureAlgo.h"

namespace ORB {

class CEMAlgo : public IMixtureAlgo {
 public:
  CEMAlgo() : IMixtureAlgo() {}
  CEMAlgo(const CEMAlgo& other) = default;
  virtual ~CEMAlgo() {}

  virtual CEMAlgo* clone() const override { return new CEMAlgo(*this); }
  virtual bool run() override;
};

}  // namespace ORB

#endif  // ORB_CLUSTERING_CEMALGO_H
