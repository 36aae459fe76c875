/* SEMAlgo: the stochastic EM algorithm of Celeux and Diebolt (1985) on a
 * composer.
 *
 * One iteration is sStep() (a partition drawn from tik, then the C-step),
 * pStep(), samplingStep(), mStep(), eStep(). Being stochastic, it has no
 * stopping test: it runs exactly nbIterMax iterations (none when it is not
 * positive), and epsilon is not used.
 */
#ifndef ORB_CLUSTERING_SEMALGO_H
#define ORB_CLUSTERING_SEMALGO_H

#include "IMixtureAlgo.h"

namespace ORB {

class SEMAlgo : public IMixtureAlgo {
 public:
  SEMAlgo() : IMixtureAlgo() {}
  SEMAlgo(const SEMAlgo& other) = default;
  virtual ~SEMAlgo() {}

  virtual SEMAlgo* clone() const override { return new SEMAlgo(*this); }
  virtual bool run() override;
};

}  // namespace ORB

#endif  // ORB_CLUSTERING_SEMALGO_H
