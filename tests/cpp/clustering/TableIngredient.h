/* Test doubles of the clustering tests: an ingredient whose component
 * log-densities come from a table, and a data handler that only reports its
 * counts.
 *
 * TableIngredient returns table(i, k) + shift(m), where m is the number of
 * M-steps done so far (the last shift is kept once the list is exhausted), so
 * a test can script the log-likelihood an algorithm sees iteration after
 * iteration. It counts every call, can make its random start or its M-step
 * fail a given number of times, and can append the name of each call to a
 * log shared with other ingredients.
 */
#ifndef ORB_TESTS_CLUSTERING_TABLEINGREDIENT_H
#define ORB_TESTS_CLUSTERING_TABLEINGREDIENT_H

#include <ostream>
#include <string>
#include <vector>

#include "clustering/Clustering.h"
#include "sdk/Sdk.h"

namespace ORB {
namespace test {

class CountingHandler : public IDataHandler {
 public:
  CountingHandler(int nbSample, int nbVariable) : nbSample_(nbSample), nbVariable_(nbVariable) {}
  int nbSample() const override { return nbSample_; }
  int nbVariable() const override { return nbVariable_; }
  void getData(const std::string&, Array2D<int>&, int& nbVariable) const override {
    nbVariable = 0;
  }
  void getData(const std::string&, Array2D<double>&, int& nbVariable) const override {
    nbVariable = 0;
  }
  void getData(const std::string&, Array2D<std::string>&, int& nbVariable) const override {
    nbVariable = 0;
  }
  void setNbSample(int nbSample) { nbSample_ = nbSample; }

 private:
  int nbSample_;
  int nbVariable_;
};

/** How a scripted failure is raised. */
enum class Failure { none, estimation, toolkit };

class TableIngredient : public IMixture {
 public:
  typedef std::vector<std::vector<double>> Table;  // table[i - 1][k - 1]

  TableIngredient(const std::string& id, int nbCluster, const Table& table, int nbFree = 0)
      : IMixture(id, nbCluster), table_(table), shifts_(1, 0.0), nbFree_(nbFree) {}
  TableIngredient(const TableIngredient& other) = default;

  IMixture* clone() const override {
    TableIngredient* p_copy = new TableIngredient(*this);
    p_copy->isClone_ = true;
    return p_copy;
  }
  IMixture* create() const override {
    TableIngredient* p_fresh = new TableIngredient(idName_, nbCluster_, table_, nbFree_);
    p_fresh->isCreated_ = true;
    p_fresh->p_log_ = p_log_;
    return p_fresh;
  }

  void initializeModel() override {
    note("initializeModel");
    ++nbInitializeModel_;
    tikRowsAtInitializeModel_ = p_tik()->sizeRows();
  }
  void initializeStep() override {
    note("initializeStep");
    ++nbInitializeStep_;
    tikAtInitializeStep_ = copyTik();
    pkAtInitializeStep_.clear();
    for (int k = 1; k <= nbCluster_; ++k) pkAtInitializeStep_.push_back(p_pk()->elt(k));
    failIfScripted(startFailures_, Clust::initializeStepFail);
  }
  void randomInit(const LawStreams&) override {
    note("randomInit");
    ++nbRandomInit_;
    failIfScripted(startFailures_, Clust::randomInitFail);
  }
  void imputationStep() override {
    note("imputationStep");
    ++nbImputation_;
  }
  void samplingStep(const LawStreams&) override {
    note("samplingStep");
    ++nbSampling_;
  }
  void paramUpdateStep() override {
    note("paramUpdateStep");
    ++nbMStep_;
    tikAtMStep_ = copyTik();
    failIfScripted(mStepFailures_, Clust::mStepFail);
  }
  void finalizeStep() override {
    note("finalizeStep");
    ++nbFinalize_;
  }
  double lnComponentProbability(int i, int k) override {
    const std::size_t m =
        nbMStep_ < static_cast<int>(shifts_.size()) ? nbMStep_ : shifts_.size() - 1;
    return table_[i - 1][k - 1] + shifts_[m];
  }
  int nbFreeParameter() const override { return nbFree_; }
  void writeParameters(std::ostream& os) const override { os << "table of " << idName_ << "\n"; }
  void setData() override {
    note("setData");
    ++nbSetData_;
  }

  // scripting
  void setShifts(const std::vector<double>& shifts) { shifts_ = shifts; }
  void setTable(const Table& table) { table_ = table; }
  /** The next @p count random starts (randomInit or initializeStep) fail. */
  void failStarts(int count, Failure how) {
    startFailures_ = count;
    failure_ = how;
  }
  /** The next @p count M-steps fail. */
  void failMSteps(int count, Failure how) {
    mStepFailures_ = count;
    failure_ = how;
  }
  void setLog(std::vector<std::string>* p_log) { p_log_ = p_log; }

  Table copyTik() const {
    const Array2D<double>& tik = *p_tik();
    Table copy;
    for (int i = tik.firstIdxRows(); i <= tik.lastIdxRows(); ++i) {
      std::vector<double> row;
      for (int k = tik.firstIdxCols(); k <= tik.lastIdxCols(); ++k) row.push_back(tik.elt(i, k));
      copy.push_back(row);
    }
    return copy;
  }

  Table table_;
  std::vector<double> shifts_;
  int nbFree_;
  int nbInitializeModel_ = 0, nbInitializeStep_ = 0, nbRandomInit_ = 0, nbImputation_ = 0;
  int nbSampling_ = 0, nbMStep_ = 0, nbFinalize_ = 0, nbSetData_ = 0;
  int tikRowsAtInitializeModel_ = -1;
  Table tikAtInitializeStep_, tikAtMStep_;
  std::vector<double> pkAtInitializeStep_;
  bool isClone_ = false, isCreated_ = false;

 private:
  void note(const char* call) {
    if (p_log_) p_log_->push_back(idName_ + "." + call);
  }
  void failIfScripted(int& failuresLeft, Clust::exceptions code) {
    if (failuresLeft <= 0) return;
    --failuresLeft;
    if (failure_ == Failure::toolkit) {
      throw runtime_error(errorMessage("TableIngredient", "scripted failure"));
    }
    if (failure_ == Failure::estimation) throw code;
  }

  int startFailures_ = 0, mStepFailures_ = 0;
  Failure failure_ = Failure::none;
  std::vector<std::string>* p_log_ = nullptr;
};

}  // namespace test
}  // namespace ORB

#endif  // ORB_TESTS_CLUSTERING_TABLEINGREDIENT_H
