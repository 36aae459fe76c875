/* Helpers of the model tests: a model over a small data table with its own
 * proportions, tik and labels, as an ingredient would link it. */
#ifndef ORB_TESTS_MODELS_MODELTESTHELPERS_H
#define ORB_TESTS_MODELS_MODELTESTHELPERS_H

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "models/Models.h"
#include "statistics/RandomGenerator.h"

namespace ORB {
namespace test {

/** data(i, j) = rows[i - 1][j - 1]. */
inline Array2D<double> table(const std::vector<std::vector<double>>& rows) {
  const int n = static_cast<int>(rows.size());
  const int d = n > 0 ? static_cast<int>(rows[0].size()) : 0;
  Array2D<double> data(Range(1, n), Range(1, d));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= d; ++j) data.elt(i, j) = rows[i - 1][j - 1];
  return data;
}

/** One column of values. */
inline Array2D<double> column(const std::vector<double>& values) {
  std::vector<std::vector<double>> rows;
  for (double v : values) rows.push_back({v});
  return table(rows);
}

/** A model of K clusters on data, linked to arrays of its own and
 *  initialised: tik = 1/K, labels 1. */
template <class Model>
struct Fitted {
  Fitted(int K, const Array2D<double>& values)
      : data(values),
        pk(Range(1, K), 1.0 / K),
        tik(data.rows(), Range(1, K), 1.0 / K),
        zi(data.rows(), 1),
        model(K) {
    model.setData(data);
    model.setMixtureParameters(&pk, &tik, &zi);
    model.initializeModel();
  }
  /** tik := indicators of labels (1-based cluster per row), zi := labels. */
  void setPartition(const std::vector<int>& labels) {
    tik = 0.0;
    for (int i = 1; i <= static_cast<int>(labels.size()); ++i) {
      zi.elt(i) = labels[i - 1];
      tik.elt(i, labels[i - 1]) = 1.0;
    }
  }
  void setWeights(int k, const std::vector<double>& w) {
    for (int i = 1; i <= static_cast<int>(w.size()); ++i) tik.elt(i, k) = w[i - 1];
  }

  Array2D<double> data;
  Array2DPoint<double> pk;
  Array2D<double> tik;
  Array2DVector<int> zi;
  Model model;
};

inline bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/** A categorical model's tables as a start must leave them: every level of
 *  every variable positive in each of the K clusters, each table summing to
 *  one (1e-15). */
template <class Model>
void expectPositiveTablesSummingToOne(const Model& model, int K, int d) {
  for (int k = 1; k <= K; ++k)
    for (int j = 1; j <= d; ++j) {
      double total = 0.0;
      for (int l = 1; l <= model.nbLevels()[j - 1]; ++l) {
        EXPECT_GT(model.probability(k, j, l), 0.0) << k << " " << j << " " << l;
        total += model.probability(k, j, l);
      }
      EXPECT_NEAR(total, 1.0, 1e-15) << k << " " << j;
    }
}

}  // namespace test
}  // namespace ORB

#endif  // ORB_TESTS_MODELS_MODELTESTHELPERS_H
