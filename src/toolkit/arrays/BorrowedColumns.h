/* ORB::BorrowedColumns<T>: an Array2D<T> whose columns are storage that
 * belongs to someone else (the vectors of the host language, say), read
 * through the array interface without a copy.
 *
 * It owns only its table of column pointers. The columns must outlive it
 * and every reference taken on it, and nothing may resize it, write
 * through it or move from it: hold it const, as a const Array2D<T>&, and
 * take references (Array2D(owner, I, J)) or copies of it.
 */
#ifndef ORB_ARRAYS_BORROWEDCOLUMNS_H
#define ORB_ARRAYS_BORROWEDCOLUMNS_H

#include <vector>

#include "Array2D.h"

namespace ORB {

template <class T>
class BorrowedColumns : public Array2D<T> {
 public:
  /** Rows I; column j (from 1) is the I.size() elements from columns[j - 1]. */
  BorrowedColumns(Range const& I, std::vector<T*> const& columns) : Array2D<T>() {
    const Range J(1, static_cast<int>(columns.size()));
    this->mallocHo(J);
    this->rows_ = I;
    this->baseRow_ = I.firstIdx();
    this->cols_ = J;
    for (int j = J.firstIdx(); j <= J.lastIdx(); ++j) {
      // The table holds the address of each column's first element, as
      // AllocatorBase::allocate() gives it; a capacity of 0 says that the
      // array allocated nothing.
      this->allocator_.elt(j) = columns[j - 1];
      this->capacityCols_[j] = 0;
      this->rangeCols_[j] = I;
    }
  }
  BorrowedColumns(BorrowedColumns const&) = delete;
  BorrowedColumns& operator=(BorrowedColumns const&) = delete;
  /** Forgets the columns before the base releases what it owns. */
  ~BorrowedColumns() {
    for (int j = this->cols_.firstIdx(); j <= this->cols_.lastIdx(); ++j) this->setNullCol(j);
  }
};

}  // namespace ORB

#endif  // ORB_ARRAYS_BORROWEDCOLUMNS_H
