/* MixtureComposer: a mixture of independent ingredients, one per data set.
 *
 * The data sets are independent given the cluster, so the component
 * log-density of a sample is the sum of the ingredients' log-densities, and
 * every estimation, imputation and sampling step is forwarded to each
 * ingredient in registration order (stopping at the first exception, which
 * propagates). The composer owns its ingredients; it only knows the data
 * handler, which must outlive it.
 *
 * Typical use:
 *
 *   ORB::MixtureComposer composer(K);
 *   composer.setDataHandler(&handler);
 *   composer.registerIngredient(p_ingredient);   // now owned
 *   composer.setIngredientData();
 *   composer.initializeModel();
 *   // ... an initialisation method and an algorithm drive the steps
 */
#ifndef ORB_CLUSTERING_MIXTURECOMPOSER_H
#define ORB_CLUSTERING_MIXTURECOMPOSER_H

#include <ostream>
#include <string>
#include <vector>

#include "ClusteringVocabulary.h"
#include "IMixture.h"
#include "IMixtureComposerBase.h"

namespace ORB {

class IDataHandler;

class MixtureComposer : public IMixtureComposerBase {
 public:
  explicit MixtureComposer(int nbCluster);
  /** Copies the base and the handler address, and clones every ingredient
   *  (attached to the copy and model-initialised). Throws without handler. */
  MixtureComposer(const MixtureComposer& other);
  MixtureComposer& operator=(const MixtureComposer&) = delete;
  /** Deletes every ingredient. */
  virtual ~MixtureComposer();

  /** A model-initialised composer on the same handler with one fresh
   *  ingredient (create()) per ingredient of this one. */
  virtual IMixtureComposerBase* create() const override;
  virtual IMixtureComposerBase* clone() const override;
  virtual void randomInit() override;
  virtual void mStep() override;
  virtual double lnComponentProbability(int i, int k) override;
  /** 0.0 plus each ingredient's block, added in list order: the same bits
   *  as lnComponentProbability(i, k). */
  virtual void lnComponentProbabilities(int first, int last, double* out, int ld) override;
  /** Forwards to every ingredient and sizes one ingredient block per thread. */
  virtual void prepareLnComponentProbabilities(int nbThread, int nbRowMax) override;
  virtual void writeParameters(std::ostream& os) const override;
  /** The K - 1 free proportions plus the ingredients' parameters. */
  virtual int computeNbFreeParameters() const override;
  /** lnLikelihood() + lnPrior() under a prior, lnLikelihood() without. */
  virtual double lnPenalizedLikelihood() const override;
  /** Takes n from the handler, lets every ingredient fetch its data and
   *  initialise, then sizes the composer's arrays. */
  virtual void initializeModel() override;
  /** pStep(), then each ingredient's first estimation. */
  virtual void initializeStep() override;
  virtual void finalizeStep() override;
  virtual void imputationStep() override;
  virtual void samplingStep() override;

  void setDataHandler(const IDataHandler* p_handler) { p_handler_ = p_handler; }
  const IDataHandler* p_handler() const { return p_handler_; }
  /** Appends the ingredient (the composer now owns it) and attaches it;
   *  a null pointer is a runtime_error ("ingredient is not set"). */
  void registerIngredient(IMixture* p_ingredient);
  /** Registers the toolkit ingredient of kind idModel (kinds 0 to 3) for the
   *  data set idName; does nothing for any other kind. */
  void createIngredient(Clust::Ingredient idModel, const std::string& idName);
  /** One toolkit ingredient per data set of the handler, in ascending order
   *  of id; data sets whose model name is not in the table are skipped. */
  void createIngredients();
  /** setData() of each ingredient, in registration order. */
  void setIngredientData();
  const std::vector<IMixture*>& ingredients() const { return ingredients_; }
  /** The prior of every ingredient's M-step, those created later and the
   *  copies' included (MixturePrior.h; inactive by default). */
  void setPrior(const MixturePrior& prior);
  const MixturePrior& prior() const { return prior_; }
  /** The sum of the ingredients' log prior densities (IMixture::lnPrior). */
  double lnPrior() const;
  int nbIngredient() const { return static_cast<int>(ingredients_.size()); }

 protected:
  /** Sum of the ingredients' free parameters. */
  int nbIngredientFreeParameters() const;
  /** Completes a composer made by create(): this composer's handler and
   *  counts, one created ingredient per ingredient of this one, and the base
   *  initialisation. Deletes @p p_new and rethrows when a step fails. */
  void completeCreated(MixtureComposer* p_new) const;

  const IDataHandler* p_handler_;
  std::vector<IMixture*> ingredients_;
  /** One ingredient's block per thread while the blocks are added (K x
   *  ingredientBlockRows_ each); sized before the E-step. */
  std::vector<double> ingredientBlock_;
  int ingredientBlockRows_ = 0;
  MixturePrior prior_;

 private:
  void deleteIngredients();
};

}  // namespace ORB

#endif  // ORB_CLUSTERING_MIXTURECOMPOSER_H
