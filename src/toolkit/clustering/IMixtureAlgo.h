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
 * An optional collapse watch runs after every iteration's E-step: when it
 * describes a collapse (a non-empty text), the run stops there and fails
 * with that text, so that a host spends no further iteration on an
 * estimate it would reject at the end.
 */
#ifndef ORB_CLUSTERING_IMIXTUREALGO_H
#define ORB_CLUSTERING_IMIXTUREALGO_H

#include <functional>
#include <string>

#include "IMixtureComposerBase.h"
#include "IRunnerBase.h"

namespace ORB {

class IMixtureAlgo : public IRunnerBase {
 public:
  /** Called before every iteration; whatever it throws leaves run(). */
  typedef void (*IterationCheck)();
  /** Called after every iteration's E-step: empty while the estimate is
   *  sound, otherwise what collapsed; the run's error message is then this
   *  prefix and that text. */
  static constexpr const char* kCollapsePrefix = "it is degenerate: ";
  typedef std::function<std::string(IMixtureComposerBase&)> CollapseWatch;

  virtual IMixtureAlgo* clone() const override = 0;

  void setModel(IMixtureComposerBase* p_model) { p_model_ = p_model; }
  void setNbIterMax(int nbIterMax) { nbIterMax_ = nbIterMax; }
  void setEpsilon(double epsilon) { epsilon_ = epsilon; }
  /** Null (the default) checks nothing. */
  void setIterationCheck(IterationCheck check) { iterationCheck_ = check; }
  /** An empty watch (the default) watches nothing. */
  void setCollapseWatch(CollapseWatch watch) { collapseWatch_ = std::move(watch); }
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
  CollapseWatch collapseWatch_;

  void checkIteration() const {
    if (iterationCheck_) iterationCheck_();
  }
  /** True (with the error message set) when the watch sees a collapse. */
  bool collapsed() {
    if (!collapseWatch_) return false;
    const std::string what = collapseWatch_(*p_model_);
    if (what.empty()) return false;
    errorMessage_ = kCollapsePrefix + what;
    return true;
  }
};

}  // namespace ORB

#endif  // ORB_CLUSTERING_IMIXTUREALGO_H
