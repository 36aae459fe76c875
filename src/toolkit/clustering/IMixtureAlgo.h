/* IMixtureAlgo: an estimation algorithm iterating the steps of a composer.
 *
 * The composer is not owned and is set with setModel() before each run();
 * run() does not check that it is. Each run starts from the composer's
 * current values, and every iteration ends with an E-step, so that after a
 * successful run tik, the partition and the log-likelihood match the last
 * parameters. A Clust::exceptions value thrown by a step stops the run: it
 * returns false with the value's text; any other exception propagates.
 *
 * An optional iteration check runs before every iteration: a host can use it
 * to abandon a long run (a user interrupt, for instance) by throwing from it.
 */
#ifndef ORB_CLUSTERING_IMIXTUREALGO_H
#define ORB_CLUSTERING_IMIXTUREALGO_H

#include "IMixtureComposerBase.h"
#include "IRunnerBase.h"

namespace ORB {

class IMixtureAlgo : public IRunnerBase {
 public:
  /** Called before every iteration; whatever it throws leaves run(). */
  typedef void (*IterationCheck)();

  virtual IMixtureAlgo* clone() const override = 0;

  void setModel(IMixtureComposerBase* p_model) { p_model_ = p_model; }
  void setNbIterMax(int nbIterMax) { nbIterMax_ = nbIterMax; }
  void setEpsilon(double epsilon) { epsilon_ = epsilon; }
  /** Null (the default) checks nothing. */
  void setIterationCheck(IterationCheck check) { iterationCheck_ = check; }
  IMixtureComposerBase* p_model() const { return p_model_; }
  int nbIterMax() const { return nbIterMax_; }
  double epsilon() const { return epsilon_; }

 protected:
  IMixtureAlgo()
      : IRunnerBase(), p_model_(nullptr), nbIterMax_(0), epsilon_(0.0), iterationCheck_(nullptr) {}
  IMixtureAlgo(const IMixtureAlgo& other) = default;

  IMixtureComposerBase* p_model_;
  int nbIterMax_;
  double epsilon_;
  IterationCheck iterationCheck_;

  void checkIteration() const {
    if (iterationCheck_) iterationCheck_();
  }
};

}  // namespace ORB

#endif  // ORB_CLUSTERING_IMIXTUREALGO_H
