/* A data set's matrix together with what R knows about its inexact values.
 *
 * Besides the real values, R may say that some cells are missing, that some
 * take one of a finite set of values, and that some lie in an interval. The
 * data handler fills all four members from the `augData` lists of the data
 * set's variables; the package-layer ingredients of the data set and their
 * copies share one, read-only, and hand `data_` to their models by address.
 * The three lists are kept in reading order (by variable, then by position
 * in that variable's R list). Their rows are checked: the handler refuses,
 * with an R error naming the list entry, a row that is NA or outside 1..n
 * before it stores one, n the rows of the whole data, also when it reads a
 * subsample of them (DataHandlerR.cpp).
 *
 * Plain C++ on purpose: nothing here needs R, so the type can be copied and
 * tested without an R session.
 */
#ifndef KORV_AUGMENTEDDATA_H
#define KORV_AUGMENTEDDATA_H

#include <memory>
#include <utility>
#include <vector>

#include "arrays/Arrays.h"

namespace korv {

template <class DataType>
struct AugmentedData {
  /** (row as R gives it, column of the data set's matrix). */
  typedef std::pair<int, int> Cell;
  typedef std::pair<Cell, std::vector<double> > FiniteValues;
  /** (cell, (lower bound, upper bound)). */
  typedef std::pair<Cell, std::pair<double, double> > Interval;

  AugmentedData() {}
  /** Deep copy: the copy owns its values, wherever the original's are. */
  AugmentedData(const AugmentedData& other)
      : data_(other.data_),
        missing_(other.missing_),
        finiteValues_(other.finiteValues_),
        intervals_(other.intervals_) {}
  ~AugmentedData() {}

  /** Where data_ reads its values when it does not own them (columns lent by
   *  R, for instance); declared first, so that it outlives data_. */
  std::shared_ptr<const DataType> p_source_;
  /** The values; a reference on *p_source_ when they are not stored here. */
  DataType data_;
  std::vector<Cell> missing_;
  std::vector<FiniteValues> finiteValues_;
  std::vector<Interval> intervals_;
};

}  // namespace korv

#endif  // KORV_AUGMENTEDDATA_H
