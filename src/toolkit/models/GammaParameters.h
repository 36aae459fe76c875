/* Parameter records of the Gamma models. Besides shape and scale a record
 * keeps the weighted moments of its cluster (mean, mean of the logarithms,
 * variance), recomputed by every estimation and then turned into the shape
 * and scale. */
#ifndef ORB_MODELS_GAMMAPARAMETERS_H
#define ORB_MODELS_GAMMAPARAMETERS_H

#include "arrays/Arrays.h"

namespace ORB {

template <class Derived>
struct GammaParametersBase {
  Range range_;
  Array2DPoint<double> mean_;
  Array2DPoint<double> meanLog_;
  Array2DPoint<double> variance_;

 protected:
  /** Columns J with the neutral moments: mean 1, mean log 0, variance 1. */
  void resizeMoments(Range const& J) {
    range_ = J;
    mean_.resize(J);
    mean_ = 1.0;
    meanLog_.resize(J);
    meanLog_ = 0.0;
    variance_.resize(J);
    variance_ = 1.0;
  }
};

/** Shape and scale per variable (Gamma_ajk_bjk). */
struct Gamma_ajk_bjk_Parameters : GammaParametersBase<Gamma_ajk_bjk_Parameters> {
  Array2DPoint<double> shape_;
  Array2DPoint<double> scale_;

  /** Columns J, neutral moments, shape 1 and scale 1. */
  void resize(Range const& J) {
    resizeMoments(J);
    shape_.resize(J);
    shape_ = 1.0;
    scale_.resize(J);
    scale_ = 1.0;
  }
  double scale(int j) const { return scale_.elt(j); }
};

/** Shape per variable and the address of the model's point of scales shared
 *  by all clusters (Gamma_ajk_bj; not owned). */
struct Gamma_ajk_bj_Parameters : GammaParametersBase<Gamma_ajk_bj_Parameters> {
  Array2DPoint<double> shape_;
  Array2DPoint<double>* p_scale_ = nullptr;

  /** Columns J, neutral moments and shape 1 (the shared scales are the
   *  model's). */
  void resize(Range const& J) {
    resizeMoments(J);
    shape_.resize(J);
    shape_ = 1.0;
  }
  double scale(int j) const { return p_scale_->elt(j); }
};

}  // namespace ORB

#endif  // ORB_MODELS_GAMMAPARAMETERS_H
