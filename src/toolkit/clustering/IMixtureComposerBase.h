/* IMixtureComposerBase: the data-independent half of a finite mixture.
 *
 * Whatever the data, a mixture of K clusters over n samples carries the same
 * quantities: the proportions pk (one row, columns 1..K), the posterior
 * probabilities tik (rows 1..n, columns 1..K), a partition zi (one column of
 * labels 1..K, rows 1..n), the log-likelihood and the number of free
 * parameters. This class owns the three arrays and performs every step that
 * works on them alone: the E-step, the C-step of Celeux and Govaert (1992),
 * the S-step of Celeux and Diebolt (1985), the arg-max partition, the
 * proportions update and two random starts. What depends on the data (the
 * component log-densities, the estimation, imputation and sampling) is left
 * to the virtual operations a derived composer supplies.
 *
 * Ownership: the composer owns its arrays and never replaces them (it
 * resizes them in place), so ingredients and models may keep their
 * addresses; they must not outlive the composer. Estimation steps that cannot
 * proceed throw a Clust::exceptions value, which only the algorithms and the
 * initialisation methods catch.
 */
#ifndef ORB_CLUSTERING_IMIXTURECOMPOSERBASE_H
#define ORB_CLUSTERING_IMIXTURECOMPOSERBASE_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "IModelBase.h"
#include "arrays/Arrays.h"

namespace ORB {

class RandomGenerator;

namespace Clust {

/** Where a composer is in its life cycle; 2 is deliberately unused. */
enum composerState {
  stateCreated = 0,
  stateInitialized = 1,
  stateBurnedIn = 3,
  stateEstimated = 4
};

}  // namespace Clust

class IMixtureComposerBase : public IModelBase {
 public:
  virtual ~IMixtureComposerBase();

  /** A new composer of the same kind with fresh parameters; caller owns it. */
  virtual IMixtureComposerBase* create() const = 0;
  /** A copy of this composer; caller owns it. */
  virtual IMixtureComposerBase* clone() const = 0;
  /** Random parameters for every cluster. */
  virtual void randomInit() = 0;
  /** Estimates the parameters from tik. */
  virtual void mStep() = 0;
  /** Log-density of sample i under cluster k, proportion not included. */
  virtual double lnComponentProbability(int i, int k) = 0;
  /** The log-densities of the samples first..last under every cluster:
   *  out[(k - 1) * ld + (i - first)] = lnComponentProbability(i, k) for
   *  k = 1..K, bit for bit. The E-step reads its log-densities through this
   *  slot, one block of rows at a time; the default makes the per-sample
   *  calls. */
  virtual void lnComponentProbabilities(int first, int last, double* out, int ld);
  /** Called on the calling thread before every E-step: up to nbThread
   *  threads will then ask lnComponentProbabilities for disjoint blocks of
   *  at most nbRowMax rows at the same time. Whatever the log-densities
   *  cache or need as scratch is made ready here, never while they run.
   *  Nothing to do by default. */
  virtual void prepareLnComponentProbabilities(int nbThread, int nbRowMax);
  virtual void writeParameters(std::ostream& os) const;
  virtual int computeNbFreeParameters() const = 0;
  /** What the M-steps climb: the log-likelihood, plus the log prior
   *  density of the parameters when they are MAP ones (its gains stop EM
   *  and CEM). Starts, chain states and tries are ranked by the
   *  log-likelihood alone: the prior's density rewards a component near
   *  its mode, a narrow one, so ranking maxima by it would prefer a start
   *  with a small tight cluster to the data's better fit. */
  virtual double lnPenalizedLikelihood() const { return lnLikelihood(); }
  /** Sizes the arrays for n samples and K clusters (keeping them when they
   *  already have that shape), counts the free parameters and sets the
   *  state to stateInitialized. nbSample_ must be set before. */
  virtual void initializeModel();
  /** First estimation from tik; mStep() by default. */
  virtual void initializeStep();
  /** Proportions := column means of tik; under a Dirichlet prior of c
   *  pseudo-rows per cluster (setProportionsPseudoRows), the MAP estimate
   *  (sum_i t_ik + c) / (n + K c) instead. */
  virtual void pStep();
  /** c >= 0 of pStep(): the proportions' prior is Dirichlet(c + 1, ...,
   *  c + 1); 0 (the default) is the maximum-likelihood estimate, to the bit. */
  void setProportionsPseudoRows(double c) { proportionsPseudoRows_ = c; }
  double proportionsPseudoRows() const { return proportionsPseudoRows_; }
  /** The log density of the proportions under that Dirichlet law, with its
   *  normalising constant; 0 without it. */
  double lnProportionsPrior() const;
  virtual void finalizeStep();
  virtual void imputationStep();
  virtual void samplingStep();

