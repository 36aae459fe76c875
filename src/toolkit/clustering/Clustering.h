/* Umbrella header of the clustering engine: vocabulary, composers,
 * ingredient contract, estimation algorithms, initialisation methods and
 * their factories. */
#ifndef ORB_CLUSTERING_CLUSTERING_H
#define ORB_CLUSTERING_CLUSTERING_H

#include "CEMAlgo.h"
#include "ClassInit.h"
#include "ClusteringVocabulary.h"
#include "EMAlgo.h"
#include "EstimationFactories.h"
#include "FuzzyInit.h"
#include "IMixture.h"
#include "IMixtureAlgo.h"
#include "IMixtureComposerBase.h"
#include "IMixtureInit.h"
#include "IModelBase.h"
#include "IRunnerBase.h"
#include "MixtureComposer.h"
#include "MixtureComposerFixedProp.h"
#include "RandomInit.h"
#include "SEMAlgo.h"

#endif  // ORB_CLUSTERING_CLUSTERING_H
