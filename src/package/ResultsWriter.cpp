#include "ResultsWriter.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>

#include "IMixture.h"
#include "IngredientView.h"

namespace korv {

namespace {

/** An array's elements as an R matrix with the same shape (its first row and
 *  column read from the array itself). */
Rcpp::NumericMatrix toMatrix(const ORB::Array2D<double>& array) {
  const int nbRow = array.sizeRows(), nbCol = array.sizeCols();
  Rcpp::NumericMatrix matrix(nbRow, nbCol);
  // R stores a matrix column by column, so one running pointer fills it without being reset: with
  // 3 rows, the second column starts at out[3].
  double* out = matrix.begin();
  for (int j = array.firstIdxCols(); j <= array.lastIdxCols(); ++j) {
    const double* const column = &array.elt(array.firstIdxRows(), j);
    for (int i = 0; i < nbRow; ++i) *out++ = column[i];
  }
  return matrix;
}

Rcpp::List parametersToR(const MixtureComposer& composer, const DataHandlerR& handler) {
  const std::vector<ORB::IMixture*>& ingredients = composer.ingredients();
  Rcpp::List list(ingredients.size());
  Rcpp::CharacterVector ids(ingredients.size());
  for (std::size_t l = 0; l < ingredients.size(); ++l) {
    const std::string& id = ingredients[l]->idName();
    // The id is stored before the view is tried, so a skipped ingredient keeps a named NULL entry
    // and the later ones keep their place.
    ids[l] = id;
    IngredientView view;
    ORB::Array2D<double> first, second;
    if (!viewIngredient(*ingredients[l], view) ||
        !exportIngredientParameters(*ingredients[l], first, second)) {
      continue;
    }
    const std::vector<int>& positions = handler.dataMap().at(id);
    Rcpp::IntegerVector rPositions(positions.begin(), positions.end());
    // The vector is a copy, so the handler's own positions still count from 0: {0, 3} there
    // becomes {1, 4} here.
    rPositions = rPositions + 1;
    // A model of one parameter (Poisson) names no second one.
    if (view.secondName.empty()) {
      list[l] = Rcpp::List::create(Rcpp::Named("id") = id, Rcpp::Named("model") = view.model,
                                   Rcpp::Named("positions") = rPositions,
                                   Rcpp::Named(view.firstName) = toMatrix(first));
    } else {
      list[l] = Rcpp::List::create(Rcpp::Named("id") = id, Rcpp::Named("model") = view.model,
                                   Rcpp::Named("positions") = rPositions,
                                   Rcpp::Named(view.firstName) = toMatrix(first),
                                   Rcpp::Named(view.secondName) = toMatrix(second));
    }
  }
  list.names() = ids;
  return list;
}

/** One row per missing cell, with the variable's position in the list
 *  (counted from 1), the row and the value: the final values of the cells
 *  a bridge filled and drew (the sampling policy, "sample"), and for a
 *  bridge that leaves missing cells out of the likelihood, each cell's
 *  conditional expectation sum_k t_ik E_k[x] (the data stay as they are). */
Rcpp::DataFrame imputedToR(const MixtureComposer& composer, const DataHandlerR& handler) {
  std::vector<int> positions, rows;
  std::vector<double> values;
  const std::vector<ORB::IMixture*>& ingredients = composer.ingredients();
  for (std::size_t l = 0; l < ingredients.size(); ++l) {
    IngredientView view;
    if (!viewIngredient(*ingredients[l], view)) continue;
    const std::vector<int>& map = handler.dataMap().at(ingredients[l]->idName());
    const int firstCol = view.p_data->firstIdxCols();
    const IMixture* const p_own = dynamic_cast<const IMixture*>(ingredients[l]);
    if (p_own && !view.p_missing) {
      const ORB::Array2D<double>& data = *view.p_data;
      for (int j = data.firstIdxCols(); j <= data.lastIdxCols(); ++j) {
        for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i) {
          if (!std::isnan(data.elt(i, j))) continue;
          positions.push_back(map[j - firstCol] + 1);
          rows.push_back(i - data.firstIdxRows() + 1);
          values.push_back(p_own->expectedValue(i, j));
        }
      }
      continue;
    }
    if (!view.p_missing) continue;
    for (std::size_t c = 0; c < view.p_missing->size(); ++c) {
      const int i = (*view.p_missing)[c].first, j = (*view.p_missing)[c].second;
      positions.push_back(map[j - firstCol] + 1);
      rows.push_back(i - view.p_data->firstIdxRows() + 1);
      values.push_back(view.p_data->elt(i, j));
    }
  }
  return Rcpp::DataFrame::create(Rcpp::Named("position") = Rcpp::wrap(positions),
                                 Rcpp::Named("row") = Rcpp::wrap(rows),
                                 Rcpp::Named("value") = Rcpp::wrap(values));
}

}  // namespace

