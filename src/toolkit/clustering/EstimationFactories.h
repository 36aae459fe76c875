/* Factories of the estimation algorithms and initialisation methods.
 *
 * The strategies never construct a runner directly: they name it with the
 * vocabulary of ClusteringVocabulary.h. The result is a new object on the
 * heap, attached to no composer and owned by the caller; a value outside the
 * enumeration gives a null pointer. Numeric arguments are stored unchecked.
 */
#ifndef ORB_CLUSTERING_ESTIMATIONFACTORIES_H
#define ORB_CLUSTERING_ESTIMATIONFACTORIES_H

#include "ClusteringVocabulary.h"
#include "IMixtureAlgo.h"
#include "IMixtureInit.h"

namespace ORB {
namespace Clust {

/** EMAlgo, CEMAlgo or SEMAlgo with @p nbIterMax and @p epsilon. */
IMixtureAlgo* createAlgo(algoType algo, int nbIterMax, double epsilon);

/** RandomInit, ClassInit or FuzzyInit with @p nbTry attempts, owning
 *  createAlgo(algo, nbIterMax, epsilon) (none when that is null). */
IMixtureInit* createInit(initType init, int nbTry, algoType algo, int nbIterMax, double epsilon);

}  // namespace Clust
}  // namespace ORB

#endif  // ORB_CLUSTERING_ESTIMATIONFACTORIES_H
