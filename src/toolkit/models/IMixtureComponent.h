/* IMixtureComponent: the component of one cluster in a mixture model.
 *
 * A component knows the data (not owned; every component of a model points
 * at the same array) and owns its parameter record, a plain structure of
 * parameter points (one row, one column per data variable). Its only
 * computation is the log-density of one data row, through the family's law
 * cell by cell: this is the reference path; the models evaluate the same
 * values with cached constants (see Gaussian_sjk.h, Gamma_ajk_bjk.h).
 */
#ifndef ORB_MODELS_IMIXTURECOMPONENT_H
#define ORB_MODELS_IMIXTURECOMPONENT_H

#include <memory>

#include "arrays/Arrays.h"

namespace ORB {

template <class Array, class Parameters>
class IMixtureComponent {
 public:
  virtual ~IMixtureComponent() {}
  /** Same data pointer, a copy of the record (pointers to shared
   *  parameters are copied as pointers: the owning model re-points them). */
  virtual IMixtureComponent* clone() const = 0;
  /** Log-density of one data row under this component. */
  virtual double computeLnLikelihood(const Array2DPoint<double>& rowData) const = 0;

  const Array* p_data_;
  std::unique_ptr<Parameters> p_param_;

 protected:
  /** Takes ownership of p_param. */
  IMixtureComponent(const Array* p_data, Parameters* p_param)
      : p_data_(p_data), p_param_(p_param) {}
  IMixtureComponent(const IMixtureComponent& other)
      : p_data_(other.p_data_), p_param_(new Parameters(*other.p_param_)) {}
  IMixtureComponent& operator=(const IMixtureComponent&) = delete;
};

}  // namespace ORB

#endif  // ORB_MODELS_IMIXTURECOMPONENT_H
