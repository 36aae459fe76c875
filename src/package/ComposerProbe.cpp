/*
 * Drives a composer through a fixed script and reports what it holds at each step as R lists, so
 * that R code can compare a composer with its copies. One routine reads the data, fits from given
 * partitions and takes snapshots between the steps; the other calls set-up steps too early and
 * collects the error messages. Snapshots copy values into R's memory, so a later step on a
 * composer cannot alter one already taken.
 */
#include "ComposerProbe.h"

#include <memory>
#include <string>

#include "DataHandlerR.h"
#include "IMixture.h"
#include "IngredientView.h"
#include "MixtureComposer.h"
#include "SmallEMInit.h"
#include "sdk/Sdk.h"

namespace korv {

namespace {

// The R matrix counts from 0 while the toolkit array starts at its own first indices, hence the
// added offsets: for rows 1..3, matrix(2, 0) reads elt(3, 1). An array without rows or columns
// gives an R matrix of the same empty shape.
Rcpp::NumericMatrix toR(const ORB::Array2D<double>& values) {
  Rcpp::NumericMatrix matrix(values.sizeRows(), values.sizeCols());
  for (int j = 0; j < values.sizeCols(); ++j) {
    for (int i = 0; i < values.sizeRows(); ++i) {
      matrix(i, j) = values.elt(values.firstIdxRows() + i, values.firstIdxCols() + j);
    }
  }
  return matrix;
}

/** list(package, models, bridges, first, second, data, lnComp): whether the
 *  composer is a package composer; per ingredient its model name, whether
 *  it is a package bridge (else the toolkit's), its parameter tables and
 *  its data matrix; and the n x K component log-densities. */
Rcpp::List snapshot(ORB::IMixtureComposerBase& base) {
  // A cast to the toolkit's class, which the package composer also passes. Being a reference cast,
  // it throws std::bad_cast for another kind of composer instead of giving null.
  ORB::MixtureComposer& composer = dynamic_cast<ORB::MixtureComposer&>(base);
  const std::vector<ORB::IMixture*>& ingredients = composer.ingredients();
  const std::size_t nb = ingredients.size();
  Rcpp::CharacterVector models(nb);
  Rcpp::LogicalVector bridges(nb);
  Rcpp::List first(nb), second(nb), data(nb);
  for (std::size_t l = 0; l < nb; ++l) {
    IngredientView view;
    ORB::Array2D<double> a, b;
    // The parameters are exported only when the view succeeded; either failure ends the whole
    // snapshot, so no list entry is left unfilled.
    if (!viewIngredient(*ingredients[l], view) ||
        !exportIngredientParameters(*ingredients[l], a, b)) {
      throw ORB::runtime_error(
          ORB::errorMessage("describeComposerCopies", "an ingredient of unknown kind"));
    }
    models[l] = view.model;
    // Unqualified, IMixture is the package's own class here, not ORB::IMixture, so a toolkit
    // bridge gives a null pointer and FALSE.
    bridges[l] = dynamic_cast<const IMixture*>(ingredients[l]) != nullptr;
    first[l] = toR(a);
    second[l] = toR(b);
    data[l] = toR(*view.p_data);
  }
  // Only the shape and first indices of this table are used; the densities are asked of the
  // composer cell by cell.
  const ORB::Array2D<double>& tik = *composer.p_tik();
  Rcpp::NumericMatrix lnComp(tik.sizeRows(), tik.sizeCols());
  for (int k = 0; k < tik.sizeCols(); ++k) {
    for (int i = 0; i < tik.sizeRows(); ++i) {
      lnComp(i, k) =
          composer.lnComponentProbability(tik.firstIdxRows() + i, tik.firstIdxCols() + k);
    }
  }
  return Rcpp::List::create(
      Rcpp::Named("package") = dynamic_cast<MixtureComposer*>(&base) != nullptr,
      Rcpp::Named("models") = models, Rcpp::Named("bridges") = bridges,
      Rcpp::Named("first") = first, Rcpp::Named("second") = second, Rcpp::Named("data") = data,
      Rcpp::Named("lnComp") = lnComp);
}

/** The message of the toolkit error `call` raises; NA when it raises none. */
template <class Call>
Rcpp::String errorText(Call&& call) {
  // Only toolkit exceptions become text. Another kind, such as the one Rcpp::stop throws, passes
  // through to the caller.
  try {
    call();
  } catch (const ORB::Exception& error) {
    return Rcpp::String(error.message());
  }
  return Rcpp::String(NA_STRING);
}

}  // namespace

Rcpp::List describeComposerCopies(Rcpp::List rList, int nbCluster, const std::vector<int>& first,
                                  const std::vector<int>& second) {
  // Declared before the composers, so it is destroyed after them: the original is given its
  // address.
  DataHandlerR handler;
  readDataSets(handler, rList);
  const std::size_t n = static_cast<std::size_t>(handler.nbSample());
  if (first.size() != n || second.size() != n) {
    Rcpp::stop("'first' and 'second' must hold one label per row (%d)", handler.nbSample());
  }
  MixtureComposer original(nbCluster);
  original.setDataHandler(&handler);
  original.createKorvaneIngredients(false);
  original.setIngredientData();
  original.initializeModel();
  const Rcpp::List fresh = snapshot(original);

  estimateFromPartition(original, first);
  const Rcpp::List estimated = snapshot(original);
  std::unique_ptr<ORB::IMixtureComposerBase> clone(original.clone());
  std::unique_ptr<ORB::IMixtureComposerBase> created(original.create());
  const Rcpp::List cloned = snapshot(*clone), createdFresh = snapshot(*created);

  // The original changes: its copies must not.
  estimateFromPartition(original, second);
  // The original's last snapshot has to come before its data are released, since snapshot() reads
  // each ingredient's data matrix.
  const Rcpp::List reestimated = snapshot(original);
  const Rcpp::List clonedAfter = snapshot(*clone), createdAfter = snapshot(*created);

  // Without the original's data, the copies estimate from their own.
  original.releaseIngredientData();
  estimateFromPartition(*clone, second);
  estimateFromPartition(*created, second);
  const Rcpp::List clonedSecond = snapshot(*clone), createdSecond = snapshot(*created);

  // Copies of copies, made after both sources were estimated from the second partition and the
  // original had released its data.
  std::unique_ptr<ORB::IMixtureComposerBase> createdAgain(created->create());
  std::unique_ptr<ORB::IMixtureComposerBase> cloneOfClone(clone->clone());
  return Rcpp::List::create(
      Rcpp::Named("fresh") = fresh, Rcpp::Named("estimated") = estimated,
      Rcpp::Named("cloned") = cloned, Rcpp::Named("createdFresh") = createdFresh,
      Rcpp::Named("reestimated") = reestimated, Rcpp::Named("clonedAfter") = clonedAfter,
      Rcpp::Named("createdAfter") = createdAfter, Rcpp::Named("clonedSecond") = clonedSecond,
      Rcpp::Named("createdSecond") = createdSecond,
      Rcpp::Named("createdAgain") = snapshot(*createdAgain),
      Rcpp::Named("cloneOfClone") = snapshot(*cloneOfClone));
}

Rcpp::CharacterVector setUpErrorTexts() {
  Rcpp::CharacterVector texts;
  MixtureComposer composer(2);
  texts.push_back(errorText([&] { composer.createKorvaneIngredients(false); }),
                  "createKorvaneIngredients");
  // The unique_ptr frees the new composer should the call succeed, in which case the entry is NA.
  texts.push_back(
      errorText([&] { std::unique_ptr<ORB::IMixtureComposerBase> p(composer.create()); }),
      "create");
  texts.push_back(
      errorText([&] { std::unique_ptr<ORB::IMixtureComposerBase> p(composer.clone()); }), "clone");
  const ORB::Clust::Ingredient kinds[] = {ORB::Clust::gamma_ajk_bjk, ORB::Clust::gaussian_sjk,
                                          ORB::Clust::categorical_pjk, ORB::Clust::poisson_ljk};
  for (ORB::Clust::Ingredient kind : kinds) {
    // A new bridge for each kind, never given data, so one kind's calls cannot affect the next.
    // Two entries per kind follow the composer's three: 3 + 4 * 2 = 11 texts.
    std::unique_ptr<IMixture> bridge(Clust::createKorvaneIngredient(kind, "x", 2));
    const std::string model = ORB::Clust::ingredientToString(kind);
    texts.push_back(errorText([&] { bridge->initializeModel(); }), "initializeModel " + model);
    texts.push_back(errorText([&] { bridge->setData(); }), "setData " + model);
  }
  return texts;
}

}  // namespace korv
