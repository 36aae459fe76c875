#include "ResultsWriter.h"

#include "IMixture.h"

namespace korv {

namespace {

/** An array's elements as an R matrix with the same shape (its first row and
 *  column read from the array itself). */
Rcpp::NumericMatrix toMatrix(const ORB::Array2D<double>& array) {
  const int nbRow = array.sizeRows(), nbCol = array.sizeCols();
  Rcpp::NumericMatrix matrix(nbRow, nbCol);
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
    const IMixture* const p_ingredient = dynamic_cast<const IMixture*>(ingredients[l]);
    ids[l] = ingredients[l]->idName();
    if (!p_ingredient) continue;
    const std::vector<int>& positions = handler.dataMap().at(p_ingredient->idName());
    Rcpp::IntegerVector rPositions(positions.begin(), positions.end());
    rPositions = rPositions + 1;
    std::string firstName, secondName;
    p_ingredient->parameterNames(firstName, secondName);
    ORB::Array2D<double> first, second;
    p_ingredient->exportParameters(first, second);
    list[l] = Rcpp::List::create(Rcpp::Named("id") = p_ingredient->idName(),
                                 Rcpp::Named("model") = p_ingredient->modelName(),
                                 Rcpp::Named("positions") = rPositions,
                                 Rcpp::Named(firstName) = toMatrix(first),
                                 Rcpp::Named(secondName) = toMatrix(second));
  }
  list.names() = ids;
  return list;
}

}  // namespace

void writeResults(Rcpp::S4 results, const MixtureComposer& composer, const DataHandlerR& handler,
                  int nbCluster, const std::string& failure, int seed) {
  results.slot("nbCluster") = Rcpp::IntegerVector::create(nbCluster);
  results.slot("lnlikelihood") = Rcpp::NumericVector::create(composer.lnLikelihood());

  const ORB::Array2DPoint<double>& pk = *composer.p_pk();
  Rcpp::NumericVector proportions(pk.sizeCols());
  for (int k = 0; k < pk.sizeCols(); ++k) proportions[k] = pk.elt(pk.firstIdxCols() + k);
  results.slot("proportions") = proportions;

  const ORB::Array2DVector<int>& zi = *composer.p_zi();
  Rcpp::NumericVector partition(zi.sizeRows());
  for (int i = 0; i < zi.sizeRows(); ++i) partition[i] = zi.elt(zi.firstIdxRows() + i);
  results.slot("partition") = partition;

  results.slot("proba") = toMatrix(*composer.p_tik());

  if (results.hasSlot("status")) {
    results.slot("status") = Rcpp::CharacterVector::create(failure.empty() ? "ok" : failure);
  }
  if (results.hasSlot("seed")) results.slot("seed") = Rcpp::IntegerVector::create(seed);
  if (results.hasSlot("nbFreeParameter")) {
    results.slot("nbFreeParameter") = Rcpp::IntegerVector::create(composer.nbFreeParameter());
  }
  if (results.hasSlot("parameters")) results.slot("parameters") = parametersToR(composer, handler);
}

}  // namespace korv
