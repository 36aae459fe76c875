/* korv::SplitMergeMoves: the split-and-merge moves of SMEM (Ueda, Nakano,
 * Ghahramani and Hinton 2000, "SMEM algorithm for mixture models") after a
 * converged EM.
 *
 * Above the number of groups the data hold, a mixture's objective has many
 * maxima a few units apart, and EM stays at the one its start leads to:
 * more starts of the same kind seldom reach the best. A move takes three
 * clusters of the converged estimate, merges two of them (i and j: their
 * rows' posterior probabilities summed) and splits a third (k: its rows'
 * posterior probabilities shared between two clusters by a weighted
 * 2-means of those rows, started along their largest-spread direction, on
 * every data set's columns divided by their standard deviations). The
 * estimation of each data set is then made from those posterior
 * probabilities, as any model kind's M-step is, and a partial EM re-fits
 * the three clusters alone (their E-step shares each row's posterior mass
 * of the three among them, the other clusters keep theirs), then a full
 * accelerated EM climbs. The move is kept only when it raises the objective
 * EM climbs (the penalised log-likelihood under a prior) by more than 0.01,
 * and the moves start again from there; they stop when none of the
 * candidates gains.
 *
 * Candidates: the merge criterion of a pair is the correlation of its
 * clusters' posterior probabilities over the rows (two clusters that share
 * rows describe one group). A cluster is split in two ways: in halves by
 * the 2-means, whose criterion is how much it lowers the rows' weighted sum
 * of squares (a cluster spread over two groups gains most); or by cutting
 * out a clump, the few rows where the rows' density (by their nearest
 * neighbours) most exceeds the cluster's law, a local mismatch of the data
 * and the model (a pile of tied values, a tight group on the cluster's
 * edge: the small clusters the highest maxima above the data's K hold).
 * The two kinds of candidates take turns. The triples are taken in the order of
 * the sum of the two ranks, at most kMaxCandidates per round and kMaxRounds
 * rounds; a candidate climbs kShortClimb E-steps, and on (at most
 * kLongClimb more) only if it is then within kPromising of the estimate:
 * the cost is bounded whatever the data.
 *
 * The moves are made on a copy of the composer (its ingredients share the
 * data); the composer itself changes only when a move is kept, to the copy's
 * estimate exactly (proportions and parameters set back, then the E-step). Nothing happens
 * with fewer than three clusters, with the rows spread over processes, or
 * when an ingredient is not one of this package's bridges or draws its
 * missing cells. A candidate that fails, collapses or ends degenerate is
 * dropped.
 */
#ifndef KORV_SPLITMERGEMOVES_H
#define KORV_SPLITMERGEMOVES_H

#include <memory>
#include <vector>

#include "ScaledColumns.h"
#include "clustering/IMixtureAlgo.h"
#include "clustering/MixtureComposer.h"

namespace korv {

class SplitMergeMoves {
 public:
  /** Candidates tried per round, rounds at most. */
  static const int kMaxCandidates = 5;
  static const int kMaxRounds = 5;
  /** E-steps of a candidate's first climb, and its longest climb. */
  static const int kShortClimb = 10;
  static const int kLongClimb = 300;
  /** Partial EM iterations on the three clusters of a move. */
  static const int kPartialIter = 3;
  /** A candidate this far below the estimate after its first climb stops. */
  static constexpr double kPromising = 2.0;
  /** The least gain of objective that keeps a move. */
  static constexpr double kMinGain = 0.01;

  SplitMergeMoves();
  ~SplitMergeMoves();
  SplitMergeMoves(const SplitMergeMoves&) = delete;
  SplitMergeMoves& operator=(const SplitMergeMoves&) = delete;

  /** Passed to the climbs: runs before each iteration. */
  void setIterationCheck(ORB::IMixtureAlgo::IterationCheck check) { iterationCheck_ = check; }

  /** The moves from the composer's converged estimate (its E-step done):
   *  the composer ends at the highest estimate reached, never below the
   *  one it had. Returns the number of moves kept. */
  int run(ORB::MixtureComposer& composer);

  /** Candidates tried and moves kept by the last run(). */
  int nbCandidate() const { return nbCandidate_; }
  int nbKept() const { return nbKept_; }
  /** The E-steps (on every row) the moves ran on their copy and in their
   *  partial E-steps, over every run(). */
  long nbEStep() const { return nbEStep_; }

 private:
  /** How a cluster is split: by the 2-means, or a clump cut out. */
  enum SplitKind { halves, clump };
  struct Triple {
    int merge1, merge2, split;
    SplitKind kind;
  };

  /** Whether the moves can run on this composer (see above). */
  bool applies(const ORB::MixtureComposer& composer) const;
  /** The candidates of the composer's estimate, best first. */
  std::vector<Triple> rankCandidates(const ORB::MixtureComposer& composer);
  /** The weighted 2-means of the rows of cluster k (weights: column k of
   *  tik): side_ holds each row's half; returns the fall of the weighted sum
   *  of squares, or -1 when either half weighs less than two rows. */
  double splitCluster(const ORB::Array2D<double>& tik, int k);
  /** The clump of cluster k's rows (those of its MAP class) where their
   *  density most exceeds the cluster's law: the row whose m nearest rows
   *  (m = kClumpShare of the class, at least kClumpRows) lie closest, for
   *  its density under the cluster, and those m rows (side_ 1). Returns the
   *  log of that excess (up to a constant), or -infinity when the class is
   *  too small. lnDensity_ must hold the log-densities. */
  double clumpOfCluster(const ORB::Array2D<double>& tik, int k);
  /** side_ for the split of `move`; its criterion. */
  double prepareSplit(const ORB::Array2D<double>& tik, const Triple& move);
  /** The candidate from the composer's estimate on the copy; the copy's
   *  objective at its end (-infinity when it failed). */
  double tryMove(const ORB::MixtureComposer& composer, const Triple& move, double current);
  /** The E-step of the three clusters of `move` alone on the copy. */
  void partialEStep(const Triple& move);
  /** The composer takes the copy's estimate exactly. */
  void adopt(ORB::MixtureComposer& composer);
  /** The accelerated EM on `composer` for at most nbIterMax E-steps; false
   *  when it failed or collapsed. */
  bool climb(ORB::MixtureComposer& composer, int nbIterMax);

  std::unique_ptr<ORB::MixtureComposer> work_;
  std::unique_ptr<ORB::IMixtureAlgo> climb_;
  ORB::IMixtureAlgo::IterationCheck iterationCheck_ = nullptr;
  std::vector<ScaledColumn> columns_;
  // Work space, sized once per run (never per row).
  std::vector<double> projection_, direction_, product_, mean_, centre0_, centre1_, block_;
  ORB::Array2D<double> first_, second_;
  std::vector<unsigned char> side_;
  /** Log-densities of every row under every cluster (n x K, column by
   *  cluster), the MAP class of each row, a class's rows and distances. */
  std::vector<double> lnDensity_, distance_, nearest_;
  std::vector<int> mapClass_, classRows_;
  int nbCandidate_ = 0, nbKept_ = 0;
  long nbEStep_ = 0;
};

/** The objective EM climbs at the composer's estimate, -infinity when it is
 *  not finite or the estimate is degenerate (describeEstimateDegeneracy). */
double estimateScore(const ORB::MixtureComposer& composer);

}  // namespace korv

#endif  // KORV_SPLITMERGEMOVES_H
