/* IArray2DBase: storage of the two-dimensional arrays.
 *
 * Column major, each column allocated separately. Fields:
 *  - rows_, cols_: the row and column ranges in use;
 *  - allocator_: the column-pointer table, indexed by column; each entry is
 *    the address of the first element of its column's block;
 *  - baseRow_: the row of that first element, the same for every column, so
 *    that element (i, j) is allocator_.elt(j)[i - baseRow_];
 *  - capacityCols_: the number of elements allocated in each column;
 *  - rangeCols_: the rows actually allocated in each column;
 *  - availableCols_: the number of allocated entries of the pointer table.
 * An owner's column j holds rangeCols_[j] == rows_ (or is released: null
 * pointer, capacity 0, range 1..0), and its baseRow_ is its first row. A
 * reference shares the owner's pointer table and its baseRow_ and keeps, per
 * column, the owner's rows intersected with its own; it never frees the
 * shared columns. The row offset is subtracted from the index, never from a
 * pointer, so no pointer outside a block is ever formed.
 *
 * This layer also holds the column primitives on which the reshaping
 * operations of IArray2D are built (initializeCol(s), freeCol(s), mallocHo).
 */
#ifndef ORB_ARRAYS_IARRAY2DBASE_H
#define ORB_ARRAYS_IARRAY2DBASE_H

#include <utility>

#include "AllocatorBase.h"
#include "Array1D.h"
#include "ArrayBase.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"

namespace ORB {
namespace hidden {
/** Tag of the constructor that sets up an array without any column and
 * allocates nothing (the state a moved-from array is left in). */
struct NoAllocation {};
}  // namespace hidden

template <class Derived>
class IArray2DBase : public ArrayBase<Derived> {
 public:
  using Type = typename hidden::Traits<Derived>::Type;

  Range const& rows() const { return rows_; }
  Range const& cols() const { return cols_; }
  bool isRef() const { return allocator_.isRef(); }
  AllocatorBase<Type*> const& allocator() const { return allocator_; }
  int capacityCol(int j) const { return capacityCols_[j]; }
  Range const& rangeCol(int j) const { return rangeCols_[j]; }
  Array1D<int> const& capacityCols() const { return capacityCols_; }
  Array1D<Range> const& rangeCols() const { return rangeCols_; }
  int availableCols() const { return availableCols_; }
  /** The row of the first element of every column block. */
  int baseRow() const { return baseRow_; }

  /** Identity of the storage: the first entry of the column-pointer table,
   * shared by an array and every reference on it (null without columns). */
  void const* storageId() const { return allocator_.p_first(); }
  /** True when writing dst may change what this array reads: dst is this very
   * array, or shares its columns (dst is a reference on it, its owner, or
   * another reference on the same owner). Used by assignment (ArrayBase). */
  template <class Dst>
  bool aliases(Dst const& dst) const {
    if (static_cast<void const*>(this) == static_cast<void const*>(&dst)) return true;
    return storageId() && storageId() == dst.storageId();
  }

  Type& elt(int i, int j) { return allocator_.elt(j)[i - baseRow_]; }
  Type const& elt(int i, int j) const { return allocator_.elt(j)[i - baseRow_]; }
  Type& operator()(int i, int j) { return elt(i, j); }
  Type const& operator()(int i, int j) const { return elt(i, j); }

  /** Writes value into every allocated element of every column. */
  void setValue(Type const& value) {
    for (int j = cols_.firstIdx(); j <= cols_.lastIdx(); ++j) {
      Type* p = allocator_.elt(j);
      const Range& R = rangeCols_[j];
      for (int i = R.firstIdx(); i <= R.lastIdx(); ++i) p[i - baseRow_] = value;
    }
  }

  /** Moves the first column index; no data moves. */
  void shiftFirstIdxCols(int first) {
    if (first == cols_.firstIdx()) return;
    if (isRef())
      throw runtime_error(
          errorMessage("IArray2DBase::shiftFirstIdxCols", "cannot operate on references", first));
    const int d = first - cols_.firstIdx();
    allocator_.shift(allocator_.range().firstIdx() + d);
    capacityCols_.shift(capacityCols_.firstIdx() + d);
    rangeCols_.shift(rangeCols_.firstIdx() + d);
    cols_.shift(first);
  }

  /** (internal) Sizes the horizontal structure for the columns J; new entries are not set.
   * The three tables are built aside and exchanged in only once all exist, so
   * that a failed allocation leaves the structure as it was. */
  void mallocHo(Range const& J) {
    Array1D<int> capacity(J);
    Array1D<Range> range(J);
    AllocatorBase<Type*> table;
    table.malloc(J);
    capacityCols_.exchange(capacity);
    rangeCols_.exchange(range);
    allocator_.exchange(table);  // the previous table, if any, is released with `table`
    availableCols_ = J.size() > 0 ? J.size() : 0;
  }

  /** Allocates column j for the rows I (a null column when I is empty); I
   *  starts at baseRow_ (the callers pass rows_). */
  void initializeCol(int j, Range const& I) {
    Type* p = nullptr;
    if (I.size() > 0) {
      p = AllocatorBase<Type>::allocate(I);
      if (!p)
        throw runtime_error(
            errorMessage("IArray2D::initializeCol", "memory allocation failed.", j, I));
    }
    allocator_.elt(j) = p;
    capacityCols_[j] = I.size() > 0 ? I.size() : 0;
    rangeCols_[j] = I;
  }

