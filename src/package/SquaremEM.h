/* korv::SquaremEM: EM accelerated by SQUAREM (Varadhan and Roland 2008,
 * the steplength of their scheme S3), with a monotone safeguard.
 *
 * A cycle starts from the parameters theta0 of the composer's current
 * state (its E-step done), takes two EM iterations theta1 = F(theta0),
 * theta2 = F(theta1), and with r = theta1 - theta0, v = theta2 - 2 theta1 +
 * theta0 and alpha = sqrt(|r|^2 / |v|^2) (at least 1, at most a bound that
 * grows fourfold each time alpha reaches it) jumps to
 * theta' = theta0 + 2 alpha r + alpha^2 v, then takes one EM iteration from
 * there (the stabilisation). The parameters are extrapolated on scales where
 * any value is admissible: a standard deviation, a Gamma shape and scale, a
 * Poisson rate and a level probability by their logarithms (a value of 0
 * stays 0; the jump's level tables need not sum to 1, as only the
 * stabilising iteration's estimate, which does, is kept), the means as they
 * are; the proportions as they are, the jump being shortened (alpha halved
 * towards 1) while one of them would leave (0, 1], then renormalised. The safeguard: a jump that is
 * not admissible after a few halvings, whose log-likelihood is not finite, that collapses, or whose
 * stabilised log-likelihood is below theta1's, is dropped: the cycle ends at theta2, the bound
 * falls back. theta2's own E-step is taken only then (or when there is no jump): a cycle with a
 * kept jump costs three E-steps and three M-steps. So the log-likelihood never decreases from cycle
 * to cycle, as plain EM's never does from iteration to iteration.
 *
 * Pattern moves (Hooke and Jeeves 1961): every kPatternCycles cycles, the
 * displacement D = theta - anchor those cycles made (the anchor is where
 * they began) is tried again from theta at lengths 1, 2, 4, ... (at most
 * kPatternTries), each trial judged after one stabilising EM iteration;
 * the last trial that raised the objective is kept, or theta when none did.
 * Where two components share one cluster and one slowly drains into the
 * other, the cycles follow a long, curved ridge: each jump of SQUAREM is
 * short, as the fast directions' oscillation dominates its second
 * difference, while the drift over several cycles points along the ridge.
 * A move costs two E-steps per trial, and one more when the last trial
 * lost; it never lowers the objective, and the bound on alpha starts again
 * from 1 after it.
 *
 * The log-likelihood compared is the composer's penalised one (the
 * objective of EM under a prior; the log-likelihood itself without one).
 * Every E-step counts as one iteration against nbIterMax; the run stops
 * when a cycle gains less than epsilon, or when one of its EM iterations
 * decreases the log-likelihood (rounding, at the maximum).
 * The collapse watch runs after every E-step of an EM iteration; a collapse
 * fails the run as in EMAlgo.
 *
 * On a composer whose ingredients are not all this package's bridges (the
 * toolkit's bridges that draw missing cells export no parameters) the run is
 * plain EM with the same stop.
 */
#ifndef KORV_SQUAREMEM_H
#define KORV_SQUAREMEM_H

#include <utility>
#include <vector>

#include "arrays/Arrays.h"
#include "clustering/IMixtureAlgo.h"

namespace korv {

class SquaremEM : public ORB::IMixtureAlgo {
 public:
  SquaremEM() : ORB::IMixtureAlgo() {}
  SquaremEM(const SquaremEM& other) = default;
  virtual SquaremEM* clone() const override { return new SquaremEM(*this); }
  virtual bool run() override;

  /** The jumps taken and dropped by the last run(). */
  int nbJump() const { return nbJump_; }
  int nbDropped() const { return nbDropped_; }
  /** The pattern moves tried and kept by the last run(). */
  int nbPatternMove() const { return nbPatternMove_; }
  int nbPatternKept() const { return nbPatternKept_; }
  /** Cycles between pattern moves; 0 makes none. */
  void setPatternCycles(int nbCycle) { patternCycles_ = nbCycle; }

 private:
  /** One value per parameter: the proportions, then each ingredient's two
   *  tables in column-major order. */
  struct Point {
    std::vector<double> values;
  };
  /** How a parameter is extrapolated. */
  enum Scale : unsigned char { fixed, linear, logarithm, unit };

  /** The layout of the parameters (their scales and the tables' shapes);
   *  false when some ingredient exports none. */
  bool describe();
  void save(Point& point);
  void load(const Point& point);
  /** pStep, imputation, mStep, eStep; false (run stopped) on a collapse. */
  bool emIteration();
  /** theta0 + 2 a r + a^2 v into `out`; false when not admissible. */
  bool extrapolate(double alpha, Point& out) const;
  /** Proportions renormalised, each variable's level probabilities
   *  normalised; false when a proportion leaves (0, 1], an entry is NaN or
   *  +Inf, or a covariance is not positive definite. */
  bool admissible(Point& point) const;
  /** Every covariance of `point` positive definite. */
  bool covariancesPositiveDefinite(const Point& point) const;
  /** The pattern move from the composer's state (its E-step done, of
   *  objective `current`, updated) along its displacement from `anchor`;
   *  false (run stopped) on a collapse of the state it ends on. */
  bool patternMove(const Point& anchor, double& current);

  std::vector<Scale> scales_;
  std::vector<ORB::Range> rows_, cols_;  // per table
  /** The covariance tables (full-covariance models): where each starts in
   *  a point, and d; a jump is admissible only if every covariance stays
   *  positive definite. */
  std::vector<std::pair<std::size_t, int> > covariances_;
  /** The level tables of the categorical models: where each starts in a
   *  point, and its variables' numbers of levels (K rows, the levels of the
   *  variables side by side, column major). */
  struct LevelBlock {
    std::size_t start;
    std::vector<int> levels;
  };
  std::vector<LevelBlock> levelBlocks_;
  Point theta0_, theta1_, theta2_, jump_, anchor_, best_;
  ORB::Array2D<double> first_, second_;
  int nbJump_ = 0, nbDropped_ = 0, iterations_ = 0;
  int patternCycles_ = 10;
  int nbPatternMove_ = 0, nbPatternKept_ = 0;
};

}  // namespace korv

#endif  // KORV_SQUAREMEM_H
