/* The words the clustering code shares (namespace ORB::Clust): the kinds of
 * ingredients, the initialisation methods, the estimation algorithms and the
 * failure codes of the estimation steps.
 *
 * A failing estimation step throws an `exceptions` value itself, not an
 * object of the ORB::Exception hierarchy: only the initialisation methods and
 * the algorithms catch it, and they turn it into a false result and a text.
 */
#ifndef ORB_CLUSTERING_CLUSTERINGVOCABULARY_H
#define ORB_CLUSTERING_CLUSTERINGVOCABULARY_H

#include <string>

namespace ORB {
namespace Clust {

/** Kind of ingredient (statistical model of one data set). Each kind's
 *  model, name and facts are in its descriptor (models/ModelDescriptors.h),
 *  which also maps names to kinds. */
enum Ingredient : int {
  gamma_ajk_bjk = 0,  ///< Gamma, shape and scale per variable and cluster
  gamma_ajk_bj = 1,   ///< Gamma, shape per variable and cluster, scale per variable
  gaussian_sjk = 2,   ///< diagonal Gaussian, one sd per variable and cluster
  gaussian_s = 3,     ///< diagonal Gaussian, one sd for all variables and clusters
  unknownIngredient = 4,
  // Kinds added later keep the values above unchanged.
  categorical_pjk = 5,  ///< latent class: a level probability per variable and cluster
  poisson_ljk = 6,      ///< counts: a Poisson rate per variable and cluster
  gaussian_Ck = 7,      ///< Gaussian, a full covariance matrix per cluster
  gaussian_C = 8        ///< Gaussian, one full covariance matrix for all clusters
};

/** Initialisation method; the enumerator names are the texts R users give. */
enum initType : int { randomInit = 0, randomClassInit = 1, randomFuzzyInit = 2 };

/** Estimation algorithm. */
enum algoType : int { emAlgo = 0, cemAlgo = 1, semAlgo = 2 };

/** Failure codes of the estimation steps, thrown by value. A fixed
 *  underlying type makes every int a valid value, so an out-of-table code
 *  reaches the "unknown exception" text instead of undefined behaviour. */
enum exceptions : int {
  randomInitFail = 0,
  estimationFail = 1,
  initializeStepFail = 2,
  mStepFail = 3,
  eStepFail = 4,
  cStepFail = 5,
  sStepFail = 6
};

/** Text of a failure code, "unknown exception" for any other value. */
std::string exceptionToString(const exceptions& code);

}  // namespace Clust
}  // namespace ORB

#endif  // ORB_CLUSTERING_CLUSTERINGVOCABULARY_H
