/* FuzzyInit: starts from random posterior probabilities (the composer's
 * randomFuzzyInit(): proportions 1/K, uniform draws weighted by them and
 * normalised per sample, first estimation, E-step).
 */
#ifndef ORB_CLUSTERING_FUZZYINIT_H
#define ORB_CLUSTERING_FUZZYINIT_H

#include "IMixtureInit.h"

namespace ORB {

class FuzzyInit : public IMixtureInit {
 public:
  FuzzyInit() : IMixtureInit() {}
  FuzzyInit(const FuzzyInit& other) = default;
  virtual ~FuzzyInit() {}

  virtual FuzzyInit* clone() const override { return new FuzzyInit(*this); }
  virtual bool run() override { return runAttempts(&IMixtureComposerBase::randomFuzzyInit); }
};

}  // namespace ORB

#endif  // ORB_CLUSTERING_FUZZYINIT_H
