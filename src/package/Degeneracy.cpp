#include "Degeneracy.h"

#include <cmath>
#include <sstream>
#include <vector>

#include "IngredientView.h"
#include "MixtureComposer.h"
#include "models/FullGaussianAlgebra.h"
#include "sdk/Reduction.h"
#include "statistics/DescriptiveStatistics.h"

namespace korv {

namespace {

/** A full covariance (row k of `second`, d x d column major) whose Cholesky
 *  pivot of some variable j, the standard deviation of variable j given the
 *  variables before it, is at or below kDegenerateSpread times the
 *  variable's spread over all rows (or not a positive finite number): the
 *  cluster's covariance is singular or nearly so, variable j being (nearly)
 *  a linear function of those before it in that cluster. */
std::string singularCovariance(const ORB::Array2D<double>& data, const ORB::Array2D<double>& first,
                               const ORB::Array2D<double>& second,
                               const std::vector<double>* p_spreads, const std::string& id) {
  const int d = data.sizeCols();
  std::vector<double> A(static_cast<std::size_t>(d) * d), L(A.size());
  for (int k = second.firstIdxRows(); k <= second.lastIdxRows(); ++k) {
    for (int o = 0; o < d * d; ++o) A[o] = second.elt(k, second.firstIdxCols() + o);
    int pivot = d;
    ORB::hidden::cholesky(A.data(), d, L.data(), &pivot);
    for (int c = 0; c < d; ++c) {
      const double spread =
          p_spreads ? (*p_spreads)[static_cast<std::size_t>(c)]
                    : std::sqrt(ORB::Stat::varianceSafe(data.col(data.firstIdxCols() + c)));
      const double given = c < pivot ? L[c + static_cast<std::size_t>(c) * d] : 0.0;
      if (c < pivot && given > kDegenerateSpread * spread && std::isfinite(given)) continue;
      std::ostringstream text;
      text << "cluster " << (k - first.firstIdxRows() + 1) << " has collapsed: its covariance is "
           << "singular, ";
      if (c == 0) {
        text << "the standard deviation of variable 1 of data set '" << id << "' being " << given;
      } else {
        text << "variable " << (c + 1) << " of data set '" << id << "' being (nearly) a linear "
             << "function of ";
        for (int b = 0; b < c; ++b) {
          if (b > 0) text << (b + 1 < c ? ", " : " and ");
          text << "variable " << (b + 1) << " of data set '" << id << "'";
        }
        text << " (standard deviation given them " << given << ")";
      }
      return text.str();
    }
  }
  return std::string();
}

std::string collapsedComponent(const ORB::MixtureComposer& composer) {
  const std::vector<ORB::IMixture*>& ingredients = composer.ingredients();
  // The columns' spreads of a package-layer composer are computed once.
  const MixtureComposer* const p_own = dynamic_cast<const MixtureComposer*>(&composer);
  // The tables and the view are reused from call to call: the watch runs
  // after every iteration, and on small data their allocations were a
  // twentieth of an iteration.
  static thread_local ORB::Array2D<double> first, second;
  static thread_local IngredientView view;
  for (std::size_t l = 0; l < ingredients.size(); ++l) {
    // Level probabilities and rates have no spread to collapse: a level
    // absent from a cluster, or a rate of 0, is the maximum likelihood
    // estimate, and leaves the other rows their densities.
    if (!viewIngredient(*ingredients[l], view) || view.values != ORB::CellValues::real ||
        !exportIngredientParameters(*ingredients[l], first, second)) {
      continue;
    }
    const ORB::Array2D<double>& data = *view.p_data;
    if (data.sizeRows() == 0) continue;
    const std::vector<double>* const p_spreads = p_own ? p_own->columnSpreads(l) : nullptr;
    if (view.jointCells) {
      const std::string text =
          singularCovariance(data, first, second, p_spreads, ingredients[l]->idName());
      if (!text.empty()) return text;
      continue;
    }
    for (int j = data.firstIdxCols(), c = 0; j <= data.lastIdxCols(); ++j, ++c) {
      const double tolerance =
          kDegenerateSpread * (p_spreads ? (*p_spreads)[static_cast<std::size_t>(c)]
                                         : std::sqrt(ORB::Stat::varianceSafe(data.col(j))));
      for (int k = first.firstIdxRows(); k <= first.lastIdxRows(); ++k) {
        const int jp = first.firstIdxCols() + c;
        // The standard deviation of the cell law: sigma, or sqrt(shape) * scale.
        const double spread = view.law == ORB::CellLaw::gamma
                                  ? std::sqrt(first.elt(k, jp)) * second.elt(k, jp)
                                  : second.elt(k, jp);
        if (spread > tolerance && std::isfinite(spread)) continue;
        std::ostringstream text;
        text << "cluster " << (k - first.firstIdxRows() + 1) << " has collapsed: its standard "
             << "deviation in variable " << (c + 1) << " of data set '" << ingredients[l]->idName()
             << "' is " << spread;
        return text.str();
      }
    }
  }
  return std::string();
}

std::string smallClusterText(int k, double count) {
  std::ostringstream text;
  text << "cluster " << (k + 1) << " holds " << count << (count == 1 ? " row" : " rows");
  return text.str();
}

std::string smallCluster(const ORB::MixtureComposer& composer) {
  const ORB::Array2D<double>& tik = *composer.p_tik();
  const int K = composer.nbCluster();
  std::vector<int> counts(static_cast<std::size_t>(K), 0);
  const int firstCol = tik.firstIdxCols();
  for (int i = tik.firstIdxRows(); i <= tik.lastIdxRows(); ++i) {
    int best = 0;
    double max = -1.0;
    for (int k = 0; k < K; ++k) {
      const double t = tik.elt(i, firstCol + k);
      if (t > max) {
        max = t;
        best = k;
      }
    }
    ++counts[static_cast<std::size_t>(best)];
  }
  // With the rows spread over processes, the rows of all of them.
  std::vector<double> totals(counts.begin(), counts.end());
  ORB::Reduction::sum(totals.data(), K);
  for (int k = 0; k < K; ++k) {
    if (totals[static_cast<std::size_t>(k)] >= kMinClusterRows) continue;
    return smallClusterText(k, totals[static_cast<std::size_t>(k)]);
  }
  return std::string();
}

// Under a Dirichlet prior on the proportions an estimate's cluster that the
// data do not support may empty: its parameters sit at their prior's mode,
// finite, and its proportion at c / (n + K c). That is the MAP estimate at
// this K, a fit of fewer clusters (their log-likelihood, with more
// parameters, so that no criterion prefers it), not a collapse. A start
// still needs every cluster: the SEM chain cannot draw rows into an empty one.
bool emptiedClusterAllowed(const ORB::IMixtureComposerBase& composer) {
  return composer.proportionsPseudoRows() > 0.0;
}

}  // namespace

std::string describeDegeneracy(const ORB::MixtureComposer& composer) {
  std::string text = smallCluster(composer);
  if (text.empty()) text = collapsedComponent(composer);
  return text;
}

std::string describeEstimateDegeneracy(const ORB::MixtureComposer& composer) {
  if (emptiedClusterAllowed(composer)) return collapsedComponent(composer);
  return describeDegeneracy(composer);
}

std::string watchCollapse(ORB::IMixtureComposerBase& composer, bool byRows) {
  const ORB::MixtureComposer* const p_list = dynamic_cast<const ORB::MixtureComposer*>(&composer);
  if (!p_list) return std::string();
  if (byRows) {
    const std::vector<double>& counts = composer.mapCounts();
    for (std::size_t k = 0; k < counts.size(); ++k) {
      if (counts[k] < kMinClusterRows) return smallClusterText(static_cast<int>(k), counts[k]);
    }
  }
  return collapsedComponent(*p_list);
}

std::string watchEstimateCollapse(ORB::IMixtureComposerBase& composer) {
  return watchCollapse(composer, !emptiedClusterAllowed(composer));
}

}  // namespace korv
