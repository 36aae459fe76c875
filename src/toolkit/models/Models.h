/* Umbrella header of the mixture models: the framework (model base,
 * component, estimation-function template), the diagonal Gaussian models
 * Gaussian_sjk and Gaussian_s, the full-covariance Gaussian models
 * Gaussian_Ck and Gaussian_C, the Gamma models Gamma_ajk_bjk and
 * Gamma_ajk_bj, the categorical model Categorical_pjk and the Poisson model
 * Poisson_ljk. */
#ifndef ORB_MODELS_MODELS_H
#define ORB_MODELS_MODELS_H

#include "MixtureModelImpl.h"
#include "IMixtureComponent.h"
#include "IMixtureModel.h"
#include "ColumnSums.h"

#include "GaussianParameters.h"
#include "DiagGaussianComponent.h"
#include "GaussianUtil.h"
#include "GaussianModelImpl.h"
#include "GaussianKernel.h"
#include "Gaussian_sjk.h"
#include "Gaussian_s.h"
#include "FullGaussianAlgebra.h"
#include "FullGaussianModelImpl.h"
#include "Gaussian_Ck.h"

#include "GammaParameters.h"
#include "GammaComponent.h"
#include "GammaShapeFunctions.h"
#include "GammaUtil.h"
#include "GammaModelImpl.h"
#include "GammaKernel.h"
#include "Gamma_ajk_bjk.h"
#include "Gamma_ajk_bj.h"

#include "CategoricalParameters.h"
#include "CategoricalComponent.h"
#include "CategoricalModelImpl.h"
#include "CategoricalKernel.h"
#include "Categorical_pjk.h"

#include "PoissonParameters.h"
#include "PoissonComponent.h"
#include "PoissonModelImpl.h"
#include "PoissonKernel.h"
#include "Poisson_ljk.h"

#endif  // ORB_MODELS_MODELS_H
