/* Parameter record of the Poisson model: one rate per variable of a
 * cluster. */
#ifndef ORB_MODELS_POISSONPARAMETERS_H
#define ORB_MODELS_POISSONPARAMETERS_H

#include "arrays/Arrays.h"

namespace ORB {

/** Rates lambda_j of one cluster (Poisson_ljk). */
struct Poisson_ljk_Parameters {
  Range range_;
  Array2DPoint<double> lambda_;

  /** Columns J with the neutral rate 1. */
  void resize(Range const& J) {
    range_ = J;
    lambda_.resize(J);
    lambda_ = 1.0;
  }
};

}  // namespace ORB

#endif  // ORB_MODELS_POISSONPARAMETERS_H
