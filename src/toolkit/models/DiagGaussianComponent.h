/* DiagGaussianComponent: one cluster of a diagonal Gaussian model. The
 * log-density of a row is the sum over its columns, in increasing order, of
 * Law::Normal::lpdf(x_j, mu_j, sigma_j), sigma_j being the record's sigma_(j)
 * (Gaussian_sjk) or the model's shared sigma (Gaussian_s). A NaN or infinite
 * value raises the law's domain error. */
#ifndef ORB_MODELS_DIAGGAUSSIANCOMPONENT_H
#define ORB_MODELS_DIAGGAUSSIANCOMPONENT_H

#include "GaussianParameters.h"
#include "IMixtureComponent.h"
#include "statistics/Normal.h"

namespace ORB {

namespace hidden {
inline double sigmaOf(const Gaussian_sjk_Parameters& p, int j) { return p.sigma_.elt(j); }
inline double sigmaOf(const Gaussian_s_Parameters& p, int) { return *p.p_sigma_; }
}  // namespace hidden

template <class Array, class Parameters>
class DiagGaussianComponent : public IMixtureComponent<Array, Parameters> {
  using Base = IMixtureComponent<Array, Parameters>;

 public:
  DiagGaussianComponent(const Array* p_data, Parameters* p_param) : Base(p_data, p_param) {}
  DiagGaussianComponent(const DiagGaussianComponent& other) = default;

  DiagGaussianComponent* clone() const override { return new DiagGaussianComponent(*this); }

  double computeLnLikelihood(const Array2DPoint<double>& rowData) const override {
    const Parameters& P = *this->p_param_;
    double sum = 0.0;
    for (int j = rowData.firstIdxCols(); j <= rowData.lastIdxCols(); ++j)
      sum += Law::Normal::lpdf(rowData.elt(j), P.mean_.elt(j), hidden::sigmaOf(P, j));
    return sum;
  }
};

}  // namespace ORB

#endif  // ORB_MODELS_DIAGGAUSSIANCOMPONENT_H
