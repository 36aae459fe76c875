/* korv::SemStrategy: the estimation plan run on the composer.
 *
 * An initialisation (up to nbTrialInInit random starts, each followed by an
 * SEM run of zero iterations), a burn-in of nbBurnInIter SEM iterations and a
 * long run of nbIter SEM iterations (Celeux and Diebolt 1985), then the
 * ingredients' finalisation; optionally an EM run after the long run, which
 * climbs from the SEM draw to the nearby maximum of the likelihood. A failed
 * phase does not stop the plan (the long run also runs after a failed
 * initialisation); failure() says which phases failed and why, so the caller
 * never reports a failed run as a success.
 *
 * The strategy holds the address of the caller's composer pointer and reads
 * it anew at every use; it owns its initialisation and algorithms, not the
 * composer, which must outlive it.
 */
#ifndef KORV_SEMSTRATEGY_H
#define KORV_SEMSTRATEGY_H

#include <memory>
#include <string>

#include "clustering/Clustering.h"

namespace korv {

class SemStrategy {
 public:
  SemStrategy(ORB::IMixtureComposerBase*& composerPointer, ORB::Clust::initType init,
              int nbTrialInInit, int nbBurnInIter, int nbIter);
  /** Deletes the initialisation, the burn-in and the long-run algorithms,
   *  in that order. */
  virtual ~SemStrategy();
  SemStrategy(const SemStrategy&) = delete;
  SemStrategy& operator=(const SemStrategy&) = delete;

  /** After the long run, at most nbEMIter EM iterations, stopping when the
   *  log-likelihood changes by less than 1e-10 of its size; 0 (the default)
   *  runs none. */
  void setNbEMIter(int nbEMIter);
  /** Passed to every algorithm: runs before each iteration. */
  void setIterationCheck(ORB::IMixtureAlgo::IterationCheck check);

  /** Runs the plan; always true. */
  bool run();
  /** Empty after a run in which every phase succeeded; otherwise one
   *  "<phase> failed: <toolkit text>" per failed phase, joined by "; ". */
  const std::string& failure() const { return failure_; }

 private:
  void addFailure(const char* phase, const std::string& text);
  /** When every phase succeeded, records a failure of "the estimation" if
   *  the log-likelihood is not finite or a posterior probability is not a
   *  number. */
  void checkEstimate();

  ORB::IMixtureComposerBase*& composerHandle_;
  std::unique_ptr<ORB::IMixtureInit> initialization_;
  int tryCount_;
  std::unique_ptr<ORB::IMixtureAlgo> burnInAlgo_;
  std::unique_ptr<ORB::IMixtureAlgo> longRunAlgo_;
  /** The EM refinement; null unless setNbEMIter asked for one. */
  std::unique_ptr<ORB::IMixtureAlgo> refineAlgo_;
  ORB::IMixtureAlgo::IterationCheck iterationCheck_;
  std::string failure_;
};

}  // namespace korv

#endif  // KORV_SEMSTRATEGY_H
