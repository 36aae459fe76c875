/* ClassInit: starts from a random partition (the composer's
 * randomClassInit(): proportions 1/K, labels drawn from them, C-step, first
 * estimation, E-step). An attempt fails when the drawn partition leaves a
 * cluster empty.
 */
#ifndef ORB_CLUSTERING_CLASSINIT_H
#define ORB_CLUSTERING_CLASSINIT_H

#include "IMixtureInit.h"

namespace ORB {

class ClassInit : public IMixtureInit {
 public:
  ClassInit() : IMixtureInit() {}
  ClassInit(const ClassInit& other) = default;
  virtual ~ClassInit() {}

  virtual ClassInit* clone() const override { return new ClassInit(*this); }
  virtual bool run() override { return runAttempts(&IMixtureComposerBase::randomClassInit); }
};

}  // namespace ORB

#endif  // ORB_CLUSTERING_CLASSINIT_H
