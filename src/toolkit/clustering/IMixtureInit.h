/* IMixtureInit: a starting point for the estimation, with retries.
 *
 * An attempt is a random start of the composer (random parameters, a random
 * partition or random posterior probabilities, chosen by the derived class),
 * followed by a run of the owned algorithm when there is one. An attempt
 * fails when a step throws a Clust::exceptions value (an empty cluster, for
 * instance) or the algorithm reports failure; the next attempt starts over
 * from whatever the failed one left. After nbTry failed attempts run()
 * returns false with "All initialization failed.". Any other exception
 * propagates at once.
 *
 * The composer is not owned and is set with setModel() before each run();
 * the algorithm is owned and deleted with the initialisation method.
 */
#ifndef ORB_CLUSTERING_IMIXTUREINIT_H
#define ORB_CLUSTERING_IMIXTUREINIT_H

#include <memory>

#include "IMixtureAlgo.h"
#include "IMixtureComposerBase.h"
#include "IRunnerBase.h"

namespace ORB {

class IMixtureInit : public IRunnerBase {
 public:
  virtual IMixtureInit* clone() const override = 0;
  virtual ~IMixtureInit();

  void setModel(IMixtureComposerBase* p_model) { p_model_ = p_model; }
  void setNbTry(int nbTry) { nbTry_ = nbTry; }
  /** Takes ownership of @p p_initAlgo (null: no algorithm); a previously
   *  owned algorithm is deleted. */
  void setInitAlgo(IMixtureAlgo* p_initAlgo);
  int nbTry() const { return nbTry_; }
  IMixtureComposerBase* p_model() const { return p_model_; }
  IMixtureAlgo* p_initAlgo() { return p_initAlgo_.get(); }
  const IMixtureAlgo* p_initAlgo() const { return p_initAlgo_.get(); }

 protected:
  IMixtureInit();
  /** Same message, number of attempts and composer; a clone of the
   *  algorithm. */
  IMixtureInit(const IMixtureInit& other);

  /** The attempts loop shared by every method; @p randomStart is the
   *  composer operation that makes the random start of an attempt. */
  bool runAttempts(void (IMixtureComposerBase::*randomStart)());

  int nbTry_;
  IMixtureComposerBase* p_model_;
  std::unique_ptr<IMixtureAlgo> p_initAlgo_;
};

}  // namespace ORB

#endif  // ORB_CLUSTERING_IMIXTUREINIT_H
