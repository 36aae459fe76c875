#include "DataHandlerR.h"

#include <sstream>

namespace korv {
namespace {

/** The entry `name` of an R list (Rcpp's "index out of bounds" when absent). */
SEXP entry(Rcpp::List& list, const char* name) { return list[name]; }

}  // namespace

DataHandlerR::DataHandlerR() : nbSample_(0), nbVariable_(0), rList_() {}
DataHandlerR::~DataHandlerR() {}

bool DataHandlerR::readDataFromRList(Rcpp::List rList) {
  rList_ = rList;
  for (R_xlen_t i = 0; i < rList.size(); ++i) {
    const int position = static_cast<int>(i);
    Rcpp::S4 element(rList[i]);
    const std::string type = Rcpp::as<std::string>(element.slot("type"));
    if (type == "double") {
      readDataFromRListHelper<Rcpp::Matrix<REALSXP> >(position, element);
    } else if (type == "integer") {
      readDataFromRListHelper<Rcpp::Matrix<INTSXP> >(position, element);
    } else if (type == "character") {
      readDataFromRListHelper<Rcpp::Matrix<STRSXP> >(position, element);
    }
    // Any other type names no data this library can use: the element is left out.
  }
  return true;
}

void DataHandlerR::writeDataMap() const { writeDataMap(Rcpp::Rcout); }

void DataHandlerR::writeDataMap(std::ostream& os) const {
  os << "Position of data in input: \n";
  for (DataMap::const_iterator it = dataMap_.begin(); it != dataMap_.end(); ++it) {
    os << "\tname: " << it->first << "\n";
    for (std::size_t j = 0; j < it->second.size(); ++j) {
      os << "\t\trList_ position: " << it->second[j] << "\n";
    }
  }
}

void DataHandlerR::getData(const std::string&, ORB::Array2D<int>&, int&) const {}

void DataHandlerR::getData(const std::string&, ORB::Array2D<std::string>&, int&) const {}

Rcpp::List DataHandlerR::augDataAt(int position) const {
  Rcpp::S4 element(rList_[position]);
  return Rcpp::List(element.slot("augData"));
}

void DataHandlerR::getData(const std::string& id, ORB::Array2D<double>& data,
                           int& nbVariable) const {
  const std::vector<int>& positions = dataMap_.at(id);
  nbVariable = static_cast<int>(positions.size());
  data.resize(ORB::Range(1, nbSample_), ORB::Range(1, nbVariable));

  const int firstRow = data.firstIdxRows();
  int column = data.firstIdxCols();
  for (std::size_t j = 0; j < positions.size(); ++j, ++column) {
    Rcpp::List augData = augDataAt(positions[j]);
    SEXP rawValues = entry(augData, "data");
    // A real vector is read in place; only other types are converted.
    Rcpp::NumericVector values(rawValues);
    // The reader made every length equal to nbSample_; the list is R's own
    // and cannot have changed since, so this guards memory, not users.
    if (values.size() < nbSample_) {
      Rcpp::stop("%s: 'data' has %d values, expected %d", describeElement(positions[j], id),
                 static_cast<int>(values.size()), nbSample_);
    }
    const double* source = values.begin();
    for (int i = 0; i < nbSample_; ++i) data.elt(firstRow + i, column) = source[i];
  }
}

void DataHandlerR::getData(const std::string& id, AugmentedData<ORB::Array2D<double> >& data,
                           int& nbVariable) const {
  typedef AugmentedData<ORB::Array2D<double> > Augmented;
  getData(id, data.data_, nbVariable);
  const std::vector<int>& positions = dataMap_.at(id);

  // Counting pass: each list is allocated once, with exactly its size.
  R_xlen_t nbMissing = 0, nbFiniteValues = 0, nbIntervals = 0;
  for (std::size_t j = 0; j < positions.size(); ++j) {
    Rcpp::List augData = augDataAt(positions[j]);
    nbMissing += Rcpp::List(entry(augData, "listMissing")).size();
    nbFiniteValues += Rcpp::List(entry(augData, "listFiniteValues")).size();
    nbIntervals += Rcpp::List(entry(augData, "listIntervals")).size();
  }
  std::vector<Augmented::Cell>().swap(data.missing_);
  std::vector<Augmented::FiniteValues>().swap(data.finiteValues_);
  std::vector<Augmented::Interval>().swap(data.intervals_);
  data.missing_.reserve(nbMissing);
  data.finiteValues_.reserve(nbFiniteValues);
  data.intervals_.reserve(nbIntervals);

  // Reading pass: the column of a cell is the column of its variable.
  int column = data.data_.firstIdxCols();
  for (std::size_t j = 0; j < positions.size(); ++j, ++column) {
    Rcpp::List augData = augDataAt(positions[j]);

    Rcpp::List missing(entry(augData, "listMissing"));
    for (R_xlen_t k = 0; k < missing.size(); ++k) {
      data.missing_.push_back(Augmented::Cell(Rcpp::as<int>(static_cast<SEXP>(missing[k])), column));
    }

    Rcpp::List finiteValues(entry(augData, "listFiniteValues"));
    for (R_xlen_t k = 0; k < finiteValues.size(); ++k) {
      Rcpp::List item(static_cast<SEXP>(finiteValues[k]));
      const int row = Rcpp::as<int>(entry(item, "pos"));
      Rcpp::NumericVector values(entry(item, "listvals"));
      data.finiteValues_.push_back(Augmented::FiniteValues(
          Augmented::Cell(row, column), std::vector<double>(values.begin(), values.end())));
    }

    Rcpp::List intervals(entry(augData, "listIntervals"));
    for (R_xlen_t k = 0; k < intervals.size(); ++k) {
      Rcpp::List item(static_cast<SEXP>(intervals[k]));
      const int row = Rcpp::as<int>(entry(item, "pos"));
      Rcpp::NumericVector bounds(entry(item, "listvals"));
      if (bounds.size() < 2) {
        Rcpp::stop("%s: the interval of row %d has %d value(s) in 'listvals', "
                   "it needs a lower and an upper bound",
                   describeElement(positions[j], id), row, static_cast<int>(bounds.size()));
      }
      data.intervals_.push_back(Augmented::Interval(Augmented::Cell(row, column),
                                                    std::make_pair(bounds[0], bounds[1])));
    }
  }
}

std::string describeElement(int position, const std::string& id) {
  std::ostringstream text;
  text << "element " << position << " of the list (counted from 0, id \"" << id << "\")";
  return text.str();
}

void readDataSets(DataHandlerR& handler, Rcpp::List rList) {
  if (rList.size() == 0) {
    Rcpp::stop("the list of variables is empty: there is nothing to cluster");
  }
  handler.readDataFromRList(rList);
  if (handler.dataMap().empty()) {
    Rcpp::stop("no element of the list of variables has the type \"double\", \"integer\" "
               "or \"character\" (%d element(s) looked at): there is no data set to cluster",
               static_cast<int>(rList.size()));
  }
  if (handler.nbSample() == 0) {
    Rcpp::stop("the variables have no values: there is no sample to cluster");
  }
}

}  // namespace korv
