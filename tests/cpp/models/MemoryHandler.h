/* MemoryHandler: data sets held in memory, columns given as vectors, for
 * tests that feed ingredients through the toolkit's data-handler contract.
 * The package layer's tests extend it into a source of shared data sets
 * (tests/cpp/package/MemorySource.h). */
#ifndef ORB_TESTS_MODELS_MEMORYHANDLER_H
#define ORB_TESTS_MODELS_MEMORYHANDLER_H

#include <map>
#include <string>
#include <vector>

#include "arrays/Arrays.h"
#include "sdk/IDataHandler.h"

namespace ORB {
namespace test {

class MemoryHandler : public ORB::IDataHandler {
 public:
  void add(const std::string& id, const std::string& model,
           const std::vector<std::vector<double> >& columns) {
    addModelName(id, model);
    sets_[id] = columns;
    nbSample_ = static_cast<int>(columns[0].size());
  }
  /** The columns of the data set `id`, as add() received them. */
  const std::vector<std::vector<double> >& columns(const std::string& id) const {
    return sets_.at(id);
  }
  int nbSample() const override { return nbSample_; }
  int nbVariable() const override {
    int d = 0;
    for (const auto& set : sets_) d += static_cast<int>(set.second.size());
    return d;
  }
  void getData(const std::string&, ORB::Array2D<int>&, int&) const override {}
  void getData(const std::string&, ORB::Array2D<std::string>&, int&) const override {}
  void getData(const std::string& id, ORB::Array2D<double>& data, int& nbVariable) const override {
    const auto& columns = sets_.at(id);
    nbVariable = static_cast<int>(columns.size());
    data.resize(ORB::Range(1, nbSample_), ORB::Range(1, nbVariable));
    for (int j = 1; j <= nbVariable; ++j)
      for (int i = 1; i <= nbSample_; ++i) data.elt(i, j) = columns[j - 1][i - 1];
  }

 private:
  std::map<std::string, std::vector<std::vector<double> > > sets_;
  int nbSample_ = 0;
};

}  // namespace test
}  // namespace ORB

#endif  // ORB_TESTS_MODELS_MEMORYHANDLER_H
