/* ORB::ExportToCsv: turns a two-dimensional array (or a row point, a column
 * vector, an array expression) into a text table, one named column per
 * array column.
 *
 * Column j of the array becomes the column named prefix + j (Var1, Var2, ...
 * for the usual prefix "Var") holding the elements of column j as text
 * (typeToString: 6 significant digits, "." for a missing value). The cells
 * are numbered from 1 whatever the array's own row indices, so arrays with
 * any first row print alike. The exporter owns its table; change its
 * settings and write it through csvTable().
 *
 * writeParameterTable is the print-out convention of every parameter of the
 * clustering code: a label, then the array as a table with single blanks
 * between the cells and no header line, e.g.
 *
 *   ORB::writeParameterTable(os, "mean_ = ", mean);   // mean_ = 1.5 -0.25 3
 */
#ifndef ORB_IO_EXPORTTOCSV_H
#define ORB_IO_EXPORTTOCSV_H

#include <memory>
#include <ostream>
#include <string>

#include "TReadWriteCsv.h"
#include "arrays/ExprBase.h"
#include "arrays/Variable.h"
#include "sdk/TypeToString.h"

namespace ORB {

class ExportToCsv {
 public:
  /** Builds the table of A; never throws because of a column that cannot be
   * appended (the table's error() then tells why). */
  template <class Derived>
  ExportToCsv(ExprBase<Derived> const& A, std::string const& prefix = "Var");
  virtual ~ExportToCsv();

  ExportToCsv(ExportToCsv const&) = delete;
  ExportToCsv& operator=(ExportToCsv const&) = delete;

  /** The owned table. */
  TReadWriteCsv<std::string>* csvTable() const { return p_data_.get(); }

 private:
  std::unique_ptr<TReadWriteCsv<std::string>> p_data_;
};

template <class Derived>
ExportToCsv::ExportToCsv(ExprBase<Derived> const& A, std::string const& prefix)
    : p_data_(new TReadWriteCsv<std::string>()) {
  TReadWriteCsv<std::string>* const table = p_data_.get();
  Derived const& a = A.asDerived();
  const Range I = a.rows(), J = a.cols();
  // All columns are allocated at once and each is moved into its place, so
  // the cost is linear in the number of columns.
  const int first = table->size() + 1;
  if (J.size() > 0 && !table->pushBackEmpty(J.size())) return;  // its error() tells why
  for (int j = J.firstIdx(), c = first; j <= J.lastIdx(); ++j, ++c) {
    Variable<std::string> column(Range(1, I.size()), prefix + typeToString(j));
    for (int i = I.firstIdx(), k = 1; i <= I.lastIdx(); ++i, ++k)
      column.elt(k) = typeToString(a.elt(i, j), std::dec);
    table->column(c) = std::move(column);
  }
}

/** Writes label, then array as a table with the separator " " and no
 * header line: one line per row, each column right-aligned to its widest
 * cell (a one-row array thus prints its values separated by single blanks). */
template <class Array>
void writeParameterTable(std::ostream& os, std::string const& label, Array const& array) {
  os << label;
  ExportToCsv exporter(array, "Var");
  exporter.csvTable()->setSeparator(" ");
  exporter.csvTable()->setNamesShown(false);
  os << *exporter.csvTable();
}

}  // namespace ORB

#endif  // ORB_IO_EXPORTTOCSV_H
