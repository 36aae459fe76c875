/* korv::SmallEMInit: the "small EM" start of Biernacki, Celeux and Govaert
 * (2003) from k-means++ seeds.
 *
 * Each attempt draws a partition from seed rows (SeedPartition), estimates
 * the parameters from it (C-step, initializeStep(), E-step) and runs the
 * owned algorithm (a short EM) from there; the attempt whose objective
 * (the penalized log-likelihood under a prior, which EM climbs; the
 * log-likelihood without one) is largest, among those that did not fail and
 * whose estimate is not degenerate, is the start. Unlike the random starts,
 * which stop at the first attempt that succeeds, several attempts are made:
 * the best of several short runs reaches the main mode of the likelihood far
 * more often than one run.
 * The attempts stop early once three of them have reached the best
 * objective found (within 1e-5 of its size, and on a subsample within
 * 1e-3 per row of it): their number adapts to how quickly the short runs
 * agree, at most nbTry. On every row at least ten are made first; on a
 * subsample they also stop after ten runs in a row that did not raise the
 * best.
 * On every row, the best eight distinct short runs (apart by more than that
 * agreement) then climb on by a longer EM, until it gains less than 0.01
 * or for 200 iterations, and the highest of them is the start: after a
 * short run, the order of runs bound for maxima a fraction of a unit apart
 * is left to chance. Many short runs and a long climb of the best few find
 * more maxima for the same cost than fewer, longer runs.
 * The chosen attempt is recomputed from its seed partition when it was not
 * the last one (the runs are deterministic given the partition), so no copy
 * of tik is kept: only a few partitions of n labels.
 *
 * On many rows the short runs are made on a subsample: a composer of the
 * same data sets over subsampleSize(K) rows drawn without replacement
 * (every ingredient must be one of this package's bridges, which can take
 * parameters estimated elsewhere). Its best estimate then starts the
 * composer on every row, after one E-step; the estimation that follows runs
 * on every row. The short runs cost a fixed amount whatever n, as mclust's
 * hierarchical start on a subsample does.
 *
 * With the rows spread over processes (setRowSpread), the subsample is
 * drawn from the rows of all of them, as one process holding them all in
 * order would draw it (every process draws the same rows: their module
 * generators share one state), and gathered from the processes that hold
 * them. Every process then makes the same short runs on the same rows,
 * without adding across processes, and reaches the same start; on at most
 * twice the subsample's rows, every row is gathered. A failure of the short
 * runs ends the start there: the start on every row is a local one.
 *
 * The composer must be an ingredient-list composer (the seeds are read from
 * its ingredients' data); run() throws a runtime_error otherwise.
 */
#ifndef KORV_SMALLEMINIT_H
#define KORV_SMALLEMINIT_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SeedPartition.h"
#include "arrays/Arrays.h"
#include "clustering/Clustering.h"

namespace korv {

/** The composer's state estimated from the partition `labels` (one label
 *  per row, in row order): C-step, first estimation, E-step. Throws the
 *  C-step's Clust::cStepFail when a cluster is empty. */
void estimateFromPartition(ORB::IMixtureComposerBase& composer, const std::vector<int>& labels);

class SmallEMInit : public ORB::IMixtureInit {
 public:
  SmallEMInit() : ORB::IMixtureInit() {}
  virtual SmallEMInit* clone() const override { return new SmallEMInit(*this); }
  virtual bool run() override;

  /** The objective the chosen attempt reached (-infinity before a
   *  successful run); on a subsample, the log-likelihood on every row. */
  double bestLnLikelihood() const { return bestLnLikelihood_; }
  /** Puts the composer back in the state the last successful run() ended
   *  in; false when there is none. */
  bool restore();
  /** Whether the last successful run() started from a subsample. */
  bool fromSubsample() const { return fromSubsample_; }
  /** The E-steps the short runs made on subsamples, over every run(). */
  long subsampleESteps() const { return subsampleESteps_; }

  /** The rows of the subsample for K clusters; the subsample is used when
   *  there are more than twice as many rows. */
  static int subsampleSize(int nbCluster);

  /** Gathers the rows given (0-based among the rows of every process, in
   *  increasing order) from every process: a handler serving them, also an
   *  AugmentedDataSource; the same on every process. Called on every
   *  process at the same point. */
  typedef std::function<std::unique_ptr<ORB::IDataHandler>(const std::vector<int>&)> Gather;
  /** The composer holds some of nbSampleTotal rows spread over processes;
   *  `gather` collects a subsample of them. */
  void setRowSpread(int nbSampleTotal, Gather gather);

 private:
  SmallEMInit(const SmallEMInit& other) = default;
  /** The short runs on every row. */
  bool runOnAllRows();
  /** The short runs on a subsample; false when the composer cannot take a
   *  start from one, or when no short run succeeded. */
  bool runOnSubsample();
  /** The subsample's estimate, an E-step on every row, then the checks. */
  bool startFromSubsample();
  /** An attempt from the partition `labels`: true when it succeeded with a
   *  finite, non-degenerate estimate. */
  bool attempt(const std::vector<int>& labels);

  /** Keeps start_ among the best distinct short runs (see the .cpp). */
  void keepFinalist(double score, double tolerance);
  /** Climbs on from the composer's state by a longer EM; true when it
   *  ends finite and not degenerate. */
  bool extend();
  /** The finalists' longer climbs; the highest becomes the start. False
   *  when none succeeded. */
  bool refineFinalists();
  /** Whether every ingredient's estimate can be exported and set back
   *  exactly: each is one of this package's bridges and none draws its
   *  missing cells (whose data would then be another run's). */
  bool canKeepEstimate() const;
  /** An estimate of the composer: its proportions and each ingredient's
   *  parameter tables. */
  struct Estimate {
    std::vector<double> proportions;
    std::vector<ORB::Array2D<double> > firsts, seconds;
  };
  /** Copies the composer's proportions and parameters into `estimate`. */
  void keepEstimate(Estimate& estimate) const;
  /** Sets `estimate` back exactly, then an E-step: the state of the run
   *  that gave it, where it ended. */
  bool restoreEstimate(const Estimate& estimate);

  struct Finalist {
    double score;
    std::vector<int> labels;
    /** Where its short run ended (with canKeepEstimate() only). */
    Estimate estimate;
  };
  std::vector<Finalist> finalists_;
  /** Whether the start climbed on from its short run (restore repeats it). */
  bool bestRefined_ = false;
  /** Why the last attempt that failed did. */
  std::string lastFailure_;
  SeedPartition seeds_;
  std::vector<int> start_, bestStart_;
  double bestLnLikelihood_ = 0.0;
  /** The subsample's estimate: proportions and each ingredient's tables. */
  bool fromSubsample_ = false;
  /** The smallest difference of log-likelihood within which two short runs
   *  agree (0 on every row; larger on a subsample, see the .cpp). */
  double agreementFloor_ = 0.0;
  /** The runs in a row without a gain after which the runs stop (0: no
   *  such stop; on a subsample, see the .cpp). */
  int patience_ = 0;
  long subsampleESteps_ = 0;
  int nbSampleTotal_ = 0;
  Gather gather_;
  std::vector<double> proportions_;
  std::vector<ORB::Array2D<double> > firsts_, seconds_;
  /** The best finalist's climbed estimate (refineFinalists()). */
  Estimate best_;
  /** Whether the finalists keep their estimates (runOnAllRows()). */
  bool keepFinalists_ = false;
};

}  // namespace korv

#endif  // KORV_SMALLEMINIT_H