  int nbCluster() const { return nbCluster_; }
  /** The three arrays: read-only from a const composer. */
  Array2DPoint<double>* p_pk() { return p_pk_.get(); }
  Array2D<double>* p_tik() { return p_tik_.get(); }
  Array2DVector<int>* p_zi() { return p_zi_.get(); }
  const Array2DPoint<double>* p_pk() const { return p_pk_.get(); }
  const Array2D<double>* p_tik() const { return p_tik_.get(); }
  const Array2DVector<int>* p_zi() const { return p_zi_.get(); }
  /** Whether tik holds the indicator of the partition zi, as the C- and
   *  S-steps leave it (and randomClassInit before its E-step); an M-step may
   *  then sum by label. Only this class's steps write tik and the flag. The
   *  address stays valid as long as the composer. */
  const bool* p_tikIsIndicator() const { return &tikIsIndicator_; }
  Clust::composerState state() const { return state_; }
  void setState(Clust::composerState state) { state_ = state; }
  /** The E-steps this composer has run (a copy starts from the original's
   *  count): the unit of work of every algorithm, since each iteration
   *  ends with one. */
  long nbEStep() const { return nbEStep_; }
  /** The rows of each cluster in the arg-max classification of the tik the
   *  last E-step wrote (the first cluster of largest t_ik; a row whose t_ik
   *  are all NaN counts in cluster 1), K values added across the processes
   *  (a collective call when the rows are spread: every process must ask
   *  alike). Counted by the E-step itself, so that a watch over the
   *  iterations costs no pass over tik. Zeros before the first E-step. */
  const std::vector<double>& mapCounts();

  /** Posterior probabilities, labels (arg-max of the component
   *  log-densities) and log-likelihood from the current parameters. */
  void eStep();
  /** tik := indicators of the partition; throws Clust::cStepFail when a
   *  cluster is left empty (tik then holds the indicators). */
  void cStep();
  /** Draws a partition from tik (one uniform per sample), then cStep().
   *  The draws of each block of rows come from a stream keyed by one draw
   *  of the module's generator and the block (BlockStream.h). */
  void sStep();
  /** Partition := arg-max of tik. */
  void mapStep();
  /** Proportions 1/K, a partition drawn from them, cStep(),
   *  initializeStep(), eStep(). */
  void randomClassInit();
  /** Proportions 1/K, random posterior probabilities, initializeStep(),
   *  eStep(). */
  void randomFuzzyInit();

#ifndef ORB_NO_SHARED_GENERATORS
  /** The generator instance of this module, from which sStep() draws. */
  static RandomGenerator& generator();
#endif
  /** The streams of sStep() are those of blocks base, base + 1, ... (0 by
   *  default): processes that share the module generator's state and hold
   *  different rows each take a base of their own (rank * 2^32), so their
   *  draws are independent while every step draws the same key on each. */
  void setStreamBase(std::uint64_t base) { streamBase_ = base; }
  /** The rows of this composer among those of every process: `offset` rows
   *  of the processes before it come first, `nbTotal` in all. The random
   *  class and fuzzy starts then draw for every row in that order, keeping
   *  those of this composer, so that their draws are those of one process
   *  holding every row (and the module's generator ends where that
   *  process's would), and so does randomInit() of a MixtureComposer (each
   *  row it draws is read from the process holding it). Their first
   *  estimation is initializeStep(), whose estimators add their sums across
   *  the processes (sdk/Reduction.h). Not set: this composer holds every
   *  row. */
  void setRowSpread(std::int64_t offset, std::int64_t nbTotal) {
    spreadOffset_ = offset;
    spreadTotal_ = nbTotal;
  }

 protected:
  explicit IMixtureComposerBase(int nbCluster);
  /** Deep copies of the three arrays, counts, K and state. */
  IMixtureComposerBase(const IMixtureComposerBase& other);
  IMixtureComposerBase& operator=(const IMixtureComposerBase&) = delete;

  int nbCluster_;
  std::unique_ptr<Array2DPoint<double> > p_pk_;
  std::unique_ptr<Array2D<double> > p_tik_;
  std::unique_ptr<Array2DVector<int> > p_zi_;
  bool tikIsIndicator_;
  Clust::composerState state_;
  long nbEStep_ = 0;
  std::uint64_t streamBase_ = 0;
  double proportionsPseudoRows_ = 0.0;
  /** setRowSpread(); a negative total: not spread. */
  std::int64_t spreadOffset_ = 0, spreadTotal_ = -1;

 private:
  // Work space of the steps, sized on first use and kept (never per sample):
  // one K x block of log-densities per thread, the proportions, the columns
  // of tik and one partial result per block of rows (log-likelihood, column
  // sums, label counts).
  std::vector<double> lnCompBlock_;
  std::vector<double> pkBlock_;
  std::vector<double*> tikCols_;
  std::vector<double> blockSums_;
  std::vector<int> blockCounts_;
  // The E-step's arg-max counts per block (K per block) and their totals.
  std::vector<int> mapBlockCounts_;
  std::vector<int> labelBlock_;
  int mapNbBlock_ = 0;
  std::vector<double> mapCounts_;
  // Per cluster totals (and the row count) handed to the reduction.
  std::vector<double> clusterTotals_;
};

}  // namespace ORB

#endif  // ORB_CLUSTERING_IMIXTURECOMPOSERBASE_H
