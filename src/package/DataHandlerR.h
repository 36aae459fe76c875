/* The reader of the R list of variables handed to the clustering routine.
 *
 * Every element of the list is an S4 variable with the slots `type`, `model`,
 * `id` and `augData`; the variables that share an id form one data set, their
 * columns side by side in list order. Reading the list only records, per data
 * set, the model name and the positions of its variables: the values stay in
 * R's vectors until an ingredient asks for them with getData(), which copies
 * them straight into the toolkit array (standardised on the way when the
 * variable's 'augData' has an entry `standardise` = c(factor, center,
 * scale): x -> (x / factor - center) / scale). A variable's values may also
 * be one column of a matrix, read in place: `data` the matrix and `column`
 * its number in 'augData'. The handler therefore keeps the R list
 * for its whole life; the driver creates it and destroys it after the
 * composer, which only holds its address.
 *
 * Values are read without running R code (RValues.h), and every failure
 * names the list element, counted from 1 as in R, and its id; failures that
 * Rcpp would report keep its key words.
 */
#ifndef KORV_DATAHANDLERR_H
#define KORV_DATAHANDLERR_H

#include <Rcpp.h>

#include <climits>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "AugmentedData.h"
#include "AugmentedDataSource.h"
#include "RValues.h"
#include "arrays/Arrays.h"
#include "sdk/IDataHandler.h"

namespace korv {

class DataHandlerR : public ORB::IDataHandler, public AugmentedDataSource {
 public:
  /** For each data set id, the 0-based positions of its variables in the R
   *  list, in list order. */
  typedef std::map<std::string, std::vector<int> > DataMap;

  DataHandlerR();
  ~DataHandlerR() override;

  /** Reads every element of `rList`; elements whose `type` is not "double",
   *  "integer", "character" or "categorical" (integer level codes 1..L, their
   *  names kept by R) are skipped. All variables read must have the
   *  same number of values. @return true */
  bool readDataFromRList(Rcpp::List rList);

  /** Reads the element at `position` (counted from 0); `type` decides which
   *  R types its `data` may have. */
  void readDataFromRListHelper(int position, Rcpp::S4 element, const std::string& type);

  /** The data map on R's console. */
  void writeDataMap() const;
  /** "Position of data in input: ", then per data set its name line and one
   *  line per position of its variables. */
  void writeDataMap(std::ostream& os) const;

  int nbSample() const override { return nbSample_; }
  int nbVariable() const override { return nbVariable_; }
  const DataMap& dataMap() const { return dataMap_; }

  /** Integer and text data sets are read and mapped, but no ingredient takes
   *  their values: these two leave their arguments untouched. */
  void getData(const std::string& id, ORB::Array2D<int>& data, int& nbVariable) const override;
  void getData(const std::string& id, ORB::Array2D<std::string>& data,
               int& nbVariable) const override;
  /** Resizes `data` to rows 1..nbSample() and one column per variable of the
   *  data set `id` (converted to real whatever their type), and copies the
   *  values. An id never read throws std::out_of_range ("map::at"). */
  void getData(const std::string& id, ORB::Array2D<double>& data, int& nbVariable) const override;

  /** Makes the handler serve only the rows `rows` (0-based positions in the
   *  list's vectors, each < nbSample(), in the order given): nbSample() is
   *  then their number and getData() copies them alone. For estimating on a
   *  subsample of rows with the same data sets; the lists of partly known
   *  cells are not restricted. */
  void restrictRows(std::vector<int> rows);

  /** The rows served (0-based positions in the lists' vectors) after
   *  restrictRows(); empty when every row is served, in order. */
  const std::vector<int>& servedRows() const override { return rows_; }

  /** Whether a variable of the data set `id` holds NA or NaN. */
  bool hasMissing(const std::string& id) const override;
  /** A copy of this handler restricted to `rows` (restrictRows()). */
  std::unique_ptr<ORB::IDataHandler> restrictedTo(std::vector<int> rows) const override;

  /** Fills the matrix as above, then the lists of missing, finite-set and
   *  interval cells from the `listMissing`, `listFiniteValues` and
   *  `listIntervals` entries of each variable's `augData`. */
  void getData(const std::string& id, AugmentedData<ORB::Array2D<double> >& data,
               int& nbVariable) const;

  /** The data set `id` as getData() fills it, read once while one is held:
   *  the ingredients of a call and their copies share it. Its matrix reads
   *  R's vectors themselves (no copy) when every variable is a double
   *  vector the routine takes as it is (no standardisation map) and all
   *  rows are served; the handler must then outlive it, as it outlives the
   *  composer. */
  std::shared_ptr<const Data> sharedData(const std::string& id) const override;

  /** With `hold`, every data set sharedData() reads stays until the handler
   *  goes (or rows are restricted), so that the calls of several K made on
   *  the same handler read each data set once; without, it goes with the
   *  last ingredient that holds it. */
  void holdSharedData(bool hold) {
    holding_ = hold;
    if (!hold) held_.clear();
  }

 private:
  /** Whether a variable of the data set `id` holds NA or NaN, from R's
   *  vectors (hasMissing() keeps the answer). */
  bool findMissing(const std::string& id) const;

  /** R's vectors of the data set `id` as the columns of an array, when
   *  they can be read without conversion; null otherwise. */
  std::shared_ptr<const ORB::Array2D<double> > lentColumns(const std::string& id) const;

  /** The `augData` slot of the element at `position`, as an R list. */
  Rcpp::List augDataAt(int position) const;

  /** Length of the `data` vector of the last element read; the reader makes
   *  all of them equal. */
  int nbSample_;
  /** Number of elements read, all data sets together. */
  int nbVariable_;
  DataMap dataMap_;
  Rcpp::List rList_;
  /** The rows served, empty for all of them, and the number of values of
   *  every vector of the list. */
  std::vector<int> rows_;
  int fullNbSample_ = 0;
  /** The data sets handed out by sharedData(), while someone holds them. */
  mutable std::map<std::string, std::weak_ptr<const Data> > shared_;
  /** The same, held while holding_ (holdSharedData()). */
  bool holding_ = false;
  mutable std::map<std::string, std::shared_ptr<const Data> > held_;
  /** hasMissing() of the data sets asked about. */
  mutable std::map<std::string, bool> hasMissing_;
};

/** "element <position + 1> of the list of variables (id "<id>")": how the
 *  package's errors name the variable they are about (`position` counted
 *  from 0, as the data map keeps it). */
std::string describeElement(int position, const std::string& id);

/** Reads `rList` into `handler` and refuses a list that leaves nothing to
 *  cluster: an empty list, one none of whose elements has a known type, or
 *  variables without values. */
void readDataSets(DataHandlerR& handler, Rcpp::List rList);

}  // namespace korv

#endif  // KORV_DATAHANDLERR_H
