/* GammaComponent: one cluster of a Gamma model. The log-density of a row is
 * the sum over its columns, in increasing order, of
 * Law::Gamma::lpdf(x_j, a_j, b_j) (shape a, scale b): NaN for a NaN x,
 * -infinity for x < 0 or infinite, and for x = 0 +infinity (a < 1), -ln b
 * (a = 1) or -infinity (a > 1). It never throws. */
#ifndef ORB_MODELS_GAMMACOMPONENT_H
#define ORB_MODELS_GAMMACOMPONENT_H

#include "GammaParameters.h"
#include "IMixtureComponent.h"
#include "statistics/Gamma.h"

namespace ORB {

template <class Array, class Parameters>
class GammaComponent : public IMixtureComponent<Array, Parameters> {
  using Base = IMixtureComponent<Array, Parameters>;

 public:
  GammaComponent(const Array* p_data, Parameters* p_param) : Base(p_data, p_param) {}
  GammaComponent(const GammaComponent& other) = default;

  GammaComponent* clone() const override { return new GammaComponent(*this); }

  double computeLnLikelihood(const Array2DPoint<double>& rowData) const override {
    const Parameters& P = *this->p_param_;
    double sum = 0.0;
    for (int j = rowData.firstIdxCols(); j <= rowData.lastIdxCols(); ++j)
      sum += Law::Gamma::lpdf(rowData.elt(j), P.shape_.elt(j), P.scale(j));
    return sum;
  }
};

}  // namespace ORB

#endif  // ORB_MODELS_GAMMACOMPONENT_H
