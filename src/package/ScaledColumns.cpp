#include "ScaledColumns.h"

#include <cmath>

#include "IngredientView.h"
#include "statistics/DescriptiveStatistics.h"

namespace korv {

std::vector<ScaledColumn> scaledColumns(const ORB::MixtureComposer& composer) {
  std::vector<ScaledColumn> columns;
  const std::vector<ORB::IMixture*>& ingredients = composer.ingredients();
  for (std::size_t l = 0; l < ingredients.size(); ++l) {
    IngredientView view;
    if (!viewIngredient(*ingredients[l], view)) continue;
    const ORB::Array2D<double>& data = *view.p_data;
    if (data.sizeRows() == 0) continue;
    for (int j = data.firstIdxCols(); j <= data.lastIdxCols(); ++j) {
      const double spread = std::sqrt(ORB::Stat::varianceSafe(data.col(j)));
      if (!(spread > 0.0) || !std::isfinite(spread)) continue;
      columns.push_back(ScaledColumn{&data.elt(data.firstIdxRows(), j), 1.0 / spread});
    }
  }
  return columns;
}

}  // namespace korv
