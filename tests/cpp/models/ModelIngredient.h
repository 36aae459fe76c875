/* ModelIngredient: the smallest ingredient around a mixture model, as the
 * package's bridge makes one: it owns a copy of its data and forwards every
 * slot to the model, the block slot included. With a CountingHandler (it
 * only reports n) it lets the real composer drive a model. */
#ifndef ORB_TESTS_MODELS_MODELINGREDIENT_H
#define ORB_TESTS_MODELS_MODELINGREDIENT_H

#include <ostream>
#include <string>

#include "clustering/Clustering.h"
#include "models/Models.h"
#include "sdk/Sdk.h"

namespace ORB {
namespace test {

template <class Model>
class ModelIngredient : public IMixture {
 public:
  ModelIngredient(const std::string& id, int nbCluster, const Array2D<double>& data)
      : IMixture(id, nbCluster), data_(data), model_(nbCluster) {}
  ModelIngredient(const ModelIngredient& other)
      : IMixture(other), data_(other.data_), model_(other.model_) {
    model_.setData(data_);
  }

  IMixture* clone() const override { return new ModelIngredient(*this); }
  IMixture* create() const override {
    ModelIngredient* p_fresh = new ModelIngredient(idName_, nbCluster_, data_);
    p_fresh->setData();
    return p_fresh;
  }
  void setData() override { model_.setData(data_); }
  void initializeModel() override {
    model_.setMixtureParameters(p_pk(), p_tik(), p_zi(), p_composer()->p_tikIsIndicator());
    model_.initializeModel();
  }
  void initializeStep() override { model_.initializeStep(); }
  void randomInit(const LawStreams& streams) override { model_.randomInit(streams); }
  void paramUpdateStep() override { model_.mStep(); }
  double lnComponentProbability(int i, int k) override {
    return model_.lnComponentProbability(i, k);
  }
  void lnComponentProbabilities(int first, int last, double* out, int ld) override {
    model_.lnComponentProbabilities(first, last, out, ld);
  }
  int nbFreeParameter() const override { return model_.nbFreeParameter(); }
  void setPrior(const MixturePrior& prior) override { model_.setPrior(prior); }
  double lnPrior() const override { return model_.lnPrior(); }
  void writeParameters(std::ostream& os) const override { model_.writeParameters(os); }

  Model& model() { return model_; }
  const Model& model() const { return model_; }
  Array2D<double>& data() { return data_; }

 private:
  Array2D<double> data_;
  Model model_;
};

/** A handler that only reports its counts (the ingredients own their data). */
class SizeHandler : public IDataHandler {
 public:
  SizeHandler(int nbSample, int nbVariable) : nbSample_(nbSample), nbVariable_(nbVariable) {}
  int nbSample() const override { return nbSample_; }
  int nbVariable() const override { return nbVariable_; }
  void getData(const std::string&, Array2D<int>&, int& nbVariable) const override {
    nbVariable = 0;
  }
  void getData(const std::string&, Array2D<double>&, int& nbVariable) const override {
    nbVariable = 0;
  }
  void getData(const std::string&, Array2D<std::string>&, int& nbVariable) const override {
    nbVariable = 0;
  }

 private:
  int nbSample_;
  int nbVariable_;
};

}  // namespace test
}  // namespace ORB

#endif  // ORB_TESTS_MODELS_MODELINGREDIENT_H
