#include "DataHandlerR.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace korv {
namespace {

/** "element <k> of the list of variables", before its id is known. */
std::string describePosition(int position) {
  std::ostringstream text;
  text << "element " << position + 1 << " of the list of variables";
  return text.str();
}

bool isNumeric(SEXP x) {
  return TYPEOF(x) == REALSXP || TYPEOF(x) == INTSXP || TYPEOF(x) == LGLSXP;
}

/** A row of a cell list: a whole number in 1..nbSample. A row outside the
 *  matrix would be read or written out of bounds by whoever uses the cell. */
int readRow(SEXP x, int nbSample, const std::string& what) {
  const int row = readInt(x, what);
  if (row == NA_INTEGER || row < 1 || row > nbSample) {
    std::ostringstream value;
    if (row == NA_INTEGER)
      value << "NA";
    else
      value << row;
    Rcpp::stop("%s: the row %s is not a row of the data (1 to %d)", what, value.str(), nbSample);
  }
  return row;
}

/** A numeric vector's values as doubles (NA stays NA). */
std::vector<double> readReals(SEXP x, const std::string& what) {
  if (!isNumeric(x)) {
    Rcpp::stop("%s: not compatible with requested type [type=%s; target=double]", what,
               typeName(x));
  }
  Rcpp::NumericVector values(x);  // integer and logical only: no warning, no R code
  return std::vector<double>(values.begin(), values.end());
}

/** The entry `name` of `list`, or R's NULL when it has none. */
SEXP optionalEntry(const Rcpp::List& list, const char* name) {
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  if (names == R_NilValue) return R_NilValue;
  for (R_xlen_t k = 0; k < Rf_xlength(list); ++k) {
    SEXP entry = STRING_ELT(names, k);
    if (entry != NA_STRING && std::strcmp(CHAR(entry), name) == 0) return VECTOR_ELT(list, k);
  }
  return R_NilValue;
}

/** The map x -> (x / factor - center) / scale of a variable whose 'augData'
 *  has the entry `standardise` = c(factor, center, scale); the identity for
 *  a variable without it. The caller standardises its data this way so that
 *  the copy the ingredient owns is the only standardised copy. */
struct Standardisation {
  double factor = 1, center = 0, scale = 1;
  bool identity = true;
};

Standardisation readStandardisation(const Rcpp::List& augData, const std::string& element) {
  Standardisation out;
  SEXP entry = optionalEntry(augData, "standardise");
  if (entry == R_NilValue) return out;
  if (TYPEOF(entry) != REALSXP || Rf_xlength(entry) != 3) {
    Rcpp::stop("%s: 'augData$standardise' must be c(factor, center, scale), three doubles",
               element);
  }
  const double* const v = REAL(entry);
  if (!std::isfinite(v[0]) || v[0] <= 0 || !std::isfinite(v[1]) || !std::isfinite(v[2]) ||
      v[2] <= 0) {
    Rcpp::stop(
        "%s: 'augData$standardise' must hold a finite factor > 0, a finite center and "
        "a finite scale > 0",
        element);
  }
  out.factor = v[0];
  out.center = v[1];
  out.scale = v[2];
  out.identity = false;
  return out;
}

/** A variable's values: its `augData$data` vector, or column `column` of
 *  `augData$data` when that is a matrix and `augData` has the entry
 *  `column` (a number from 1). korvane() hands the columns of a numeric
 *  matrix this way, so that R holds no copy of each column: the routine
 *  reads the matrix's storage from `offset`, `length` values. */
struct VariableValues {
  SEXP vector;
  R_xlen_t offset, length;
};

VariableValues variableValues(const Rcpp::List& augData, const std::string& where) {
  SEXP values = listEntry(augData, "data", where);
  VariableValues out{values, 0, Rf_xlength(values)};
  SEXP column = optionalEntry(augData, "column");
  if (column == R_NilValue) return out;
  if (!Rf_isMatrix(values)) {
    Rcpp::stop("%s: 'column' is given, but 'data' is not a matrix", where);
  }
  const int j = readInt(column, where + "$column");
  const int nbCol = Rf_ncols(values);
  if (j == NA_INTEGER || j < 1 || j > nbCol) {
    Rcpp::stop("%s: 'column' must be a column of 'data', 1 to %d", where, nbCol);
  }
  out.length = Rf_nrows(values);
  out.offset = static_cast<R_xlen_t>(j - 1) * out.length;
  return out;
}

}  // namespace

DataHandlerR::DataHandlerR() : nbSample_(0), nbVariable_(0), rList_() {}
DataHandlerR::~DataHandlerR() {}

