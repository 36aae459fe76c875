/* ORB::TReadWriteCsv: a table of named text columns, written to any output
 * stream as right-aligned text.
 *
 * Each column is a Variable of cells (the table owns copies of the
 * columns it is given); columns may have different row ranges. Writing a
 * selection first measures every selected column over its whole row range
 * (the widest cell, and the name when the header is shown), so that every
 * line is written once and the columns line up whatever rows are selected.
 * Empty cells and empty names print as the missing-value text ".". Only the
 * first character of the separator text is written between two cells; an
 * empty separator is therefore refused, by std::string::at, as soon as a
 * second column needs one.
 *
 * Appending a column never throws: the toolkit's print-outs must not fail
 * for one bad column, so a failure is kept as the table's last error
 * message and the table stays as it was.
 *
 * The table is instantiated for text cells, TReadWriteCsv<std::string>.
 */
#ifndef ORB_IO_TREADWRITECSV_H
#define ORB_IO_TREADWRITECSV_H

#include <algorithm>
#include <ostream>
#include <string>

#include "arrays/Array1D.h"
#include "arrays/Variable.h"
#include "sdk/Exceptions.h"
#include "sdk/TypeToString.h"

namespace ORB {
namespace Csv {

/** Error codes of the tables; errorText gives their texts. */
enum ErrorCode {
  noError_ = 0,
  unknownError_ = 1,
  variableNotFound_ = 2,
  fileNameNotSet_ = 3,
  fileNotFound_ = 4,
  namesDataMismatch_ = 5
};

/** Text of an error code; the empty text for an unknown code. */
inline std::string const& errorText(int code) {
  static const std::string texts[] = {
      "",
      "An unknown error occurred!",
      "Variable name not found!",
      "Filename not set!",
      "File not found!",
      "The Number of names is different from the Number of Data Columns!"};
  return (code >= noError_ && code <= namesDataMismatch_) ? texts[code] : texts[noError_];
}

}  // namespace Csv

template <class Type>
class TReadWriteCsv {
 public:
  using Column = Variable<Type>;

  /** No column, names shown, separator ",". */
  TReadWriteCsv() : withNames_(true), separator_(","), lastError_(), columns_() {}

  bool namesShown() const { return withNames_; }
  std::string const& separator() const { return separator_; }
  /** The message of the last failed column append (empty when none failed). */
  std::string const& error() const { return lastError_; }

  void setNamesShown(bool withNames) { withNames_ = withNames; }
  void setSeparator(std::string const& separator) { separator_ = separator; }

  /** Number of columns; they are numbered from 1. */
  int size() const { return columns_.size(); }
  Array1D<Column> const& columns() const { return columns_; }
  /** Column j, checked. */
  Column& column(int j) { return columns_.at(j); }
  Column const& column(int j) const { return columns_.at(j); }

  /** Appends a copy of column at the end. Never throws: on failure the
   * table is left unchanged, the failure's message is kept (see error())
   * and the result is false. */
  bool pushBack(Column const& column) noexcept;

  /** Appends n columns without cells, named ".", in one allocation; a
   * table of many columns is built by sizing it first and filling its
   * columns in place (appending them one by one would copy the earlier
   * columns at every step). Never throws, like pushBack. */
  bool pushBackEmpty(int n) noexcept;

  /** Writes the rows r1..r2 of the columns c1..c2; nothing when either range is empty. */
  void writeSelection(std::ostream& os, int r1, int r2, int c1, int c2) const;

  /** Writes every column over the union of their row ranges; nothing without columns. */
  void write(std::ostream& os) const;

 private:
  /** Text printed for a cell or a name. */
  static std::string const& shown(std::string const& text) {
    return text.empty() ? missingValueText() : text;
  }
  static void writeRightAligned(std::ostream& os, std::string const& text, int width) {
    const int pad = width - static_cast<int>(text.size());
    if (pad > 0) os << std::string(static_cast<std::size_t>(pad), ' ');
    os << text;
  }

  bool withNames_;
  std::string separator_;
  std::string lastError_;
  Array1D<Column> columns_;
};

template <class Type>
std::ostream& operator<<(std::ostream& os, TReadWriteCsv<Type> const& table) {
  table.write(os);
  return os;
}

template <class Type>
bool TReadWriteCsv<Type>::pushBack(Column const& column) noexcept {
  const int oldSize = columns_.size();
  try {
    columns_.pushBack(1);
    columns_.back() = column;
    return true;
  } catch (Exception const& e) {
    lastError_ = e.message();
  } catch (...) {
    lastError_ = Csv::errorText(Csv::unknownError_);
  }
  try {
    if (columns_.size() > oldSize) columns_.popBack(columns_.size() - oldSize);
  } catch (...) {
    // removing an element of an owned array cannot fail; nothing more to undo
  }
  return false;
}

template <class Type>
bool TReadWriteCsv<Type>::pushBackEmpty(int n) noexcept {
  try {
    columns_.pushBack(n);
    return true;
  } catch (Exception const& e) {
    lastError_ = e.message();
  } catch (...) {
    lastError_ = Csv::errorText(Csv::unknownError_);
  }
  return false;
}

template <class Type>
void TReadWriteCsv<Type>::writeSelection(std::ostream& os, int r1, int r2, int c1, int c2) const {
  if (c2 < c1 || r2 < r1) return;

  Array1D<int> width(Range(c1, c2 - c1 + 1));
  for (int c = c1; c <= c2; ++c) {
    Column const& col = columns_.at(c);
    int w = withNames_ ? static_cast<int>(col.name().size()) : 0;
    for (int i = col.firstIdx(); i <= col.lastIdx(); ++i)
      w = std::max(w, static_cast<int>(shown(col.elt(i)).size()));
    width[c] = w;
  }

  if (withNames_) {
    for (int c = c1; c < c2; ++c) {
      const char sep = separator_.at(0);
      writeRightAligned(os, shown(columns_.elt(c).name()), width[c]);
      os << sep;
    }
    writeRightAligned(os, shown(columns_.elt(c2).name()), width[c2]);
    os << "\n";
  }

  for (int r = r1; r <= r2; ++r) {
    for (int c = c1; c < c2; ++c) {
      writeRightAligned(os, shown(columns_.elt(c).at(r)), width[c]);
      os << separator_.at(0);
    }
    writeRightAligned(os, shown(columns_.elt(c2).at(r)), width[c2]);
    os << "\n";
  }
}

template <class Type>
void TReadWriteCsv<Type>::write(std::ostream& os) const {
  if (columns_.size() <= 0) return;
  int r1 = columns_.front().firstIdx(), r2 = columns_.front().lastIdx();
  for (int c = columns_.firstIdx(); c <= columns_.lastIdx(); ++c) {
    r1 = std::min(r1, columns_.elt(c).firstIdx());
    r2 = std::max(r2, columns_.elt(c).lastIdx());
  }
  writeSelection(os, r1, r2, columns_.firstIdx(), columns_.lastIdx());
}

}  // namespace ORB

#endif  // ORB_IO_TREADWRITECSV_H
