/* MemorySource: the in-memory data handler of the tests (MemoryHandler)
 * made a source of shared data sets, as the R handler is for the routine.
 *
 * sharedData() builds a data set once while someone holds it and hands the
 * same object to every later caller (the R handler's rule), so a test can
 * tell data shared from data copied by address. restrictedTo() checks the
 * rows it is given against its contract (0-based, each < nbSample()) and
 * writes them, and every data set the restricted copy then serves, into a
 * log shared by the source and its copies: the composer a subsample start
 * builds is local to it, and the log is how a test sees what it read.
 */
#ifndef KORV_TESTS_PACKAGE_MEMORYSOURCE_H
#define KORV_TESTS_PACKAGE_MEMORYSOURCE_H

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../models/MemoryHandler.h"
#include "AugmentedDataSource.h"

namespace korv {
namespace test {

class MemorySource : public ORB::test::MemoryHandler, public AugmentedDataSource {
 public:
  struct Log {
    /** The rows of each restrictedTo() call, in call order. */
    std::vector<std::vector<int> > restrictions;
    /** (id, data set) of every data set a restricted copy built. */
    std::vector<std::pair<std::string, std::shared_ptr<const Data> > > restrictedReads;
  };

  MemorySource() : p_log_(std::make_shared<Log>()) {}

  std::shared_ptr<const Data> sharedData(const std::string& id) const override {
    std::weak_ptr<const Data>& cached = shared_[id];
    if (std::shared_ptr<const Data> p_held = cached.lock()) return p_held;
    std::shared_ptr<Data> p_data = std::make_shared<Data>();
    int nbVariable = 0;
    getData(id, p_data->data_, nbVariable);
    cached = p_data;
    if (restricted_) p_log_->restrictedReads.emplace_back(id, p_data);
    return p_data;
  }

  const std::vector<int>& servedRows() const override { return served_; }

  bool hasMissing(const std::string& id) const override {
    for (const std::vector<double>& column : columns(id)) {
      for (double x : column) {
        if (std::isnan(x)) return true;
      }
    }
    return false;
  }

  std::unique_ptr<ORB::IDataHandler> restrictedTo(std::vector<int> rows) const override {
    p_log_->restrictions.push_back(rows);
    std::unique_ptr<MemorySource> p_copy(new MemorySource());
    p_copy->p_log_ = p_log_;
    p_copy->restricted_ = true;
    p_copy->served_ = rows;
    for (const auto& name : modelNames()) {
      const std::vector<std::vector<double> >& full = columns(name.first);
      std::vector<std::vector<double> > kept(full.size());
      for (std::size_t j = 0; j < full.size(); ++j) {
        for (int r : rows) {
          if (r < 0 || r >= nbSample()) {
            throw std::out_of_range("MemorySource::restrictedTo: row " + std::to_string(r) +
                                    " outside 0.." + std::to_string(nbSample() - 1));
          }
          kept[j].push_back(full[j][static_cast<std::size_t>(r)]);
        }
      }
      p_copy->add(name.first, name.second, kept);
    }
    return std::unique_ptr<ORB::IDataHandler>(p_copy.release());
  }

  const Log& log() const { return *p_log_; }

 private:
  std::shared_ptr<Log> p_log_;
  bool restricted_ = false;
  std::vector<int> served_;
  mutable std::map<std::string, std::weak_ptr<const Data> > shared_;
};

}  // namespace test
}  // namespace korv

#endif  // KORV_TESTS_PACKAGE_MEMORYSOURCE_H
