/* BridgeBody<Model, Base>: what every bridge between a mixture model and the
 * composer does the same way: it owns the model and forwards the
 * composer's steps to it.
 *
 * Base is the ingredient interface the bridge implements (IMixture, or an
 * interface derived from it); the derived bridge decides where the data
 * come from and how missing cells are treated, and re-links the model to
 * its data (mixture_.setData) whenever they change, also after a copy.
 */
#ifndef ORB_MODELS_BRIDGEBODY_H
#define ORB_MODELS_BRIDGEBODY_H

#include <ostream>
#include <string>

#include "clustering/IMixture.h"
#include "sdk/Sdk.h"

namespace ORB {

template <class Model_, class Base>
class BridgeBody : public Base {
 public:
  typedef Model_ Model;

  virtual void initializeModel() override {
    if (!this->p_composer()) {
      throw runtime_error(errorMessage("MixtureBridge::initializeModel", "composer is not set"));
    }
    mixture_.setMixtureParameters(this->p_pk(), this->p_tik(), this->p_zi(),
                                  this->p_composer()->p_tikIsIndicator());
    mixture_.initializeModel();
  }
  virtual void initializeStep() override { mixture_.initializeStep(); }
  virtual void randomInit(const LawStreams& streams) override { mixture_.randomInit(streams); }
  virtual void paramUpdateStep() override { mixture_.mStep(); }

  virtual double lnComponentProbability(int i, int k) override {
    return mixture_.lnComponentProbability(i, k);
  }
  virtual void lnComponentProbabilities(int first, int last, double* out, int ld) override {
    mixture_.lnComponentProbabilities(first, last, out, ld);
  }
  virtual void prepareLnComponentProbabilities(int, int) override {
    mixture_.prepareLnComponentProbabilities();
  }
  virtual int nbFreeParameter() const override { return mixture_.nbFreeParameter(); }
  virtual void writeParameters(std::ostream& os) const override { mixture_.writeParameters(os); }
  virtual void setPrior(const MixturePrior& prior) override { mixture_.setPrior(prior); }
  virtual double lnPrior() const override { return mixture_.lnPrior(); }

  const Model& mixture() const { return mixture_; }

 protected:
  /** K fresh components; the derived bridge links them to its data. */
  BridgeBody(const std::string& id, int nbCluster) : Base(id, nbCluster), mixture_(nbCluster) {}
  /** The model copied with its parameters; the derived bridge re-links it. */
  BridgeBody(const BridgeBody& other) : Base(other), mixture_(other.mixture_) {}

  Model mixture_;
};

}  // namespace ORB

#endif  // ORB_MODELS_BRIDGEBODY_H
