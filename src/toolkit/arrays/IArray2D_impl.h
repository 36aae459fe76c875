/* Out-of-class definitions of IArray2D. */
#ifndef ORB_ARRAYS_IARRAY2D_IMPL_H
#define ORB_ARRAYS_IARRAY2D_IMPL_H

#include <algorithm>
#include <utility>

#include "IArray2D.h"

namespace ORB {

template <class Derived>
void IArray2D<Derived>::resize(Range const& I, Range const& J) {
  if (this->rows_ == I && this->cols_ == J) return;
  if (this->isRef())
    throw runtime_error(errorMessage("IArray2D::resize", "cannot operate on reference", I, J));
  this->shiftFirstIdxCols(J.firstIdx());
  shiftFirstIdxRows(I.firstIdx());
  const int dI = I.lastIdx() - this->rows_.lastIdx();
  const int dJ = J.lastIdx() - this->cols_.lastIdx();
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
  const int d = first - this->rows_.firstIdx();
  for (int j = this->cols_.firstIdx(); j <= this->cols_.lastIdx(); ++j) {
    Type*& p = this->allocator_.elt(j);
    if (p) p -= d;
    Range& R = this->rangeCols_[j];
    R.shift(R.firstIdx() + d);
  }
  this->rows_.shift(first);
}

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
  if (this->availableCols_ < this->sizeCols() + n) {
    // no spare slot: move the horizontal structure aside and rebuild it exactly
    AllocatorBase<Type*> oldPtr;
    Array1D<int> oldCapacity;
    Array1D<Range> oldRange;
    oldPtr.exchange(this->allocator_);
    oldCapacity.exchange(this->capacityCols_);
    oldRange.exchange(this->rangeCols_);
    this->mallocHo(Range(first, this->sizeCols() + n));
    for (int j = first; j <= last; ++j) {
      const int k = (j < pos) ? j : j + n;
      this->allocator_.elt(k) = oldPtr.elt(j);
      this->capacityCols_[k] = oldCapacity[j];
      this->rangeCols_[k] = oldRange[j];
    }
    for (int j = pos; j < pos + n; ++j) this->setNullCol(j);
  } else {
    this->capacityCols_.pushBack(n);
    this->rangeCols_.pushBack(n);
    for (int j = last; j >= pos; --j) {
      this->allocator_.elt(j + n) = this->allocator_.elt(j);
      this->capacityCols_[j + n] = this->capacityCols_[j];
      this->rangeCols_[j + n] = this->rangeCols_[j];
    }
    for (int j = pos; j < pos + n; ++j) this->setNullCol(j);
  }
  this->cols_.incLast(n);
  this->initializeCols(Range(pos, n));
}

template <class Derived>
void IArray2D<Derived>::pushBackCols(int n) {
  if (n <= 0) return;
  if (this->isRef())
    throw runtime_error(errorMessage("IArray2D::pushBackCols", "cannot operate on reference", n));
  if (this->sizeCols() <= 0) {
    this->cols_ = Range(this->firstIdxCols(), n);
    this->mallocHo(this->cols_);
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

template <class Derived>
bool IArray2D<Derived>::insertRowsToCol(int j, int pos, int n, Range const& oldRows) {
  Range& R = this->rangeCols_[j];
  if (R != oldRows) {
    // a column released by an earlier erasure: allocate it for the new rows
    this->freeCol(j);
    Type* q = AllocatorBase<Type>::allocate(Range(oldRows.firstIdx(), oldRows.size() + n));
    if (!q && oldRows.size() + n > 0) return false;
    this->allocator_.elt(j) = q;
    this->capacityCols_[j] = oldRows.size() + n;
    R = Range(oldRows.firstIdx(), oldRows.size() + n);
    return true;
  }
  Type*& p = this->allocator_.elt(j);
  const Range newR(R.firstIdx(), R.size() + n);
  if (this->capacityCols_[j] < newR.size()) {
    Type* q = AllocatorBase<Type>::allocate(newR);
    if (!q) return false;
    for (int i = R.firstIdx(); i < pos; ++i) q[i] = std::move(p[i]);
    for (int i = pos; i <= R.lastIdx(); ++i) q[i + n] = std::move(p[i]);
    AllocatorBase<Type>::release(p, R);
    p = q;
    this->capacityCols_[j] = newR.size();
  } else {
    for (int i = R.lastIdx(); i >= pos; --i) p[i + n] = std::move(p[i]);
  }
  R = newR;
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
  const Range oldRows = this->rows_;
  for (int j = this->firstIdxCols(); j <= this->lastIdxCols(); ++j)
    if (!insertRowsToCol(j, pos, n, oldRows))
      throw runtime_error(errorMessage(where, "memory allocation failed.", pos, n));
  this->rows_.incLast(n);
}

template <class Derived>
void IArray2D<Derived>::pushBackRows(int n) {
  if (n <= 0) return;
  if (this->isRef())
    throw runtime_error(errorMessage("IArray2D::pushBackRows", "cannot operate on reference", n));
  const Range oldRows = this->rows_;
  if (oldRows.size() <= 0) {
    this->rows_.incLast(n);
    for (int j = this->firstIdxCols(); j <= this->lastIdxCols(); ++j) this->freeCol(j);
    this->initializeCols(this->cols_);
    return;
  }
  for (int j = this->firstIdxCols(); j <= this->lastIdxCols(); ++j)
    if (!insertRowsToCol(j, oldRows.lastIdx() + 1, n, oldRows))
      throw runtime_error(errorMessage("IArray2D::pushBackRows", "memory allocation failed.", n));
  this->rows_.incLast(n);
}

template <class Derived>
void IArray2D<Derived>::eraseRowsToCol(int j, int pos, int n) {
  Range& R = this->rangeCols_[j];
  Type*& p = this->allocator_.elt(j);
  const int end = pos + n - 1;  // last erased row
  if (R.size() <= 0 || R.lastIdx() < pos) return;
  if (R.firstIdx() > end) {  // entirely after the block: only the indices move down
    p += n;
    R.shift(R.firstIdx() - n);
    return;
  }
  if (R.firstIdx() >= pos && R.lastIdx() <= end) {  // entirely inside the block
    this->freeCol(j);
    return;
  }
  const int lo = std::max(R.firstIdx(), pos), hi = std::min(R.lastIdx(), end);
  const int o = hi - lo + 1;
  for (int i = hi + 1; i <= R.lastIdx(); ++i) p[i - o] = std::move(p[i]);
  const int first = R.firstIdx();
  R.decLast(o);
  if (first > pos) {  // the column started inside the block
    const int m = n - o;
    p += m;
    R.shift(first - m);
  }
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
  const int pos = this->lastIdxRows() - n + 1;
  for (int j = this->firstIdxCols(); j <= this->lastIdxCols(); ++j) eraseRowsToCol(j, pos, n);
  this->rows_.decLast(n);
}

}  // namespace ORB

#endif  // ORB_ARRAYS_IARRAY2D_IMPL_H
