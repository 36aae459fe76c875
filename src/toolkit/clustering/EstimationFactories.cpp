/*
 * Maps enumerators to new heap objects and configures them before handing them over. createInit
 * builds its inner algorithm through createAlgo, so both share one mapping.
 */
#include "EstimationFactories.h"

#include "CEMAlgo.h"
#include "ClassInit.h"
#include "EMAlgo.h"
#include "FuzzyInit.h"
#include "RandomInit.h"
#include "SEMAlgo.h"

namespace ORB {
namespace Clust {

IMixtureAlgo* createAlgo(algoType algo, int nbIterMax, double epsilon) {
  IMixtureAlgo* p_algo = nullptr;
  switch (algo) {
    case emAlgo:
      p_algo = new EMAlgo();
      break;
    case cemAlgo:
      p_algo = new CEMAlgo();
      break;
    case semAlgo:
      p_algo = new SEMAlgo();
      break;
    default:
      // Leaves before the setters below, which would dereference a null pointer.
      return nullptr;
  }
  p_algo->setNbIterMax(nbIterMax);
  p_algo->setEpsilon(epsilon);
  return p_algo;
}

IMixtureInit* createInit(initType init, int nbTry, algoType algo, int nbIterMax, double epsilon) {
  IMixtureInit* p_init = nullptr;
  switch (init) {
    case randomInit:
      p_init = new RandomInit();
      break;
    case randomClassInit:
      p_init = new ClassInit();
      break;
    case randomFuzzyInit:
      p_init = new FuzzyInit();
      break;
    default:
      // Returns before createAlgo is called, so no algorithm is left without an owner.
      return nullptr;
  }
  p_init->setNbTry(nbTry);
  // An unknown algo passes null here and the initialisation is still returned, so a non-null
  // result does not prove algo valid.
  p_init->setInitAlgo(createAlgo(algo, nbIterMax, epsilon));
  return p_init;
}

}  // namespace Clust
}  // namespace ORB
