/* Parameter records of the diagonal Gaussian models: one point (one row,
 * one column per data variable) per parameter, and the column range the
 * points were last sized for. */
#ifndef ORB_MODELS_GAUSSIANPARAMETERS_H
#define ORB_MODELS_GAUSSIANPARAMETERS_H

#include "arrays/Arrays.h"

namespace ORB {

/** Means and standard deviations of one cluster (Gaussian_sjk). */
struct Gaussian_sjk_Parameters {
  Range range_;
  Array2DPoint<double> mean_;
  Array2DPoint<double> sigma_;

  /** Columns J with the neutral values: mean 0, standard deviation 1. */
  void resize(Range const& J) {
    range_ = J;
    mean_.resize(J);
    mean_ = 0.0;
    sigma_.resize(J);
    sigma_ = 1.0;
  }
};

/** Means of one cluster and the address of the model's shared standard
 *  deviation (Gaussian_s; null until initializeModel, not owned). */
struct Gaussian_s_Parameters {
  Range range_;
  Array2DPoint<double> mean_;
  double* p_sigma_ = nullptr;

  /** Columns J with mean 0. */
  void resize(Range const& J) {
    range_ = J;
    mean_.resize(J);
    mean_ = 0.0;
  }
};

}  // namespace ORB

#endif  // ORB_MODELS_GAUSSIANPARAMETERS_H
