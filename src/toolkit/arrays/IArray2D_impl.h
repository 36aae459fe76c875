/* Out-of-class definitions of IArray2D. */
#ifndef ORB_ARRAYS_IARRAY2D_IMPL_H
#define ORB_ARRAYS_IARRAY2D_IMPL_H

#include <algorithm>
#include <utility>

#include "IArray2D.h"

namespace ORB {

// Reshapes an owning column-major array in place by adding, removing or renumbering rows and
// columns. Growing rows ends in insertRowsToCols or, from an empty row range, in initializeCols;
// removing rows ends in eraseRowsToCol. Added columns get their storage from initializeCols, which
// reads rows_, so the row range must be right before columns are allocated. The pointer table,
// capacityCols_ and rangeCols_ are indexed by the same column number and must change together. Row
// helpers leave rows_ to their caller, which updates it once the columns are done.
template <class Derived>
void IArray2D<Derived>::resize(Range const& I, Range const& J) {
  if (this->rows_ == I && this->cols_ == J) return;
  if (this->isRef())
    throw runtime_error(errorMessage("IArray2D::resize", "cannot operate on reference", I, J));
  this->shiftFirstIdxCols(J.firstIdx());
  shiftFirstIdxRows(I.firstIdx());
  // Both first indices already match here, so the differences of the last indices are differences
  // in size: rows 1..3 resized to 0..4 are now 0..2, and dI is 2.
  const int dI = I.lastIdx() - this->rows_.lastIdx();
  const int dJ = J.lastIdx() - this->cols_.lastIdx();
  // Surplus columns go before the rows change, so no row work is spent on them. New columns come
  // after it, so they are allocated once, with the final number of rows.
  if (dJ < 0) {
    popBackCols(-dJ);
    resizeRows(dI);
  } else {
    resizeRows(dI);
    if (dJ > 0) pushBackCols(dJ);
  }
}

template <class Derived>
void IArray2D<Derived>::shiftFirstIdxRows(int first) {
  if (first == this->rows_.firstIdx()) return;
  if (this->isRef())
    throw runtime_error(
        errorMessage("IArray2D::shiftFirstIdxRows", "cannot operate on reference", first));
  // No element moves: the blocks keep their addresses and the rows are
  // renumbered, first of all the row of their first elements.
  const int d = first - this->rows_.firstIdx();
  for (int j = this->cols_.firstIdx(); j <= this->cols_.lastIdx(); ++j) {
    // The empty range of a released column is shifted too and stays empty.
    Range& R = this->rangeCols_[j];
    R.shift(R.firstIdx() + d);
  }
  // Keeps i - baseRow_ constant for each element: when rows 1..3 become 5..7, baseRow_ goes from 1
  // to 5 and old row 2, now row 6, is still at offset 1.
  this->baseRow_ += d;
  this->rows_.shift(first);
}

// Opens n columns before pos, where pos may be lastIdxCols() + 1 to append. Existing columns keep
// their blocks; only their table entries move.
template <class Derived>
void IArray2D<Derived>::insertCols(int pos, int n) {
  if (n <= 0) return;
  const char* where = "IArray2D::insertCols";
  if (this->isRef())
    throw runtime_error(errorMessage(where, "cannot operate on reference", pos, n));
  if (this->firstIdxCols() > pos)
    throw out_of_range(errorMessage(where, "firstIdxCols() > pos", pos, n));
  if (this->lastIdxCols() + 1 < pos)
    throw out_of_range(errorMessage(where, "lastIdxCols()+1 < pos", pos, n));
  const int first = this->firstIdxCols(), last = this->lastIdxCols();
  // availableCols_ can exceed the columns in use because popBackCols keeps the table. With 3
  // columns left of 5, inserting 2 needs 5 slots and takes the in-place branch.
  if (this->availableCols_ < this->sizeCols() + n) {
    // no spare slot: build the exactly sized structure aside and exchange it in
    // once complete, so that a failed allocation leaves the array as it was
    const Range J(first, this->sizeCols() + n);
    Array1D<int> capacity(J);
    Array1D<Range> range(J);
    AllocatorBase<Type*> table;
    table.malloc(J);
    for (int j = first; j <= last; ++j) {
      const int k = (j < pos) ? j : j + n;
      table.elt(k) = this->allocator_.elt(j);
      capacity[k] = this->capacityCols_[j];
      range[k] = this->rangeCols_[j];
    }
    for (int k = pos; k < pos + n; ++k) {
      table.elt(k) = nullptr;
      capacity[k] = 0;
      range[k] = Range();
    }
    this->allocator_.exchange(table);  // `table` now releases only the old pointer table
    this->capacityCols_.exchange(capacity);
    this->rangeCols_.exchange(range);
    this->availableCols_ = J.size();
  } else {
    // The pointer table already has the spare entries, but these two arrays must grow before
    // entries j + n can be written.
    this->capacityCols_.pushBack(n);
    this->rangeCols_.pushBack(n);
    // Runs from the last column down so that no entry is overwritten before it has been moved.
    for (int j = last; j >= pos; --j) {
      this->allocator_.elt(j + n) = this->allocator_.elt(j);
      this->capacityCols_[j + n] = this->capacityCols_[j];
      this->rangeCols_[j + n] = this->rangeCols_[j];
    }
    // The old entries here still point to blocks now held by the moved columns; clearing them
    // leaves each block with one owner.
    for (int j = pos; j < pos + n; ++j) this->setNullCol(j);
  }
  // The range must grow first, since initializeCols rejects columns outside cols_.
  this->cols_.incLast(n);
  this->initializeCols(Range(pos, n));
}

template <class Derived>
void IArray2D<Derived>::pushBackCols(int n) {
  if (n <= 0) return;
  if (this->isRef())
    throw runtime_error(errorMessage("IArray2D::pushBackCols", "cannot operate on reference", n));
  if (this->sizeCols() <= 0) {
    const Range J(this->firstIdxCols(), n);
    this->mallocHo(J);  // before the column range grows: a failure then changes nothing
    this->cols_ = J;
    for (int j = this->firstIdxCols(); j <= this->lastIdxCols(); ++j) this->setNullCol(j);
    this->initializeCols(this->cols_);
    return;
  }
  insertCols(this->lastIdxCols() + 1, n);
}

template <class Derived>
void IArray2D<Derived>::popBackCols(int n) {
  if (n <= 0) return;
  if (this->isRef())
    throw runtime_error(errorMessage("IArray2D::popBackCols", "cannot operate on reference", n));
  if (this->sizeCols() < n)
    throw out_of_range(errorMessage("IArray2D::popBackCols", "sizeCol() < n", n));
  // Columns are freed while their capacity and range entries still exist, because freeCol resets
  // both.
  for (int j = this->lastIdxCols() - n + 1; j <= this->lastIdxCols(); ++j) this->freeCol(j);
  this->capacityCols_.popBack(n);
  this->rangeCols_.popBack(n);
  this->cols_.decLast(n);
  if (this->sizeCols() == 0) {
    this->allocator_.freeData();
    this->availableCols_ = 0;
    this->capacityCols_.clear();
    this->rangeCols_.clear();
  }
}

// For rows 1..3 with pos 2 and n 2, row 1 stays, rows 2 and 3 become 4 and 5, and the new rows 2
// and 3 are not given a value here.
template <class Derived>
bool IArray2D<Derived>::insertRowsToCols(int pos, int n) {
  const Range oldRows = this->rows_;
  const Range newRows(oldRows.firstIdx(), oldRows.size() + n);
  // a column released by an earlier erasure, or too small, gets a new block
  auto needsBlock = [&](int j) {
    return this->rangeCols_[j] != oldRows || this->capacityCols_[j] < newRows.size();
  };
  // Every new block is allocated before any column changes, so that a failed
  // allocation can give them back and leave all columns as they were.
  int count = 0;
  for (int j = this->firstIdxCols(); j <= this->lastIdxCols(); ++j)
    if (needsBlock(j)) ++count;
  const Range blockIdx(0, count);
  Type** blocks = AllocatorBase<Type*>::allocate(blockIdx);
  // A null table is a failure only when at least one block is needed.
  if (count > 0 && !blocks) return false;
  for (int k = 0; k < count; ++k) {
    blocks[k] = AllocatorBase<Type>::allocate(newRows);
    if (!blocks[k]) {
      for (int m = 0; m < k; ++m) AllocatorBase<Type>::release(blocks[m]);
      AllocatorBase<Type*>::release(blocks);
      return false;
    }
  }
  // Every block starts at the first row, oldRows.firstIdx() == baseRow_.
  const int b = this->baseRow_;
  int k = 0;
  for (int j = this->firstIdxCols(); j <= this->lastIdxCols(); ++j) {
    Type*& p = this->allocator_.elt(j);
    Range& R = this->rangeCols_[j];
    // Column j is still unchanged at this test, so it gives the same answer as in the counting
    // pass and blocks are handed out in matching order.
    if (needsBlock(j)) {
      Type* q = blocks[k++];
      if (R == oldRows) {  // a released column has no elements to keep
        for (int i = R.firstIdx(); i < pos; ++i) q[i - b] = std::move(p[i - b]);
        for (int i = pos; i <= R.lastIdx(); ++i) q[i + n - b] = std::move(p[i - b]);
      }
      // Freeing also resets R and p, so it must follow the moves above and precede the new
      // pointer, capacity and range.
      this->freeCol(j);
      p = q;
      this->capacityCols_[j] = newRows.size();
    } else {
      // Goes from the last row down: with n = 1, an upward pass would overwrite row pos + 1 before
      // it was moved.
      for (int i = R.lastIdx(); i >= pos; --i) p[i + n - b] = std::move(p[i - b]);
    }
    R = newRows;
  }
  AllocatorBase<Type*>::release(blocks);
  return true;
}

template <class Derived>
void IArray2D<Derived>::insertRows(int pos, int n) {
  if (n <= 0) return;
  const char* where = "IArray2D::insertRows";
  if (this->isRef())
    throw runtime_error(errorMessage(where, "cannot operate on reference", pos, n));
  if (this->firstIdxRows() > pos)
    throw out_of_range(errorMessage(where, "firstIdxRows() > pos", pos, n));
  if (this->lastIdxRows() + 1 < pos)
    throw out_of_range(errorMessage(where, "lastIdxRows()+1 < pos", pos, n));
  if (!insertRowsToCols(pos, n))
    throw runtime_error(errorMessage(where, "memory allocation failed.", pos, n));
  // Grown only after success, since insertRowsToCols compares the columns with the old row range.
  this->rows_.incLast(n);
}

template <class Derived>
void IArray2D<Derived>::pushBackRows(int n) {
  if (n <= 0) return;
  if (this->isRef())
    throw runtime_error(errorMessage("IArray2D::pushBackRows", "cannot operate on reference", n));
  const Range oldRows = this->rows_;
  if (oldRows.size() <= 0) {
    // initializeCols allocates for rows_, so the range has to grow first; with an empty range it
    // would set null columns.
    this->rows_.incLast(n);
    for (int j = this->firstIdxCols(); j <= this->lastIdxCols(); ++j) this->freeCol(j);
    this->initializeCols(this->cols_);
    return;
  }
  if (!insertRowsToCols(oldRows.lastIdx() + 1, n))
    throw runtime_error(errorMessage("IArray2D::pushBackRows", "memory allocation failed.", n));
  this->rows_.incLast(n);
}

template <class Derived>
void IArray2D<Derived>::eraseRowsToCol(int j, int pos, int n) {
  // Only owners erase, and an owner's column with elements starts at its
  // first row (baseRow_ <= pos): the erased rows are inside the column or
  // reach past its end, and the column keeps its first element.
  Range& R = this->rangeCols_[j];
  Type* const p = this->allocator_.elt(j);
  const int b = this->baseRow_;
  const int end = pos + n - 1;  // last erased row
  if (R.size() <= 0 || R.lastIdx() < pos) return;
  // No row of this column survives, so its block is released instead of being kept as spare
  // capacity.
  if (R.firstIdx() >= pos && R.lastIdx() <= end) {  // entirely inside the block
    this->freeCol(j);
    return;
  }
  // For column rows 1..6, pos 3 and n 2, hi is 4 and o is 2: rows 5 and 6 move to 3 and 4, leaving
  // 1..4. The capacity is unchanged, so later growth can reuse the space.
  const int hi = std::min(R.lastIdx(), end);
  const int o = hi - pos + 1;
  for (int i = hi + 1; i <= R.lastIdx(); ++i) p[i - o - b] = std::move(p[i - b]);
  R.decLast(o);
}

template <class Derived>
void IArray2D<Derived>::eraseRows(int pos, int n) {
  if (n <= 0) return;
  const char* where = "IArray2D::eraseRows";
  if (this->isRef())
    throw runtime_error(errorMessage(where, "cannot operate on reference", pos, n));
  if (this->firstIdxRows() > pos)
    throw out_of_range(errorMessage(where, "firstIdxRows() > pos", pos, n));
  if (this->lastIdxRows() < pos)
    throw out_of_range(errorMessage(where, "lastIdxRows() < pos", pos, n));
  if (this->lastIdxRows() < pos + n - 1)
    throw out_of_range(errorMessage(where, "lastIdxRows() < pos+n-1", pos, n));
  for (int j = this->firstIdxCols(); j <= this->lastIdxCols(); ++j) eraseRowsToCol(j, pos, n);
  this->rows_.decLast(n);
}

template <class Derived>
void IArray2D<Derived>::popBackRows(int n) {
  if (n <= 0) return;
  if (this->isRef())
    throw runtime_error(errorMessage("IArray2D::popBackRows", "cannot operate on reference", n));
  if (this->sizeRows() < n)
    throw out_of_range(errorMessage("IArray2D::popBackRows", "sizeRows() < n", n));
  // Removing the last n rows is an erasure that starts at pos: for rows 1..5 and n = 2, pos is 4.
  // When n equals the row count, each column's block is released.
  const int pos = this->lastIdxRows() - n + 1;
  for (int j = this->firstIdxCols(); j <= this->lastIdxCols(); ++j) eraseRowsToCol(j, pos, n);
  this->rows_.decLast(n);
}

}  // namespace ORB

#endif  // ORB_ARRAYS_IARRAY2D_IMPL_H