bool DataHandlerR::readDataFromRList(Rcpp::List rList) {
  rList_ = rList;
  for (R_xlen_t i = 0; i < rList.size(); ++i) {
    const int position = static_cast<int>(i);
    const std::string where = describePosition(position);
    Rcpp::S4 element = readS4(rList[i], where);
    const std::string type = readString(readSlot(element, "type", where), where + ", slot 'type'");
    // "categorical": level codes 1..L (integers, NA for a missing level).
    if (type == "double" || type == "integer" || type == "character" || type == "categorical") {
      readDataFromRListHelper(position, element, type);
    }
    // Any other type names no data this library can use: the element is left out.
  }
  return true;
}

void DataHandlerR::readDataFromRListHelper(int position, Rcpp::S4 element,
                                           const std::string& type) {
  const std::string where = describePosition(position);
  const std::string model = readString(readSlot(element, "model", where), where + ", slot 'model'");
  const std::string id = readString(readSlot(element, "id", where), where + ", slot 'id'");
  const std::string element_ = describeElement(position, id);
  Rcpp::List augData = readList(readSlot(element, "augData", element_), element_ + ", 'augData'");
  const VariableValues read = variableValues(augData, element_ + ", 'augData'");
  SEXP values = read.vector;

  // Only the type is checked here, and the length taken without expanding a
  // compact vector (seq_len(2^31) would otherwise become 16 GB first).
  const bool accepted =
      type == "character" ? (TYPEOF(values) == STRSXP || isNumeric(values)) : isNumeric(values);
  if (!accepted) {
    Rcpp::stop("%s: 'data': not compatible with requested type [type=%s; target=%s]", element_,
               typeName(values), type);
  }
  const R_xlen_t size = read.length;
  // The toolkit indexes samples with int: a longer vector cannot be held.
  if (size > static_cast<R_xlen_t>(INT_MAX - 1)) {
    Rcpp::stop("%s: 'data' has %.0f values, more than the %d this package can cluster", element_,
               static_cast<double>(size), INT_MAX - 1);
  }
  const int length = static_cast<int>(size);
  // The rows of all data sets are the same samples: a variable of another
  // length cannot be placed beside the others.
  if (nbVariable_ > 0 && length != nbSample_) {
    Rcpp::stop("%s: 'data' has %d values, but the variables before it have %d", element_, length,
               nbSample_);
  }
  nbSample_ = length;
  // A second model name for a known id is ignored: the first one read
  // describes the data set.
  addModelName(id, model);
  dataMap_[id].push_back(position);
  ++nbVariable_;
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
  // The reader has checked the element, its slot and that this is a list.
  Rcpp::S4 element(rList_[position]);
  return readList(readSlot(element, "augData", describePosition(position)),
                  describePosition(position) + ", 'augData'");
}

void DataHandlerR::restrictRows(std::vector<int> rows) {
  if (rows_.empty()) fullNbSample_ = nbSample_;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r] < 0 || rows[r] >= fullNbSample_) {
      throw std::out_of_range("DataHandlerR::restrictRows: row out of range");
    }
  }
  rows_ = std::move(rows);
  nbSample_ = static_cast<int>(rows_.size());
  shared_.clear();
  held_.clear();
}

std::unique_ptr<ORB::IDataHandler> DataHandlerR::restrictedTo(std::vector<int> rows) const {
  std::unique_ptr<DataHandlerR> p_subsample(new DataHandlerR(*this));
  p_subsample->restrictRows(std::move(rows));
  return std::unique_ptr<ORB::IDataHandler>(p_subsample.release());
}

bool DataHandlerR::hasMissing(const std::string& id) const {
  // The list is R's and cannot change while it is read: one pass per data
  // set, however many calls prepared data serve.
  std::map<std::string, bool>::const_iterator known = hasMissing_.find(id);
  if (known != hasMissing_.end()) return known->second;
  return hasMissing_[id] = findMissing(id);
}

bool DataHandlerR::findMissing(const std::string& id) const {
  const std::vector<int>& positions = dataMap_.at(id);
  for (std::size_t j = 0; j < positions.size(); ++j) {
    const VariableValues read =
        variableValues(augDataAt(positions[j]), describeElement(positions[j], id));
    SEXP values = read.vector;
    const R_xlen_t n = read.length;
    if (TYPEOF(values) == REALSXP) {
      const double* const x = REAL(values) + read.offset;
      for (R_xlen_t i = 0; i < n; ++i) {
        if (std::isnan(x[i])) return true;
      }
    } else if (TYPEOF(values) == INTSXP || TYPEOF(values) == LGLSXP) {
      const int* const x =
          (TYPEOF(values) == INTSXP ? INTEGER(values) : LOGICAL(values)) + read.offset;
      for (R_xlen_t i = 0; i < n; ++i) {
        if (x[i] == NA_INTEGER) return true;
      }
    }
  }
  return false;
}

