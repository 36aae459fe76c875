/* korv::MixtureComposer: the toolkit's ingredient-list composer whose
 * ingredients are the package layer's bridges, built from the R data
 * handler's data sets, and whose copies (create(), clone()) are again
 * package-layer composers. It keeps one thing of its own: each data
 * column's standard deviation over all rows, which the degeneracy checks
 * (Degeneracy.h) read at every iteration and which would otherwise cost a
 * pass over the data each time.
 */
#ifndef KORV_MIXTURECOMPOSER_H
#define KORV_MIXTURECOMPOSER_H

#include <string>
#include <vector>

#include "IMixture.h"
#include "clustering/ClusteringVocabulary.h"
#include "clustering/MixtureComposer.h"

namespace korv {

class MixtureComposer : public ORB::MixtureComposer {
 public:
  explicit MixtureComposer(int nbCluster) : ORB::MixtureComposer(nbCluster) {}
  virtual ~MixtureComposer() {}

  /** One ingredient per data set of the handler, in ascending order of id:
   *  the package layer's bridge, whose data keep their missing cells as NaN
   *  (left out of the likelihood), and, when `sampleMissing`, for every data
   *  set that holds a missing value, the same bridge under its sampling
   *  policy, which fills and draws missing values itself. A data set whose
   *  model name no descriptor has is skipped. */
  void createKorvaneIngredients(bool sampleMissing = false);

  /** releaseData() on every ingredient built by this package (a bridge
   *  that draws its missing cells keeps its data: their filled cells are
   *  part of the results). */
  void releaseIngredientData();
  virtual ORB::IMixtureComposerBase* create() const override;
  virtual ORB::IMixtureComposerBase* clone() const override;

  /** The standard deviation over all rows of each data column of ingredient
   *  l (ORB::Stat::varianceSafe, NaN cells left out), computed on the first
   *  call and kept until the data are released; null for an ingredient
   *  whose data the estimation changes (a toolkit bridge drawing its
   *  missing cells) or that has no real-valued data. */
  const std::vector<double>* columnSpreads(std::size_t l) const;

 protected:
  MixtureComposer(const MixtureComposer& other)
      : ORB::MixtureComposer(other), spreads_(other.spreads_), hasSpreads_(other.hasSpreads_) {}

 private:
  mutable std::vector<std::vector<double> > spreads_;
  mutable std::vector<unsigned char> hasSpreads_;
};

namespace Clust {

/** A new package-layer ingredient for every kind of the known models
 *  (models/ModelDescriptors.h), owned by the caller and attached to no
 *  composer, which fills and draws its missing cells when `drawMissing`;
 *  a null pointer for any other kind. Neither prints nor throws (but for
 *  memory). */
IMixture* createKorvaneIngredient(ORB::Clust::Ingredient idModel, const std::string& id,
                                  int nbCluster, bool drawMissing = false);

}  // namespace Clust

}  // namespace korv

#endif  // KORV_MIXTURECOMPOSER_H
