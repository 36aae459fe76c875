/* SEMAlgo: the stochastic EM algorithm of Celeux and Diebolt (1985) on a
 * composer.
 *
 * One iteration is sStep() (a partition drawn from tik, then the C-step),
 * pStep(), samplingStep(), mStep(), eStep(). Being stochastic, it has no
 * stopping test: it runs exactly nbIterMax iterations (none when it is not
 * positive), and epsilon is not used.
 *
 * With keepBest, the run ends on the state of largest log-likelihood it
 * visited rather than on its last draw: the partition drawn at each
 * iteration is kept while it is the best so far (n labels, no copy of tik),
 * and after the last iteration the composer is put back in that state by a
 * C-step, pStep(), mStep() and eStep() from it, which give that iteration's
 * parameters again (the sampled missing values excepted, which keep their
 * last draw). An EM run started there climbs to the maximum the chain came
 * nearest to, not to the one its last draw happens to be near.
 *
 * With redraws (setRedraws), a draw that leaves a cluster with fewer than
 * minRows rows is rejected and drawn again from the same posterior
 * probabilities, up to nbRedraw draws per iteration: the chain then runs on
 * the partitions whose clusters all hold minRows rows, the constraint under
 * which Celeux and Diebolt (1985) define SEM (they restart the run when a
 * cluster falls below it). The posterior probabilities are recomputed by an
 * E-step from the unchanged parameters before each new draw, since the
 * rejected draw's C-step overwrote them. A draw whose M-step fails (a Gamma
 * cluster whose values are all equal) is redrawn too, from the state of the
 * previous iteration's draw, rebuilt by the same steps. Without redraws (the
 * default) an emptied cluster ends the run with "cStep fail", and a failed
 * M-step with its text.
 */
#ifndef ORB_CLUSTERING_SEMALGO_H
#define ORB_CLUSTERING_SEMALGO_H

#include <cstdint>
#include <vector>

#include "IMixtureAlgo.h"

namespace ORB {

/** A partition kept aside (n labels): a byte a row while the labels fit in
 *  one (up to 255 clusters), an int a row beyond, so that the chain's
 *  copies weigh a quarter of the composer's own partition. */
class StoredLabels {
 public:
  void store(const Array2DVector<int>& zi, int nbCluster);
  void restore(Array2DVector<int>& zi) const;
  bool empty() const { return small_.empty() && large_.empty(); }
  void clear();
  void swap(StoredLabels& other) {
    small_.swap(other.small_);
    large_.swap(other.large_);
  }

 private:
  std::vector<std::uint8_t> small_;
  std::vector<int> large_;
};

class SEMAlgo : public IMixtureAlgo {
 public:
  SEMAlgo() : IMixtureAlgo() {}
  SEMAlgo(const SEMAlgo& other) = default;
  virtual ~SEMAlgo() {}

  virtual SEMAlgo* clone() const override { return new SEMAlgo(*this); }
  virtual bool run() override;

  /** Off by default: the run ends on its last draw. */
  void setKeepBest(bool keepBest) { keepBest_ = keepBest; }
  bool keepBest() const { return keepBest_; }
  /** nbRedraw <= 1: no redraw (the default). */
  void setRedraws(int nbRedraw, int minRows) {
    nbRedraw_ = nbRedraw;
    minRows_ = minRows;
  }
  int nbRedraw() const { return nbRedraw_; }

 private:
  /** The S-step, with the redraws asked for. */
  void drawPartition();
  /** Whether every cluster of the partition holds minRows_ rows. */
  bool largeEnough();

  /** Puts the composer back in the state drawn as best_ (keepBest only). */
  void restoreBest();
  /** The state of the drawn partition `labels`: C-step, pStep(), mStep(),
   *  eStep(). */
  void rebuild(const StoredLabels& labels);

  bool keepBest_ = false;
  int nbRedraw_ = 1;
  int minRows_ = 1;
  std::vector<int> counts_;
  std::vector<double> totals_;
  /** The labels of this iteration's draw, of the best draw, and (with
   *  redraws) of the last draw the model could estimate. */
  StoredLabels drawn_, best_, previous_;
  double bestLnLikelihood_ = 0.0;
};

}  // namespace ORB

#endif  // ORB_CLUSTERING_SEMALGO_H
