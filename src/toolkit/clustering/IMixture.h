/* IMixture: the contract of an ingredient of a mixture.
 *
 * An ingredient models one data set (a group of variables with one
 * statistical model) for all K clusters at once. The composer knows nothing
 * about data or models: it adds the ingredients' component log-densities,
 * asks them to estimate, impute, sample and print, and lends them its
 * proportions, posterior probabilities and partition through p_pk(),
 * p_tik() and p_zi(). The ingredient does not own its composer and must not
 * outlive it; a copy is attached to no composer until setMixtureComposer.
 *
 * Failures: an estimation step that cannot proceed throws a
 * Clust::exceptions value; structural errors (no composer, no data) throw the
 * toolkit's exceptions.
 */
#ifndef ORB_CLUSTERING_IMIXTURE_H
#define ORB_CLUSTERING_IMIXTURE_H

#include <cstddef>
#include <ostream>
#include <string>

#include "IMixtureComposerBase.h"
#include "MixturePrior.h"
#include "statistics/LawStreams.h"

namespace ORB {

class IMixture {
 public:
  virtual ~IMixture() {}

  /** Same identifier, K, data and parameters; not attached. */
  virtual IMixture* clone() const = 0;
  /** Same kind, identifier and K with fresh parameters; not attached, but
   *  already referring to its data. */
  virtual IMixture* create() const = 0;
  /** Checks the attachment and sizes the model for n samples, K clusters. */
  virtual void initializeModel() = 0;
  /** First estimation of the parameters from the composer's tik. */
  virtual void initializeStep() = 0;
  /** Random parameters for every cluster, drawn from @p streams only. */
  virtual void randomInit(const LawStreams& streams) = 0;
  /** Fills missing values with values computed from tik and the parameters. */
  virtual void imputationStep() {}
  /** Fills missing values with random draws from @p streams only (SEM's
   *  sampling step). */
  virtual void samplingStep(const LawStreams& /*streams*/) {}
  /** The M-step: estimation of the parameters from the composer's tik. */
  virtual void paramUpdateStep() = 0;
  virtual void storeIntermediateResults(int) {}
  virtual void finalizeStep() {}
  /** Log-density of sample i under cluster k, without the proportion. */
  virtual double lnComponentProbability(int i, int k) = 0;
  /** The log-densities of the samples first..last under every cluster:
   *  out[(k - 1) * ld + (i - first)] = lnComponentProbability(i, k) for
   *  k = 1..K. The E-step asks for blocks of rows, so that an ingredient can
   *  run one tight loop per (cluster, variable) instead of n K virtual calls;
   *  this default makes the per-sample calls. An override must give the same
   *  values, bit for bit. */
  virtual void lnComponentProbabilities(int first, int last, double* out, int ld) {
    for (int k = 1; k <= nbCluster_; ++k) {
      double* const p_out = out + static_cast<std::ptrdiff_t>(k - 1) * ld;
      for (int i = first; i <= last; ++i) p_out[i - first] = lnComponentProbability(i, k);
    }
  }
  /** Called on the calling thread before the blocks of an E-step are asked
   *  for, up to nbThread at a time, of at most nbRowMax rows: an ingredient
   *  refreshes here whatever its log-densities cache, so that
   *  lnComponentProbabilities may then run on several threads at once for
   *  disjoint blocks (it must then write nothing but its output). */
  virtual void prepareLnComponentProbabilities(int /*nbThread*/, int /*nbRowMax*/) {}
  /** Free parameters of all K clusters, proportions excluded. */
  virtual int nbFreeParameter() const = 0;
  virtual void writeParameters(std::ostream&) const {}
  /** Fetches the data set idName() from the attached composer's handler. */
  virtual void setData() = 0;
  /** The prior of the M-step (MixturePrior.h); an ingredient without one
   *  keeps its maximum-likelihood estimates. */
  virtual void setPrior(const MixturePrior&) {}
  /** The log prior density of the current parameters, up to a constant of
   *  the data and K (0 without a prior). */
  virtual double lnPrior() const { return 0.0; }

  void setMixtureComposer(IMixtureComposerBase* p_composer) { p_composer_ = p_composer; }
  IMixtureComposerBase* p_composer() const { return p_composer_; }
  const std::string& idName() const { return idName_; }
  int nbCluster() const { return nbCluster_; }

  /** The attached composer's arrays; no check that one is attached. */
  Array2DPoint<double>* p_pk() const { return p_composer_->p_pk(); }
  /** tik is the composer's to write: ingredients only read it. */
  const Array2D<double>* p_tik() const {
    return static_cast<const IMixtureComposerBase*>(p_composer_)->p_tik();
  }
  Array2DVector<int>* p_zi() const { return p_composer_->p_zi(); }

 protected:
  IMixture(const std::string& idName, int nbCluster)
      : p_composer_(nullptr), idName_(idName), nbCluster_(nbCluster) {}
  /** The copy belongs to no composer until setMixtureComposer. */
  IMixture(const IMixture& other)
      : p_composer_(nullptr), idName_(other.idName_), nbCluster_(other.nbCluster_) {}
  IMixture& operator=(const IMixture&) = delete;

  IMixtureComposerBase* p_composer_;
  std::string idName_;
  int nbCluster_;
};

}  // namespace ORB

#endif  // ORB_CLUSTERING_IMIXTURE_H
