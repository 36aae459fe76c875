/* Parameter record of the categorical (latent class) model: for one cluster,
 * a probability for every level of every variable. */
#ifndef ORB_MODELS_CATEGORICALPARAMETERS_H
#define ORB_MODELS_CATEGORICALPARAMETERS_H

#include "arrays/Arrays.h"

namespace ORB {

/** proba_(l, j) = P(x_j = l) in the cluster: rows 1..L (L the largest number
 *  of levels among the variables; the rows beyond a variable's own number of
 *  levels hold 0), one column per data variable. */
struct Categorical_pjk_Parameters {
  Range range_;
  Array2D<double> proba_;

  /** Columns J and no level yet: the model sizes the levels from the data
   *  (Categorical_pjk::initializeModel) with equal probabilities. */
  void resize(Range const& J) {
    range_ = J;
    proba_.resize(Range(1, 0), J);
  }
};

}  // namespace ORB

#endif  // ORB_MODELS_CATEGORICALPARAMETERS_H
