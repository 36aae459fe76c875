/* One descriptor per model: everything the code outside a model's own files
 * needs to know about it, in one record, and the list of the known models.
 *
 * ModelDescriptor<Id> names the model class of the ingredient kind Id, its
 * name (as R users spell it), the law of one of its cells under one cluster
 * (which fixes the values it takes, how a missing cell is filled, drawn and
 * imputed, and how an interval of it is integrated), the names of its two
 * exported parameter tables and how a start is set into it. KnownModels
 * lists the kinds; the factories (IngredientFactory.cpp, the package's
 * MixtureComposer.cpp), both bridges, the name table, the data checks and
 * the degeneracy test read the descriptors through it, so that a model is
 * added by its own files, its enumerator (clustering/ClusteringVocabulary.h),
 * its descriptor and its entry in the list here.
 */
#ifndef ORB_MODELS_MODELDESCRIPTORS_H
#define ORB_MODELS_MODELDESCRIPTORS_H

#include <type_traits>

#include "ModelFacts.h"
#include "Models.h"
#include "clustering/ClusteringVocabulary.h"

namespace ORB {

/** The descriptor of the model of kind Id: Model, name, law, firstName and
 *  secondName (the exported tables, K x d each; "" for a model of one
 *  table), and either importsTables (the model takes a start as whole
 *  tables, its own importParameters()) or set(model, k, j, first, second),
 *  which writes cell (k, j) of the two tables into the model. */
template <Clust::Ingredient Id>
struct ModelDescriptor;

template <>
struct ModelDescriptor<Clust::gamma_ajk_bjk> {
  typedef Gamma_ajk_bjk<Array2D<double> > Model;
  static constexpr const char* name = "Gamma_ajk_bjk";
  static constexpr CellLaw law = CellLaw::gamma;
  static constexpr const char* firstName = "shape";
  static constexpr const char* secondName = "scale";
  static constexpr bool importsTables = false;
  static constexpr bool jointCells = false;
  /** Shape and scale, and the moments they imply (the M-step recomputes
   *  them from tik, but they describe the record until then). */
  static void set(Model& model, int k, int j, double shape, double scale) {
    Model::Parameters& p = model.parameters(k);
    p.shape_.elt(j) = shape;
    p.scale_.elt(j) = scale;
    p.mean_.elt(j) = shape * scale;
    p.variance_.elt(j) = shape * scale * scale;
  }
};

template <>
struct ModelDescriptor<Clust::gamma_ajk_bj> {
  typedef Gamma_ajk_bj<Array2D<double> > Model;
  static constexpr const char* name = "Gamma_ajk_bj";
  static constexpr CellLaw law = CellLaw::gamma;
  static constexpr const char* firstName = "shape";
  static constexpr const char* secondName = "scale";
  static constexpr bool importsTables = false;
  static constexpr bool jointCells = false;
  /** The shape of (k, j) and the scale of column j, shared by the clusters
   *  (every k writes the same value: the tables repeat it). */
  static void set(Model& model, int k, int j, double shape, double scale) {
    Model::Parameters& p = model.parameters(k);
    p.shape_.elt(j) = shape;
    p.p_scale_->elt(j) = scale;
    p.mean_.elt(j) = shape * scale;
    p.variance_.elt(j) = shape * scale * scale;
  }
};

template <>
struct ModelDescriptor<Clust::gaussian_sjk> {
  typedef Gaussian_sjk<Array2D<double> > Model;
  static constexpr const char* name = "Gaussian_sjk";
  static constexpr CellLaw law = CellLaw::normal;
  static constexpr const char* firstName = "mean";
  static constexpr const char* secondName = "sigma";
  static constexpr bool importsTables = false;
  static constexpr bool jointCells = false;
  static void set(Model& model, int k, int j, double mean, double sigma) {
    Model::Parameters& p = model.parameters(k);
    p.mean_.elt(j) = mean;
    p.sigma_.elt(j) = sigma;
  }
};

template <>
struct ModelDescriptor<Clust::gaussian_s> {
  typedef Gaussian_s<Array2D<double> > Model;
  static constexpr const char* name = "Gaussian_s";
  static constexpr CellLaw law = CellLaw::normal;
  static constexpr const char* firstName = "mean";
  static constexpr const char* secondName = "sigma";
  static constexpr bool importsTables = false;
  static constexpr bool jointCells = false;
  /** The mean of (k, j) and the standard deviation shared by all cells. */
  static void set(Model& model, int k, int j, double mean, double sigma) {
    model.parameters(k).mean_.elt(j) = mean;
    model.setSigma(sigma);
  }
};

// The categorical and count models take their tables whole: a categorical
// table has a column per level, and a start must keep every level possible.
template <>
struct ModelDescriptor<Clust::categorical_pjk> {
  typedef Categorical_pjk<Array2D<double> > Model;
  static constexpr const char* name = "Categorical_pjk";
  static constexpr CellLaw law = CellLaw::levels;
  static constexpr const char* firstName = "proba";
  static constexpr const char* secondName = "nbLevels";
  static constexpr bool importsTables = true;
  static constexpr bool jointCells = false;
};

template <>
struct ModelDescriptor<Clust::poisson_ljk> {
  typedef Poisson_ljk<Array2D<double> > Model;
  static constexpr const char* name = "Poisson_ljk";
  static constexpr CellLaw law = CellLaw::poisson;
  static constexpr const char* firstName = "lambda";
  static constexpr const char* secondName = "";
  static constexpr bool importsTables = true;
  static constexpr bool jointCells = false;
};

// The full-covariance models take their tables whole: a covariance is set
// as one matrix, which must stay positive definite.
template <>
struct ModelDescriptor<Clust::gaussian_Ck> {
  typedef Gaussian_Ck<Array2D<double> > Model;
  static constexpr const char* name = "Gaussian_Ck";
  static constexpr CellLaw law = CellLaw::normal;
  static constexpr const char* firstName = "mean";
  static constexpr const char* secondName = "cov";
  static constexpr bool importsTables = true;
  static constexpr bool jointCells = true;
};

template <>
struct ModelDescriptor<Clust::gaussian_C> {
  typedef Gaussian_C<Array2D<double> > Model;
  static constexpr const char* name = "Gaussian_C";
  static constexpr CellLaw law = CellLaw::normal;
  static constexpr const char* firstName = "mean";
  static constexpr const char* secondName = "cov";
  static constexpr bool importsTables = true;
  static constexpr bool jointCells = true;
};

/** A list of ingredient kinds. */
template <Clust::Ingredient... Ids>
struct ModelList {
  static constexpr int size = static_cast<int>(sizeof...(Ids));
};

/** The models this code knows, in the order messages list them. */
typedef ModelList<Clust::gaussian_sjk, Clust::gaussian_s, Clust::gamma_ajk_bjk, Clust::gamma_ajk_bj,
                  Clust::categorical_pjk, Clust::poisson_ljk, Clust::gaussian_Ck, Clust::gaussian_C>
    KnownModels;

/** The number of known models, counted from the list. */
constexpr int nbKnownModels = KnownModels::size;

/** The kind Id as a type, handed to the callers of anyModel(). */
template <Clust::Ingredient Id>
using ModelKind = std::integral_constant<Clust::Ingredient, Id>;

namespace hidden {
template <class F, Clust::Ingredient... Ids>
bool anyModelOf(F& f, ModelList<Ids...>) {
  return (f(ModelKind<Ids>()) || ...);
}
}  // namespace hidden

/** Calls f(ModelKind<Id>()) for the known models in list order until one
 *  call returns true; whether one did. */
template <class F>
bool anyModel(F&& f) {
  return hidden::anyModelOf(f, KnownModels());
}

/** Calls f(ModelKind<Id>()) for the known model of kind `id`; false (and
 *  no call) when no known model has that kind. */
template <class F>
bool withModel(Clust::Ingredient id, F&& f) {
  return anyModel([&](auto kind) {
    if (decltype(kind)::value != id) return false;
    f(kind);
    return true;
  });
}

/** The facts of the descriptor of kind Id. */
template <Clust::Ingredient Id>
constexpr ModelFacts modelFacts() {
  typedef ModelDescriptor<Id> D;
  return ModelFacts{
      Id,           D::name,       D::law,       cellValues(D::law), positiveValues(D::law),
      D::firstName, D::secondName, D::jointCells};
}

}  // namespace ORB

#endif  // ORB_MODELS_MODELDESCRIPTORS_H
