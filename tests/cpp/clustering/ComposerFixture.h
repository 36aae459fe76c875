/* A composer of K clusters over the n rows of a table, with one
 * TableIngredient, model-initialised: the smallest complete mixture the
 * clustering tests drive. */
#ifndef ORB_TESTS_CLUSTERING_COMPOSERFIXTURE_H
#define ORB_TESTS_CLUSTERING_COMPOSERFIXTURE_H

#include <memory>

#include "TableIngredient.h"

namespace ORB {
namespace test {

template <class Composer = MixtureComposer>
struct TableMixture {
  TableMixture(int nbCluster, const TableIngredient::Table& table, int nbFree = 0)
      : handler(static_cast<int>(table.size()), 1), composer(nbCluster) {
    p_ingredient = new TableIngredient("table", nbCluster, table, nbFree);
    composer.setDataHandler(&handler);
    composer.registerIngredient(p_ingredient);
    composer.setIngredientData();
    composer.initializeModel();
  }

  void setPk(const std::vector<double>& pk) {
    for (int k = 1; k <= static_cast<int>(pk.size()); ++k) composer.p_pk()->elt(k) = pk[k - 1];
  }
  void setTikRow(int i, const std::vector<double>& row) {
    for (int k = 1; k <= static_cast<int>(row.size()); ++k)
      composer.p_tik()->elt(i, k) = row[k - 1];
  }
  void setLabels(const std::vector<int>& labels) {
    for (int i = 1; i <= static_cast<int>(labels.size()); ++i)
      composer.p_zi()->elt(i) = labels[i - 1];
  }
  double tik(int i, int k) const { return composer.p_tik()->elt(i, k); }
  double pk(int k) const { return composer.p_pk()->elt(k); }
  int zi(int i) const { return composer.p_zi()->elt(i); }

  CountingHandler handler;
  Composer composer;
  TableIngredient* p_ingredient;  // owned by the composer
};

/** n rows of K zeros. */
inline TableIngredient::Table zeros(int n, int K) {
  return TableIngredient::Table(n, std::vector<double>(K, 0.0));
}

}  // namespace test
}  // namespace ORB

#endif  // ORB_TESTS_CLUSTERING_COMPOSERFIXTURE_H
