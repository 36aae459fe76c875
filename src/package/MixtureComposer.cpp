#include "MixtureComposer.h"

#include <cmath>
#include <memory>

#include "AugmentedDataSource.h"
#include "IngredientView.h"
#include "MixtureBridge.h"
#include "models/ModelDescriptors.h"
#include "sdk/Reduction.h"
#include "sdk/Sdk.h"
#include "statistics/DescriptiveStatistics.h"

namespace korv {

namespace {

const char* const kNoHandler = "data handler is not set";

}  // namespace

void MixtureComposer::createKorvaneIngredients(bool sampleMissing) {
  if (!p_handler_) {
    throw ORB::runtime_error(ORB::errorMessage("MixtureComposer::createIngredients", kNoHandler));
  }
  const AugmentedDataSource* const p_source = dynamic_cast<const AugmentedDataSource*>(p_handler_);
  const ORB::IDataHandler::ModelNames& names = p_handler_->modelNames();
  for (ORB::IDataHandler::ModelNames::const_iterator it = names.begin(); it != names.end(); ++it) {
    const ORB::Clust::Ingredient idModel = ORB::Clust::stringToIngredient(it->second);
    if (idModel == ORB::Clust::unknownIngredient) continue;
    const bool drawMissing = sampleMissing && p_source && p_source->hasMissing(it->first);
    ORB::IMixture* const p_ingredient =
        Clust::createKorvaneIngredient(idModel, it->first, nbCluster_, drawMissing);
    if (!p_ingredient) {
      // Registering nothing would cluster without this data set and say nothing.
      throw ORB::runtime_error(ORB::errorMessage(
          "MixtureComposer::createIngredients",
          "data set \"" + it->first + "\": the model \"" + it->second + "\" has no ingredient"));
    }
    registerIngredient(p_ingredient);
  }
}

void MixtureComposer::releaseIngredientData() {
  for (std::size_t l = 0; l < ingredients_.size(); ++l) {
    if (IMixture* const p_own = dynamic_cast<IMixture*>(ingredients_[l])) p_own->releaseData();
  }
  spreads_.clear();
  hasSpreads_.clear();
}

namespace {

/** The standard deviations of the columns' finite values over the rows of
 *  every process (varianceSafe's biased variance): the counts and sums, then
 *  the squares about the common mean, added across the processes, so every
 *  process judges a collapse against the same spreads. */
std::vector<double> spreadAcrossProcesses(const ORB::Array2D<double>& data) {
  const int d = data.sizeCols();
  std::vector<double> totals(2 * static_cast<std::size_t>(d), 0.0);
  for (int c = 0; c < d; ++c) {
    const int j = data.firstIdxCols() + c;
    for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i) {
      if (!std::isfinite(data.elt(i, j))) continue;
      totals[2 * c] += 1.0;
      totals[2 * c + 1] += data.elt(i, j);
    }
  }
  ORB::Reduction::sum(totals.data(), static_cast<int>(totals.size()));
  std::vector<double> squares(static_cast<std::size_t>(d), 0.0);
  for (int c = 0; c < d; ++c) {
    const int j = data.firstIdxCols() + c;
    const double mean = totals[2 * c + 1] / totals[2 * c];
    for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i) {
      const double e = data.elt(i, j) - mean;
      if (std::isfinite(e * e)) squares[c] += e * e;
    }
  }
  ORB::Reduction::sum(squares.data(), d);
  std::vector<double> spreads(static_cast<std::size_t>(d), 0.0);
  for (int c = 0; c < d; ++c) {
    if (totals[2 * c] > 0.0) spreads[c] = std::sqrt(squares[c] / totals[2 * c]);
  }
  return spreads;
}

}  // namespace

const std::vector<double>* MixtureComposer::columnSpreads(std::size_t l) const {
  if (l >= ingredients_.size() || !dynamic_cast<const IMixture*>(ingredients_[l])) return nullptr;
  if (hasSpreads_.size() != ingredients_.size()) {
    hasSpreads_.assign(ingredients_.size(), 0);
    spreads_.assign(ingredients_.size(), std::vector<double>());
  }
  if (!hasSpreads_[l]) {
    IngredientView view;
    if (!viewIngredient(*ingredients_[l], view) || view.values != ORB::CellValues::real) {
      return nullptr;
    }
    const ORB::Array2D<double>& data = *view.p_data;
    std::vector<double>& spreads = spreads_[l];
    spreads.clear();
    if (ORB::Reduction::current()) {
      spreads = spreadAcrossProcesses(data);
    } else {
      for (int j = data.firstIdxCols(); j <= data.lastIdxCols(); ++j) {
        spreads.push_back(data.sizeRows() == 0 ? 0.0
                                               : std::sqrt(ORB::Stat::varianceSafe(data.col(j))));
      }
    }
    hasSpreads_[l] = 1;
  }
  return &spreads_[l];
}

ORB::IMixtureComposerBase* MixtureComposer::create() const {
  if (!p_handler_) {
    throw ORB::runtime_error(ORB::errorMessage("MixtureComposer::create", kNoHandler));
  }
  std::unique_ptr<MixtureComposer> p_new(new MixtureComposer(nbCluster_));
  completeCreated(*p_new);
  return p_new.release();
}

ORB::IMixtureComposerBase* MixtureComposer::clone() const {
  if (!p_handler_) {
    throw ORB::runtime_error(ORB::errorMessage("MixtureComposer::createIngredients", kNoHandler));
  }
  return new MixtureComposer(*this);
}

namespace Clust {

IMixture* createKorvaneIngredient(ORB::Clust::Ingredient idModel, const std::string& id,
                                  int nbCluster, bool drawMissing) {
  IMixture* p_ingredient = nullptr;
  ORB::withModel(idModel, [&](auto kind) {
    p_ingredient = new MixtureBridge<decltype(kind)::value>(id, nbCluster, drawMissing);
  });
  return p_ingredient;
}

}  // namespace Clust

}  // namespace korv