void DataHandlerR::getData(const std::string& id, ORB::Array2D<double>& data,
                           int& nbVariable) const {
  const std::vector<int>& positions = dataMap_.at(id);
  nbVariable = static_cast<int>(positions.size());
  data.resize(ORB::Range(1, nbSample_), ORB::Range(1, nbVariable));

  const int firstRow = data.firstIdxRows();
  int column = data.firstIdxCols();
  for (std::size_t j = 0; j < positions.size(); ++j, ++column) {
    const std::string element = describeElement(positions[j], id);
    const Rcpp::List augData = augDataAt(positions[j]);
    const VariableValues read = variableValues(augData, element + ", 'augData'");
    SEXP values = read.vector;
    const Standardisation map = readStandardisation(augData, element);
    if (!isNumeric(values)) {
      Rcpp::stop(
          "%s: 'data': not compatible with requested type [type=%s; target=double]: "
          "the data set's model needs numbers",
          element, typeName(values));
    }
    // The reader made every length equal to nbSample_; the list is R's own
    // and cannot have changed since, so this guards memory, not users.
    if (read.length < (rows_.empty() ? nbSample_ : fullNbSample_)) {
      Rcpp::stop("%s: 'data' has %d values, expected %d", element, static_cast<int>(read.length),
                 nbSample_);
    }
    double* const target = &data.elt(firstRow, column);
    const int* const rows = rows_.empty() ? nullptr : rows_.data();
    if (TYPEOF(values) == REALSXP) {
      const double* const source = REAL(values) + read.offset;
      if (rows) {
        for (int i = 0; i < nbSample_; ++i) target[i] = source[rows[i]];
      } else {
        for (int i = 0; i < nbSample_; ++i) target[i] = source[i];
      }
    } else {
      const int* const source =
          (TYPEOF(values) == INTSXP ? INTEGER(values) : LOGICAL(values)) + read.offset;
      for (int i = 0; i < nbSample_; ++i) {
        const int value = source[rows ? rows[i] : i];
        target[i] = value == NA_INTEGER ? NA_REAL : static_cast<double>(value);
      }
    }
    if (!map.identity) {
      // NA stays NA; the same operations, in the same order, as in R.
      for (int i = 0; i < nbSample_; ++i) {
        target[i] = (target[i] / map.factor - map.center) / map.scale;
      }
    }
  }
}

std::shared_ptr<const ORB::Array2D<double> > DataHandlerR::lentColumns(
    const std::string& id) const {
  if (!rows_.empty()) return nullptr;
  const std::vector<int>& positions = dataMap_.at(id);
  std::vector<double*> columns(positions.size());
  for (std::size_t j = 0; j < positions.size(); ++j) {
    const Rcpp::List augData = augDataAt(positions[j]);
    const VariableValues read =
        variableValues(augData, describeElement(positions[j], id) + ", 'augData'");
    // Values the routine would convert or standardise are copied instead.
    if (TYPEOF(read.vector) != REALSXP || read.length != nbSample_ ||
        !readStandardisation(augData, describeElement(positions[j], id)).identity) {
      return nullptr;
    }
    columns[j] = REAL(read.vector) + read.offset;
  }
  return std::make_shared<const ORB::BorrowedColumns<double> >(ORB::Range(1, nbSample_), columns);
}

std::shared_ptr<const AugmentedDataSource::Data> DataHandlerR::sharedData(
    const std::string& id) const {
  std::weak_ptr<const Data>& cached = shared_[id];
  if (std::shared_ptr<const Data> p_data = cached.lock()) return p_data;
  std::shared_ptr<Data> p_data = std::make_shared<Data>();
  int nbVariable = 0;
  getData(id, *p_data, nbVariable);
  cached = p_data;
  if (holding_) held_[id] = p_data;
  return p_data;
}