  /** Allocates every column of J for the array's rows. On failure the columns of
   * J allocated by this call are released and the others of J set to null. */
  void initializeCols(Range const& J) {
    checkColumns("IArray2D::initializeCols", J);
    int j = J.firstIdx();
    try {
      for (; j <= J.lastIdx(); ++j) initializeCol(j, rows_);
    } catch (Exception const& e) {
      for (int k = J.firstIdx(); k < j; ++k) freeCol(k);
      for (int k = j; k <= J.lastIdx(); ++k) setNullCol(k);
      throw Exception(e);
    }
  }

  /** Releases column j's storage (no check of j). */
  void freeCol(int j) {
    AllocatorBase<Type>::release(allocator_.elt(j));
    setNullCol(j);
  }
  void freeCols(Range const& J) {
    checkColumns("IArray2D::freeCols", J);
    for (int j = J.firstIdx(); j <= J.lastIdx(); ++j) freeCol(j);
  }

 protected:
  /** Horizontal structure for J with null columns; rows I are not allocated. */
  IArray2DBase(Range const& I, Range const& J)
      : rows_(I),
        cols_(J),
        allocator_(),
        baseRow_(I.firstIdx()),
        capacityCols_(),
        rangeCols_(),
        availableCols_(0) {
    mallocHo(J);
    for (int j = J.firstIdx(); j <= J.lastIdx(); ++j) setNullCol(j);
  }

  /** Rows I and the empty column range J (J.size() == 0); allocates nothing. */
  IArray2DBase(Range const& I, Range const& J, hidden::NoAllocation) noexcept
      : rows_(I),
        cols_(J),
        allocator_(),
        baseRow_(I.firstIdx()),
        capacityCols_(),
        rangeCols_(),
        availableCols_(0) {}

  /** Copy: a reference on other's columns (ref true) or a deep copy of them. */
  IArray2DBase(IArray2DBase const& other, bool ref)
      : rows_(other.rows_),
        cols_(other.cols_),
        allocator_(),
        baseRow_(ref ? other.baseRow_ : other.rows_.firstIdx()),
        capacityCols_(other.capacityCols_),
        rangeCols_(other.rangeCols_),
        availableCols_(0) {
    if (ref) {
      allocator_.setRef(other.allocator_);
      availableCols_ = other.availableCols_;
      return;
    }
    mallocHo(cols_);
    for (int j = cols_.firstIdx(); j <= cols_.lastIdx(); ++j) setNullCol(j);
    initializeCols(cols_);
    for (int j = cols_.firstIdx(); j <= cols_.lastIdx(); ++j) {
      Type* p = allocator_.elt(j);
      Type const* q = other.allocator_.elt(j);
      const Range& R = other.rangeCols_[j];
      for (int i = R.firstIdx(); i <= R.lastIdx(); ++i) p[i - baseRow_] = q[i - other.baseRow_];
    }
  }

  /** Reference on the rows I and columns J of T. */
  template <class OtherDerived>
  IArray2DBase(IArray2DBase<OtherDerived> const& T, Range const& I, Range const& J)
      : rows_(I),
        cols_(J),
        allocator_(),
        baseRow_(T.baseRow()),
        capacityCols_(),
        rangeCols_(),
        availableCols_(0) {
    const char* where = "IArray2DBase::IArray2DBase T";
    if (I.firstIdx() < T.firstIdxRows())
      throw out_of_range(errorMessage(where, "I.firstIdx() < T.firstIdxRows()", I, J));
    if (I.lastIdx() > T.lastIdxRows())
      throw out_of_range(errorMessage(where, "I.lastIdx() > T.lastIdxRows()", I, J));
    if (J.firstIdx() < T.firstIdxCols())
      throw out_of_range(errorMessage(where, "J.firstIdx() < T.firstIdxCols()", I, J));
    if (J.lastIdx() > T.lastIdxCols())
      throw out_of_range(errorMessage(where, "J.lastIdx() > T.lastIdxCols()", I, J));
    allocator_.setRef(T.allocator());
    capacityCols_.resize(J);
    rangeCols_.resize(J);
    for (int j = J.firstIdx(); j <= J.lastIdx(); ++j) {
      capacityCols_[j] = T.capacityCol(j);
      rangeCols_[j] = Range::intersection(T.rangeCol(j), I);
    }
    availableCols_ = J.size() > 0 ? J.size() : 0;
  }

  /** An owner releases its columns; a reference leaves them to their owner. */
  ~IArray2DBase() {
    if (isRef()) return;
    for (int j = cols_.firstIdx(); j <= cols_.lastIdx(); ++j)
      AllocatorBase<Type>::release(allocator_.elt(j));
  }

  void exchangeBase(IArray2DBase& other) noexcept {
    std::swap(rows_, other.rows_);
    std::swap(cols_, other.cols_);
    allocator_.exchange(other.allocator_);
    std::swap(baseRow_, other.baseRow_);
    capacityCols_.exchange(other.capacityCols_);
    rangeCols_.exchange(other.rangeCols_);
    std::swap(availableCols_, other.availableCols_);
  }

  void setNullCol(int j) {
    allocator_.elt(j) = nullptr;
    capacityCols_[j] = 0;
    rangeCols_[j] = Range();
  }

  void checkColumns(const char* where, Range const& J) const {
    if (cols_.firstIdx() > J.firstIdx())
      throw out_of_range(errorMessage(where, "firstIdxCols() > J.firstIdx()", J));
    if (cols_.lastIdx() < J.lastIdx())
      throw out_of_range(errorMessage(where, "lastIdxCols() < J.last", J));
  }

  Range rows_;
  Range cols_;
  AllocatorBase<Type*> allocator_;
  int baseRow_;
  Array1D<int> capacityCols_;
  Array1D<Range> rangeCols_;
  int availableCols_;
};

}  // namespace ORB

#endif  // ORB_ARRAYS_IARRAY2DBASE_H
