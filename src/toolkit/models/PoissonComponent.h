/* PoissonComponent: one cluster of the Poisson model. The log-density of a
 * row is the sum over its columns, in increasing order, of
 * Funct::poissonLnPdf(x_j, lambda_j) (Loader's saddle-point form): -infinity
 * for x < 0, and for x > 0 under lambda = 0; 0 for x = 0 under lambda = 0.
 * A NaN cell raises ORB::domain_error, as for the other models. */
#ifndef ORB_MODELS_POISSONCOMPONENT_H
#define ORB_MODELS_POISSONCOMPONENT_H

#include <cmath>

#include "IMixtureComponent.h"
#include "PoissonParameters.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"
#include "statistics/PoissonFunctions.h"

namespace ORB {

template <class Array, class Parameters>
class PoissonComponent : public IMixtureComponent<Array, Parameters> {
  using Base = IMixtureComponent<Array, Parameters>;

 public:
  PoissonComponent(const Array* p_data, Parameters* p_param) : Base(p_data, p_param) {}
  PoissonComponent(const PoissonComponent& other) = default;

  PoissonComponent* clone() const override { return new PoissonComponent(*this); }

  double computeLnLikelihood(const Array2DPoint<double>& rowData) const override {
    const Parameters& P = *this->p_param_;
    double sum = 0.0;
    for (int j = rowData.firstIdxCols(); j <= rowData.lastIdxCols(); ++j) {
      const double x = rowData.elt(j);
      if (std::isnan(x)) {
        throw domain_error(errorMessage("PoissonComponent::computeLnLikelihood",
                                        "a missing value has no density", x));
      }
      sum += Funct::poissonLnPdf(x, P.lambda_.elt(j));
    }
    return sum;
  }
};

}  // namespace ORB

#endif  // ORB_MODELS_POISSONCOMPONENT_H
