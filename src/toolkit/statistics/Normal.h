/* Normal law N(mu, sigma^2), sigma the standard deviation; sigma = 0 is a
 * degenerate law at mu.
 *
 * cdf: W. J. Cody (1969), "Rational Chebyshev approximations for the error
 * function", written for the normal argument, three ranges |z| <= 0.46875 sqrt 2,
 * <= 4 and beyond. icdf: P. J. Acklam's rational approximation of the normal
 * quantile (relative error 1.15e-9) followed by one Halley step on Cody's cdf,
 * which brings it to a few ulps in the central region.
 */
#ifndef ORB_STATISTICS_NORMAL_H
#define ORB_STATISTICS_NORMAL_H

#include "IUnivLaw.h"

namespace ORB {
namespace Law {

class Normal : public IUnivLaw<double> {
 public:
  /** @throw ORB::domain_error when mu or sigma is not finite or sigma < 0. */
  Normal(const double& mu = 0.0, const double& sigma = 1.0);
  ~Normal() override = default;

  double mu() const { return mu_; }
  double sigma() const { return sigma_; }

  double rand() const override;
  double pdf(const double& x) const override;
  double lpdf(const double& x) const override;
  double cdf(const double& t) const override;
  double icdf(const double& p) const override;

  static double rand(const double& mu, const double& sigma);
  static double pdf(const double& x, const double& mu, const double& sigma);
  static double lpdf(const double& x, const double& mu, const double& sigma);
  static double cdf(const double& t, const double& mu, const double& sigma);
  static double icdf(const double& p, const double& mu, const double& sigma);

 private:
  double mu_;
  double sigma_;
};

}  // namespace Law
}  // namespace ORB

#endif  // ORB_STATISTICS_NORMAL_H
