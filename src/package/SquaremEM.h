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

  std::vector<Scale> scales_;
  std::vector<ORB::Range> rows_, cols_;  // per table
  /** The covariance tables (full-covariance models): where each starts in
   *  a point, and d; a jump is admissible only if every covariance stays
   *  positive definite. */
  std::vector<std::pair<std::size_t, int> > covariances_;
  Point theta0_, theta1_, theta2_, jump_;
  ORB::Array2D<double> first_, second_;
  int nbJump_ = 0, nbDropped_ = 0, iterations_ = 0;
};

}  // namespace korv

#endif  // KORV_SQUAREMEM_H
