/* Categorical law on the indices first..last of a probability vector, as the
 * composer uses it to draw a cluster label from the posterior probabilities.
 * The law copies the probabilities (keeping their index range), normalises
 * them and caches the cumulative probabilities, so that a draw is one uniform
 * and a linear scan. */
#ifndef ORB_STATISTICS_CATEGORICAL_H
#define ORB_STATISTICS_CATEGORICAL_H

#include "IUnivLaw.h"
#include "arrays/Arrays.h"

namespace ORB {
namespace Law {

class Categorical : public IUnivLaw<int> {
 public:
  /** @param probabilities a column vector or a row point (for example a row
   *  of the composer's proportions); copied with its index range.
   *  @throw ORB::invalid_argument when the probabilities sum to 0. */
  explicit Categorical(const Array2DVector<double>& probabilities);
  explicit Categorical(const Array2DPoint<double>& probabilities);
  ~Categorical() override = default;

  const Array2DVector<double>& prob() const { return prob_; }
  const Array2DVector<double>& cumProb() const { return cumProb_; }

  /** Recomputes the cumulative probabilities and normalises both vectors.
   *  @throw ORB::invalid_argument when the total is exactly 0. */
  void computeCumProb();

#ifndef ORB_NO_SHARED_GENERATORS
  int rand() const override;
#endif
  double pdf(const int& k) const override;
  double lpdf(const int& k) const override;
  double cdf(const double& t) const override;
  /** @throw ORB::domain_error when p < 0 or p > 1. */
  int icdf(const double& p) const override;

 private:
  /** First index i in first..last - 1 with u <= F[i], else last. */
  int search(double u) const;

  Array2DVector<double> prob_;
  Array2DVector<double> cumProb_;
};

}  // namespace Law
}  // namespace ORB

#endif  // ORB_STATISTICS_CATEGORICAL_H
