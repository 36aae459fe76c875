/* IArray2D: shape operations of the two-dimensional arrays (resizing,
 * shifting, inserting, appending, removing and erasing rows and columns).
 *
 * Every operation refuses to run on a reference and does nothing for a
 * count n <= 0, before any check. Checks run before any change. Growth
 * first uses spare capacity (column slots, column capacities) and otherwise
 * reallocates to exactly the new size; removal never reallocates. Moving
 * columns moves pointers, capacities and ranges, never elements.
 * Out-of-class definitions are in IArray2D_impl.h.
 */
#ifndef ORB_ARRAYS_IARRAY2D_H
#define ORB_ARRAYS_IARRAY2D_H

#include "IArray2DBase.h"

namespace ORB {

template <class Derived>
class IArray2D : public IArray2DBase<Derived> {
  using Base = IArray2DBase<Derived>;

 public:
  using Type = typename Base::Type;

  /** Gives the array the rows I and the columns J. */
  void resize(Range const& I, Range const& J);
  /** Moves the first row index; every column's rows move with it; no data moves. */
  void shiftFirstIdxRows(int first);

  void insertCols(int pos, int n);
  void pushBackCols(int n);
  void popBackCols(int n);
  void insertRows(int pos, int n);
  void pushBackRows(int n);
  void popBackRows(int n);
  void eraseRows(int pos, int n);

  /** Swaps all fields, the per-column arrays and the reference flag included. */
  void exchange(Derived& other) noexcept { this->exchangeBase(other); }

 protected:
  IArray2D(Range const& I, Range const& J) : Base(I, J) { this->initializeCols(J); }
  IArray2D(Range const& I, Range const& J, hidden::NoAllocation tag) noexcept : Base(I, J, tag) {}
  IArray2D(IArray2D const& other, bool ref) : Base(other, ref) {}
  template <class OtherDerived>
  IArray2D(IArray2DBase<OtherDerived> const& T, Range const& I, Range const& J) : Base(T, I, J) {}
  ~IArray2D() = default;

 private:
  void resizeRows(int dI) {
    if (dI < 0)
      popBackRows(-dI);
    else
      pushBackRows(dI);
  }
  /** Inserts n rows before pos in every column (the array's row range is left to
   * the caller). Returns false when an allocation fails, every column then
   * being exactly as before the call. */
  bool insertRowsToCols(int pos, int n);
  /** Erases the rows pos..pos+n-1 from column j (no reallocation). */
  void eraseRowsToCol(int j, int pos, int n);
};

}  // namespace ORB

#include "IArray2D_impl.h"

#endif  // ORB_ARRAYS_IARRAY2D_H
