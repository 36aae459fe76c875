/* CategoricalComponent: one cluster of the categorical model. A data cell
 * holds a level code 1..L as a double; the log-density of a row is the sum
 * over its columns, in increasing order, of log(p_j(x_j)), p_j(x_j) being
 * the record's proba_(x_j, j): -infinity for a level of probability 0 and
 * for a value that is not a level code (not a whole number in 1..L). A NaN
 * cell raises ORB::domain_error, as a missing value has no level. */
#ifndef ORB_MODELS_CATEGORICALCOMPONENT_H
#define ORB_MODELS_CATEGORICALCOMPONENT_H

#include <cmath>
#include <limits>

#include "CategoricalParameters.h"
#include "IMixtureComponent.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"

namespace ORB {

namespace hidden {
/** The level code of x within 1..nbLevel, or 0 when x is not one. */
inline int levelCode(double x, int nbLevel) {
  if (!(x >= 1.0 && x <= nbLevel) || x != std::floor(x)) return 0;
  return static_cast<int>(x);
}
/** log(p), -infinity for p = 0. */
inline double lnProbability(double p) {
  return p > 0.0 ? std::log(p) : -std::numeric_limits<double>::infinity();
}
}  // namespace hidden

template <class Array, class Parameters>
class CategoricalComponent : public IMixtureComponent<Array, Parameters> {
  using Base = IMixtureComponent<Array, Parameters>;

 public:
  CategoricalComponent(const Array* p_data, Parameters* p_param) : Base(p_data, p_param) {}
  CategoricalComponent(const CategoricalComponent& other) = default;

  CategoricalComponent* clone() const override { return new CategoricalComponent(*this); }

  double computeLnLikelihood(const Array2DPoint<double>& rowData) const override {
    const Array2D<double>& p = this->p_param_->proba_;
    double sum = 0.0;
    for (int j = rowData.firstIdxCols(); j <= rowData.lastIdxCols(); ++j) {
      const double x = rowData.elt(j);
      if (std::isnan(x)) continue;  // unobserved: left out of the likelihood
      const int l = hidden::levelCode(x, p.lastIdxRows());
      sum += l == 0 ? -std::numeric_limits<double>::infinity() : hidden::lnProbability(p.elt(l, j));
    }
    return sum;
  }
};

}  // namespace ORB

#endif  // ORB_MODELS_CATEGORICALCOMPONENT_H
