/* Umbrella header of the mixture models: the framework (model base,
 * component, estimation-function template), the diagonal Gaussian models
 * Gaussian_sjk and Gaussian_s, the full-covariance Gaussian models
 * Gaussian_Ck and Gaussian_C, the Gamma models Gamma_ajk_bjk and
 * Gamma_ajk_bj, the categorical model Categorical_pjk and the Poisson model
 * Poisson_ljk. */
#ifndef ORB_MODELS_MODELS_H
#define ORB_MODELS_MODELS_H

#include "CategoricalComponent.h"
#include "CategoricalKernel.h"
#include "CategoricalModelImpl.h"
#include "CategoricalParameters.h"
#include "Categorical_pjk.h"
#include "ColumnSums.h"
#include "DiagGaussianComponent.h"
#include "FullGaussianAlgebra.h"
#include "FullGaussianModelImpl.h"
#include "GammaComponent.h"
#include "GammaKernel.h"
#include "GammaModelImpl.h"
#include "GammaParameters.h"
#include "GammaShapeFunctions.h"
#include "GammaUtil.h"
#include "Gamma_ajk_bj.h"
#include "Gamma_ajk_bjk.h"
#include "GaussianKernel.h"
#include "GaussianModelImpl.h"
#include "GaussianParameters.h"
#include "GaussianUtil.h"
#include "Gaussian_Ck.h"
#include "Gaussian_s.h"
#include "Gaussian_sjk.h"
#include "IMixtureComponent.h"
#include "IMixtureModel.h"
#include "MixtureModelImpl.h"
#include "PoissonComponent.h"
#include "PoissonKernel.h"
#include "PoissonModelImpl.h"
#include "PoissonParameters.h"
#include "Poisson_ljk.h"

#endif  // ORB_MODELS_MODELS_H
