/* korv::SemStrategy: the estimation plan run on the composer.
 *
 * A try is an initialisation (up to nbTrialInInit random starts, each
 * followed by an SEM run of zero iterations; or the small-EM start), a
 * burn-in of nbBurnInIter SEM iterations and a long run of nbIter SEM
 * iterations (Celeux and Diebolt 1985); optionally an EM run after the long
 * run, which climbs from the SEM chain to the nearby maximum of the
 * likelihood. With an EM run the long run ends on the best state it visited,
 * EM climbs from there and, after a small-EM start, from that start too; the
 * higher of the two maxima (in the objective EM climbs) is the estimate.
 * Optionally, split-and-merge moves (SplitMergeMoves.h) then look for a
 * higher maximum from there, on up to twice the small-EM start's subsample
 * size of rows (beyond, a start on a subsample reaches the main maximum).
 *
 * A try fails when a phase fails, or when its estimate is not finite or is
 * degenerate (Degeneracy.h). Every algorithm watches for a collapse after
 * each iteration (a cluster left with fewer rows than the minimum, a
 * spread collapsing) and stops there, so a dead try costs no more
 * iterations than it took to die. A failed try is followed by a new one, from a
 * new start drawn from the same stream, up to nbTry tries; the first try that
 * succeeds is the result. The last try allowed runs as the plan always did: a
 * failed phase does not stop it (the long run also runs after a failed
 * initialisation). failure() says which phases of the last try failed and
 * why, so the caller never reports a failed run as a success. Then the
 * ingredients' finalisation.
 *
 * The strategy holds the address of the caller's composer pointer and reads
 * it anew at every use; it owns its initialisation and algorithms, not the
 * composer, which must outlive it.
 */
#ifndef KORV_SEMSTRATEGY_H
#define KORV_SEMSTRATEGY_H

#include <memory>
#include <string>
#include <vector>

#include "clustering/Clustering.h"

namespace korv {

class SplitMergeMoves;

/** The plan as data: what every process of a fit, and every routine, runs.
 *  StrategySettings.h makes it from the R strategy (planPhases). */
struct PlanPhases {
  /** The random start and its attempts; ignored with smallEM. */
  ORB::Clust::initType init = ORB::Clust::randomClassInit;
  int nbTrialInInit = 1;
  /** The small-EM start (SmallEMInit.h) of nbTrialInInit short EM runs of
   *  nbInitIter iterations. */
  bool smallEM = false;
  int nbInitIter = 0;
  int nbBurnInIter = 0;
  int nbIter = 0;
  /** Tries of the whole plan (at least 1). */
  int nbTry = 1;
  /** Whether an S-step leaving a cluster below kMinClusterRows rows is
   *  redrawn (up to plan::kNbRedraw times). */
  bool redraws = false;
  /** The accelerated EM after the long run (0: none). */
  int nbEMIter = 0;
  /** Split-and-merge moves after that EM (SplitMergeMoves.h). */
  bool splitMerge = false;
};

class SemStrategy {
 public:
  SemStrategy(ORB::IMixtureComposerBase*& composerPointer, ORB::Clust::initType init,
              int nbTrialInInit, int nbBurnInIter, int nbIter);
  /** The strategy of `phases`: the start they name (the small-EM start, or
   *  a random one), both SEM runs, the tries, the redraws and the EM run. */
  SemStrategy(ORB::IMixtureComposerBase*& composerPointer, const PlanPhases& phases);
  /** Deletes the initialisation, the burn-in and the long-run algorithms,
   *  in that order. */
  virtual ~SemStrategy();
  SemStrategy(const SemStrategy&) = delete;
  SemStrategy& operator=(const SemStrategy&) = delete;

  /** After the long run, at most nbEMIter E-steps of EM accelerated by
   *  SQUAREM (SquaremEM.h), stopping when a cycle gains less than 1e-4
   *  (1e-12 of the log-likelihood's size where that is larger); 0 (the
   *  default) runs none. */
  void setNbEMIter(int nbEMIter);
  /** Whether split-and-merge moves follow the EM run (off by default). */
  void setSplitMerge(bool on);
  /** The moves kept by the last run(), over its tries. */
  int nbMoveKept() const { return nbMoveKept_; }
  /** The E-steps on every row the moves ran apart from the composer's own
   *  (on their copy of it), over every run(). */
  long moveESteps() const;
  /** Passed to every algorithm: runs before each iteration. */
  void setIterationCheck(ORB::IMixtureAlgo::IterationCheck check);
  /** The number of tries (1 by default, at least 1). */
  void setNbTry(int nbTry) { tryCount_ = nbTry < 1 ? 1 : nbTry; }
  /** Redraws of the burn-in and long-run S-steps (SEMAlgo::setRedraws). */
  void setRedraws(int nbRedraw, int minRows);
  /** Replaces the initialisation method (taking ownership). */
  void setInitialization(std::unique_ptr<ORB::IMixtureInit> initialization);

  /** Runs the plan; always true. */
  bool run();
  /** Empty after a run in which every phase succeeded; otherwise one
   *  "<phase> failed: <toolkit text>" per failed phase, joined by "; ". */
  const std::string& failure() const { return failure_; }
  /** The tries the last run() made (the last of them the one reported). */
  int nbTryUsed() const { return nbTryUsed_; }
  /** The E-steps the small-EM start ran on subsamples (0 for other starts). */
  long subsampleESteps() const;

 private:
  /** Gives the initialisation's algorithm the collapse watch of its kind. */
  void watchInitAlgo();
  /** One try; with `last`, a failed phase does not end it early. */
  void runTry(bool last);
  /** Runs `step`; a toolkit exception becomes the failure of `phase`. */
  template <class Step>
  void guarded(const char* phase, Step&& step);
  /** At most nbIterMax EM iterations from the composer's state (stopping at
   *  convergence); false (with the failure recorded) when EM fails. */
  bool refine(int nbIterMax);
  /** The split-and-merge moves from the try's estimate, when they apply. */
  void moveOn(bool fromSubsample);
  /** The objective EM climbs (the penalized log-likelihood under a prior,
   *  the log-likelihood without one) at the composer's estimate, -infinity
   *  when it is degenerate: what ranks the candidates of a try. */
  double candidateScore() const;
  void addFailure(const char* phase, const std::string& text);
  /** When every phase succeeded, records a failure of "the estimation" if
   *  the log-likelihood is not finite, a posterior probability is not a
   *  number, or the estimate is degenerate. */
  void checkEstimate();

  ORB::IMixtureComposerBase*& composerHandle_;
  std::unique_ptr<ORB::IMixtureInit> initialization_;
  int tryCount_;
  std::unique_ptr<ORB::IMixtureAlgo> burnInAlgo_;
  std::unique_ptr<ORB::IMixtureAlgo> longRunAlgo_;
  /** The EM refinement; null unless setNbEMIter asked for one. */
  std::unique_ptr<ORB::IMixtureAlgo> refineAlgo_;
  /** The moves; null unless setSplitMerge asked for them. */
  std::unique_ptr<SplitMergeMoves> moves_;
  int nbMoveKept_ = 0;
  ORB::IMixtureAlgo::IterationCheck iterationCheck_;
  std::string failure_;
  int nbTryUsed_ = 0;
  /** The MAP partition where EM led from the chain's best state. */
  std::vector<int> chainLabels_;
};

}  // namespace korv

#endif  // KORV_SEMSTRATEGY_H
