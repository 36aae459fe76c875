/* ORB::Variable<std::string>: a named column of text cells.
 *
 * A variable is at the same time an IVariable (its name and its row
 * operations under one-dimensional names, reachable through the virtual
 * interface) and a one-column two-dimensional array whose rows are the
 * cells: elt(i), operator[](i) and at(i) address the cell of row i, and the
 * row operations of IArray2D (insertRows, eraseRows, pushBackRows, ...)
 * apply directly. A missing cell holds the missing-value text ".".
 *
 * Copies: the assignment operator and operator<< / operator>> copy the name
 * along with the cells, because a variable is a column of a table and must
 * keep its name when the table moves its columns around; assign() copies
 * the cells only. A variable built with ref = true (or by clone(true))
 * writes through to the other variable's cells and must not outlive it.
 */
#ifndef ORB_ARRAYS_VARIABLE_H
#define ORB_ARRAYS_VARIABLE_H

#include <string>

#include "IArray2D.h"
#include "IVariable.h"

namespace ORB {

template <>
class Variable<std::string>;

namespace hidden {
template <>
struct Traits<Variable<std::string>> {
  using Type = std::string;
  static constexpr int structure_ = Arrays::vector_;
};
}  // namespace hidden

template <>
class Variable<std::string> : public IVariable, public IArray2D<Variable<std::string>> {
  using Base = IArray2D<Variable<std::string>>;

 public:
  /** No cell (rows 1..0), one column with index 1, the name ".". */
  Variable();
  /** Cells for the rows I (empty texts). */
  explicit Variable(Range const& I, std::string const& name = missingValueText());
  Variable(Variable const& V, bool ref = false);
  Variable(Variable&& V);
  ~Variable() override;

  Variable& operator=(Variable const& V);
  /** Takes over V's cells and name; V is left with this variable's old ones. */
  Variable& operator=(Variable&& V);

  using Base::elt;
  std::string& elt(int i) {
    return this->allocator_.elt(this->cols_.firstIdx())[i - this->baseRow_];
  }
  std::string const& elt(int i) const {
    return this->allocator_.elt(this->cols_.firstIdx())[i - this->baseRow_];
  }
  std::string& operator[](int i) { return elt(i); }
  std::string const& operator[](int i) const { return elt(i); }

  /** Gives the variable the rows I; its column stays. */
  void resize(Range const& I) { Base::resize(I, Range(this->cols_.firstIdx(), 1)); }

  void exportAsString(Variable& V) const override;
  void pushBackNAValues(int n) override;
  int size() const override { return this->rows_.size(); }
  void insertElt(int pos, int n) override { this->insertRows(pos, n); }
  void clear() override;
  void erase(int pos, int n) override { this->eraseRows(pos, n); }
  void shift(int first) override { this->shiftFirstIdxRows(first); }
  void pushBack(int n) override { this->pushBackRows(n); }
  void popBack(int n) override { this->popBackRows(n); }
  Variable& operator<<(Variable const& W) override;
  Variable const& operator>>(Variable& W) const override;
  IVariable* clone(bool ref) const override { return new Variable(*this, ref); }
};

}  // namespace ORB

#endif  // ORB_ARRAYS_VARIABLE_H
