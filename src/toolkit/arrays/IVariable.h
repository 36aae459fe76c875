/* ORB::IVariable: the type-independent interface of a variable, i.e. a
 * named column of cells (one printed column of a text table).
 *
 * The interface exposes the row operations of the underlying one-column
 * array under one-dimensional names, so that code holding variables of
 * different cell types can grow, shrink and copy them without knowing the
 * type. Every variable can export itself as a column of text, which is how
 * the text tables of the toolkit are built. clone() returns a variable
 * allocated with new and owned by the caller.
 */
#ifndef ORB_ARRAYS_IVARIABLE_H
#define ORB_ARRAYS_IVARIABLE_H

#include <string>

#include "sdk/TypeToString.h"

namespace ORB {

template <class Type>
class Variable;

namespace Vars {

/** Kind of the cells of a variable. Text cells have the fixed value 5. */
enum CellType { text_ = 5 };

}  // namespace Vars

class IVariable {
 public:
  virtual ~IVariable();

  int type() const { return type_; }
  std::string const& name() const { return name_; }
  void setName(std::string const& name) { name_ = name; }

  /** Gives V this variable's name and every cell as text, with the same rows. */
  virtual void exportAsString(Variable<std::string>& V) const = 0;
  /** Appends n cells holding the missing-value text. */
  virtual void pushBackNAValues(int n) = 0;
  /** Number of cells. */
  virtual int size() const = 0;
  /** Inserts n cells before row pos (pos may be one past the last row). */
  virtual void insertElt(int pos, int n) = 0;
  /** Back to no cell (rows 1..0); the name and the type stay. Nothing on a reference. */
  virtual void clear() = 0;
  /** Removes the cells pos .. pos + n - 1. */
  virtual void erase(int pos, int n) = 0;
  /** Moves the first row index to first; no cell moves. */
  virtual void shift(int first) = 0;
  /** Appends n cells. */
  virtual void pushBack(int n) = 0;
  /** Removes the last n cells. */
  virtual void popBack(int n) = 0;
  /** Makes this variable a copy of W (rows, name and cells). */
  virtual IVariable& operator<<(Variable<std::string> const& W) = 0;
  /** Makes W a copy of this variable (rows, name and cells). */
  virtual IVariable const& operator>>(Variable<std::string>& W) const = 0;
  /** A new variable with the same type, name and rows; with ref true it
   * shares this variable's cells (and must not outlive it). */
  virtual IVariable* clone(bool ref) const = 0;

 protected:
  IVariable(int type, std::string const& name) : type_(type), name_(name) {}
  IVariable(IVariable const&) = default;
  IVariable& operator=(IVariable const&) = default;

  int type_;
  std::string name_;
};

}  // namespace ORB

#endif  // ORB_ARRAYS_IVARIABLE_H