void DataHandlerR::getData(const std::string& id, AugmentedData<ORB::Array2D<double> >& data,
                           int& nbVariable) const {
  typedef AugmentedData<ORB::Array2D<double> > Augmented;
  // R's own vectors when they can be read as they are: the routine then
  // holds no copy of the data at all.
  data.p_source_ = lentColumns(id);
  if (data.p_source_) {
    ORB::Array2D<double> view(*data.p_source_, data.p_source_->rows(), data.p_source_->cols());
    data.data_.exchange(view);
    nbVariable = data.data_.sizeCols();
  } else {
    getData(id, data.data_, nbVariable);
  }
  const std::vector<int>& positions = dataMap_.at(id);

  // Each list is read once into R lists checked for their type, so the
  // counting pass allocates each C++ list once, with exactly its size.
  const std::size_t nbPosition = positions.size();
  std::vector<Rcpp::List> missing(nbPosition), finiteValues(nbPosition), intervals(nbPosition);
  R_xlen_t nbMissing = 0, nbFiniteValues = 0, nbIntervals = 0;
  for (std::size_t j = 0; j < nbPosition; ++j) {
    const std::string where = describeElement(positions[j], id) + ", 'augData'";
    Rcpp::List augData = augDataAt(positions[j]);
    missing[j] = readList(listEntry(augData, "listMissing", where), where + "$listMissing");
    finiteValues[j] =
        readList(listEntry(augData, "listFiniteValues", where), where + "$listFiniteValues");
    intervals[j] = readList(listEntry(augData, "listIntervals", where), where + "$listIntervals");
    nbMissing += missing[j].size();
    nbFiniteValues += finiteValues[j].size();
    nbIntervals += intervals[j].size();
  }
  std::vector<Augmented::Cell>().swap(data.missing_);
  std::vector<Augmented::FiniteValues>().swap(data.finiteValues_);
  std::vector<Augmented::Interval>().swap(data.intervals_);
  data.missing_.reserve(nbMissing);
  data.finiteValues_.reserve(nbFiniteValues);
  data.intervals_.reserve(nbIntervals);

  // Reading pass: the column of a cell is the column of its variable. The
  // lists name rows of the whole data, also for a handler restricted to
  // some of them.
  const int listedRows = rows_.empty() ? nbSample_ : fullNbSample_;
  int column = data.data_.firstIdxCols();
  for (std::size_t j = 0; j < nbPosition; ++j, ++column) {
    const std::string where = describeElement(positions[j], id) + ", 'augData'";
    for (R_xlen_t k = 0; k < missing[j].size(); ++k) {
      std::ostringstream entry;
      entry << where << "$listMissing[[" << k + 1 << "]]";
      const int row = readRow(missing[j][k], listedRows, entry.str());
      data.missing_.push_back(Augmented::Cell(row, column));
    }

    for (R_xlen_t k = 0; k < finiteValues[j].size(); ++k) {
      std::ostringstream entry;
      entry << where << "$listFiniteValues[[" << k + 1 << "]]";
      Rcpp::List item = readList(finiteValues[j][k], entry.str());
      const int row =
          readRow(listEntry(item, "pos", entry.str()), listedRows, entry.str() + "$pos");
      data.finiteValues_.push_back(Augmented::FiniteValues(
          Augmented::Cell(row, column),
          readReals(listEntry(item, "listvals", entry.str()), entry.str() + "$listvals")));
    }

    for (R_xlen_t k = 0; k < intervals[j].size(); ++k) {
      std::ostringstream entry;
      entry << where << "$listIntervals[[" << k + 1 << "]]";
      Rcpp::List item = readList(intervals[j][k], entry.str());
      const int row =
          readRow(listEntry(item, "pos", entry.str()), listedRows, entry.str() + "$pos");
      const std::vector<double> bounds =
          readReals(listEntry(item, "listvals", entry.str()), entry.str() + "$listvals");
      if (bounds.size() < 2) {
        Rcpp::stop(
            "%s: the interval of row %d has %d value(s) in 'listvals', "
            "it needs a lower and an upper bound",
            describeElement(positions[j], id), row, static_cast<int>(bounds.size()));
      }
      data.intervals_.push_back(
          Augmented::Interval(Augmented::Cell(row, column), std::make_pair(bounds[0], bounds[1])));
    }
  }
}

std::string describeElement(int position, const std::string& id) {
  std::ostringstream text;
  text << "element " << position + 1 << " of the list of variables (id \"" << id << "\")";
  return text.str();
}

void readDataSets(DataHandlerR& handler, Rcpp::List rList) {
  if (rList.size() == 0) {
    Rcpp::stop("the list of variables is empty: there is nothing to cluster");
  }
  handler.readDataFromRList(rList);
  if (handler.dataMap().empty()) {
    Rcpp::stop(
        "no element of the list of variables has the type \"double\", \"integer\", "
        "\"character\" or \"categorical\" (%d element(s) looked at): there is no data "
        "set to cluster",
        static_cast<int>(rList.size()));
  }
  if (handler.nbSample() == 0) {
    Rcpp::stop("the variables have no values: there is no sample to cluster");
  }
}

}  // namespace korv
