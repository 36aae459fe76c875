#include "DataChecks.h"

#include <Rcpp.h>

#include <cmath>
#include <string>

#include "IMixture.h"
#include "IngredientView.h"
#include "clustering/ClusteringVocabulary.h"
#include "models/ModelFacts.h"

namespace korv {

namespace {

/** R's name of a non-finite value. */
const char* nonFiniteName(double value) {
  if (R_IsNA(value)) return "NA";
  if (std::isnan(value)) return "NaN";
  return value > 0 ? "Inf" : "-Inf";
}

void checkColumn(const ORB::Array2D<double>& data, int j, bool positive, ORB::CellValues values,
                 const std::string& element, const std::string& model, bool marginal) {
  const int first = data.firstIdxRows(), last = data.lastIdxRows();
  // Row i is column[i - first]: the offset goes on the index, so that no
  // pointer outside the column is formed.
  const double* const column = &data.elt(first, j);
  int firstObserved = -1;
  bool anyMissing = false;
  for (int i = first; i <= last; ++i) {
    const double x = column[i - first];
    // NA and NaN: R gives both as NaN; under the marginal likelihood they are
    // the unobserved cells.
    if (marginal && std::isnan(x)) {
      anyMissing = true;
      continue;
    }
    if (firstObserved < 0) firstObserved = i;
    if (!std::isfinite(x)) {
      Rcpp::stop("%s: the value at row %d is %s; the model %s needs finite values%s", element, i,
                 nonFiniteName(x), model,
                 std::isnan(x) ? " (remove the missing values, or leave them out of the "
                                 "likelihood: korvaneStrategy(missing = \"marginal\"))"
                               : "");
    }
    if (positive && !(x > 0.0)) {
      Rcpp::stop("%s: the value at row %d is %g; the model %s needs values > 0", element, i, x,
                 model);
    }
    // A count or a level code is a whole number; a fraction would be read
    // as a level of probability 0, or given a density counts do not have.
    if (values == ORB::CellValues::counts && !(x >= 0.0 && x == std::floor(x))) {
      Rcpp::stop(
          "%s: the value at row %d is %g; the model %s needs counts "
          "(whole numbers >= 0)",
          element, i, x, model);
    }
    if (values == ORB::CellValues::levels &&
        !(x >= 1.0 && x <= 2147483647.0 && x == std::floor(x))) {
      Rcpp::stop(
          "%s: the value at row %d is %g; the model %s needs level codes "
          "(whole numbers >= 1, as as.integer() gives for a factor)",
          element, i, x, model);
    }
  }
  if (firstObserved < 0) {
    Rcpp::stop("%s: every value is missing; there is nothing to estimate the model %s from",
               element, model);
  }
  if (values == ORB::CellValues::counts) {
    bool zero = true;
    for (int i = first; i <= last && zero; ++i)
      zero = column[i - first] == 0.0 || std::isnan(column[i - first]);
    // Every rate would be 0: the model says nothing about the clusters.
    if (zero) {
      Rcpp::stop(
          "%s: every value is 0; the model %s cannot be fitted to a column without "
          "any count",
          element, model);
    }
  }
  // A variable with one distinct value separates no cluster, and its
  // spread is 0 in every cluster: the Gaussian density is then degenerate,
  // and the Gamma shape has no finite estimate.
  if (last > first) {
    const double value = column[firstObserved - first];
    bool constant = true;
    for (int i = firstObserved + 1; i <= last && constant; ++i) {
      constant = column[i - first] == value || std::isnan(column[i - first]);
    }
    if (constant && values != ORB::CellValues::real) {
      Rcpp::stop(
          "%s: every %svalue is %g; a variable with a single distinct value separates no "
          "cluster (model %s)",
          element, anyMissing ? "observed " : "", value, model);
    }
    if (constant) {
      Rcpp::stop(
          "%s: every %svalue is %g; the model %s cannot estimate a %s from a "
          "variable with a single distinct value",
          element, anyMissing ? "observed " : "", value, model,
          positive ? "shape" : "standard deviation");
    }
  }
}

}  // namespace

void checkModelNames(const DataHandlerR& handler) {
  const ORB::IDataHandler::ModelNames& names = handler.modelNames();
  bool known = false;
  for (ORB::IDataHandler::ModelNames::const_iterator it = names.begin(); it != names.end(); ++it) {
    known = known || ORB::Clust::stringToIngredient(it->second) != ORB::Clust::unknownIngredient;
  }
  if (!known) {
    Rcpp::stop("no data set has a model this package knows (%s): there is nothing to cluster",
               ORB::knownModelNames());
  }
}

void checkDataSets(const MixtureComposer& composer, const DataHandlerR& handler, MissingMode mode) {
  const bool marginal = mode == MissingMode::marginal;
  const std::vector<ORB::IMixture*>& ingredients = composer.ingredients();
  // Under the marginal likelihood: the observed cells of each row, over all
  // data sets (those of the bridges that fill and draw them are all observed).
  std::vector<int> nbObserved;
  if (marginal) nbObserved.assign(static_cast<std::size_t>(handler.nbSample()), 0);
  for (std::size_t l = 0; l < ingredients.size(); ++l) {
    IngredientView view;
    if (!viewIngredient(*ingredients[l], view)) continue;
    const std::string& id = ingredients[l]->idName();
    const ORB::Array2D<double>& data = *view.p_data;
    const std::vector<int>& positions = handler.dataMap().at(id);
    int column = data.firstIdxCols();
    for (std::size_t j = 0; j < positions.size(); ++j, ++column) {
      const std::string element = describeElement(positions[j], id);
      if (view.p_missing) {
        // The bridge filled the missing cells with the column's mean,
        // which does not exist when every cell is missing.
        int nbMissing = 0;
        for (std::size_t c = 0; c < view.p_missing->size(); ++c) {
          nbMissing += (*view.p_missing)[c].second == column;
        }
        if (nbMissing == data.sizeRows()) {
          Rcpp::stop("%s: every value is missing; there is nothing to estimate the model %s from",
                     element, view.model);
        }
      }
      const bool leaveOut = marginal && !view.p_missing;
      checkColumn(data, column, view.positive, view.values, element, view.model, leaveOut);
      if (!marginal) continue;
      const int first = data.firstIdxRows();
      for (int i = first; i <= data.lastIdxRows(); ++i) {
        nbObserved[i - first] += !std::isnan(data.elt(i, column));
      }
    }
  }
  // A partly known cell (an interval, a finite set of values) says
  // something about its row too.
  for (std::size_t l = 0; l < ingredients.size() && marginal; ++l) {
    const IMixture* const p_own = dynamic_cast<const IMixture*>(ingredients[l]);
    if (!p_own) continue;
    const std::vector<int> rows = p_own->intervalRows();
    const int first = p_own->dataMatrix().firstIdxRows();
    for (std::size_t c = 0; c < rows.size(); ++c) ++nbObserved[rows[c] - first];
  }
  for (std::size_t i = 0; i < nbObserved.size(); ++i) {
    if (nbObserved[i] == 0) {
      Rcpp::stop(
          "row %d has no observed value in any variable: its likelihood says nothing "
          "about its cluster (remove the row)",
          static_cast<int>(i) + 1);
    }
  }
}

void checkNbCluster(int nbCluster, const DataHandlerR& handler) {
  if (nbCluster > handler.nbSample()) {
    Rcpp::stop(
        "nbCluster is %d but there are only %d samples: there cannot be more "
        "clusters than samples",
        nbCluster, handler.nbSample());
  }
}

}  // namespace korv