void writeEstimates(Rcpp::S4 results, const MixtureComposer& composer, const DataHandlerR& handler,
                    int nbCluster, const std::string& failure, int seed, int nbTry) {
  results.slot("nbCluster") = Rcpp::IntegerVector::create(nbCluster);
  results.slot("lnlikelihood") = Rcpp::NumericVector::create(composer.lnLikelihood());

  const ORB::Array2DPoint<double>& pk = *composer.p_pk();
  Rcpp::NumericVector proportions(pk.sizeCols());
  for (int k = 0; k < pk.sizeCols(); ++k) proportions[k] = pk.elt(pk.firstIdxCols() + k);
  results.slot("proportions") = proportions;

  if (results.hasSlot("status")) {
    results.slot("status") = Rcpp::CharacterVector::create(failure.empty() ? "ok" : failure);
  }
  if (results.hasSlot("seed")) results.slot("seed") = Rcpp::IntegerVector::create(seed);
  if (results.hasSlot("nbFreeParameter")) {
    results.slot("nbFreeParameter") = Rcpp::IntegerVector::create(composer.nbFreeParameter());
  }
  if (results.hasSlot("parameters")) results.slot("parameters") = parametersToR(composer, handler);
  if (results.hasSlot("imputed")) results.slot("imputed") = imputedToR(composer, handler);
  if (results.hasSlot("nbTry")) results.slot("nbTry") = Rcpp::IntegerVector::create(nbTry);
  if (results.hasSlot("lnPrior"))
    results.slot("lnPrior") = Rcpp::NumericVector::create(composer.lnPrior());
}

void moveMemberships(Rcpp::S4 results, MixtureComposer& composer) {
  // Each column of tik, once copied, is released (from the last), and the
  // block the C library would keep given back: the probabilities are held
  // once and a column more, not twice. The R matrix is left unfilled: its
  // pages are taken as the columns are copied in.
  ORB::Array2D<double>& tik = *composer.p_tik();
  const int nbRow = tik.sizeRows(), nbCol = tik.sizeCols();
  // A column below a megabyte is left to the C library: the trim walks the
  // whole heap, and on small data it cost more than the copies.
  Rcpp::NumericMatrix proba(Rcpp::no_init(nbRow, nbCol));
  const bool trim = static_cast<double>(nbRow) * sizeof(double) >= 1048576.0;
  for (int k = nbCol - 1; k >= 0; --k) {
    const double* const column = &tik.elt(tik.firstIdxRows(), tik.firstIdxCols() + k);
    std::copy(column, column + nbRow, proba.begin() + static_cast<R_xlen_t>(k) * nbRow);
    tik.popBackCols(1);
#if defined(__GLIBC__)
    if (trim) malloc_trim(0);
#endif
  }
  results.slot("proba") = proba;

  // (made once tik is gone: the partition and tik are not held together)
  const ORB::Array2DVector<int>& zi = *composer.p_zi();
  Rcpp::NumericVector partition(zi.sizeRows());
  for (int i = 0; i < zi.sizeRows(); ++i) partition[i] = zi.elt(zi.firstIdxRows() + i);
  results.slot("partition") = partition;
}

}  // namespace korv
