/* MixtureComposerFixedProp: the ingredient-list composer with proportions
 * that are not estimated.
 *
 * pStep() does nothing, so the proportions keep the values they were given
 * (1/K after initializeModel, or whatever a caller wrote through p_pk()), and
 * the K - 1 proportions are not counted as free parameters. Everything else
 * is inherited from MixtureComposer.
 */
#ifndef ORB_CLUSTERING_MIXTURECOMPOSERFIXEDPROP_H
#define ORB_CLUSTERING_MIXTURECOMPOSERFIXEDPROP_H

#include "MixtureComposer.h"

namespace ORB {

class MixtureComposerFixedProp : public MixtureComposer {
 public:
  explicit MixtureComposerFixedProp(int nbCluster);
  MixtureComposerFixedProp(const MixtureComposerFixedProp& other);
  virtual ~MixtureComposerFixedProp();

  /** Fails without handler exactly as MixtureComposer::create(). */
  virtual IMixtureComposerBase* create() const override;
  /** Without handler, fails in the copy constructor. */
  virtual IMixtureComposerBase* clone() const override;
  /** The ingredients' free parameters only. */
  virtual int computeNbFreeParameters() const override;
  /** Does nothing: the proportions are fixed. */
  virtual void pStep() override;
};

}  // namespace ORB

#endif  // ORB_CLUSTERING_MIXTURECOMPOSERFIXEDPROP_H
