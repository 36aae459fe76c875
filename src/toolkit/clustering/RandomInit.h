/* RandomInit: starts from random parameters of every cluster (the
 * composer's randomInit()). The composer's proportions, tik, partition and
 * log-likelihood are left as they were.
 */
#ifndef ORB_CLUSTERING_RANDOMINIT_H
#define ORB_CLUSTERING_RANDOMINIT_H

#include "IMixtureInit.h"

namespace ORB {

class RandomInit : public IMixtureInit {
 public:
  RandomInit() : IMixtureInit() {}
  RandomInit(const RandomInit& other) = default;
  virtual ~RandomInit() {}

  virtual RandomInit* clone() const override { return new RandomInit(*this); }
  virtual bool run() override { return runAttempts(&IMixtureComposerBase::randomInit); }
};

}  // namespace ORB

#endif  // ORB_CLUSTERING_RANDOMINIT_H
