/*
 * Tests of a named text column: its row operations, its errors, its references and the several
 * ways of copying it. Tables of small lambdas feed parameterised bodies, which build a column with
 * makeVariable, apply one lambda and read the cells back with cellsOf. Since cellsOf drops the row
 * indices, the tests check the first row or the range separately. Later tests separate copies that
 * take the name from those that leave it, and clones that share cells from those that own them.
 */
#include "arrays/Variable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "arrays/Arrays.h"
#include "sdk/Exceptions.h"

namespace {

using Text = ORB::Variable<std::string>;
using Cells = std::vector<std::string>;

/** A variable named name holding cells in the rows first, first + 1, ... */
Text makeVariable(Cells const& cells, std::string const& name = "v", int first = 1) {
  // The second argument of Range is a size, so first = 3 with two cells gives the rows 3:4. An
  // empty list gives a range of size 0, and the loop below writes nothing.
  Text v(ORB::Range(first, static_cast<int>(cells.size())), name);
  for (std::size_t k = 0; k < cells.size(); ++k) v.elt(first + static_cast<int>(k)) = cells[k];
  return v;
}

// Walks the column's own index range, so it works for any first row. On an empty column lastIdx()
// is firstIdx() - 1 and the result is empty.
Cells cellsOf(Text const& v) {
  Cells out;
  for (int i = v.firstIdx(); i <= v.lastIdx(); ++i) out.push_back(v.elt(i));
  return out;
}

TEST(Variable, DefaultIsAnEmptyTextColumnNamedNA) {
  Text v;
  // The same "." is the text that pushBackNAValues writes into cells, as the row cases below show.
  EXPECT_EQ(v.name(), ".");
  EXPECT_EQ(v.type(), 5);
  EXPECT_EQ(v.size(), 0);
  EXPECT_EQ(v.rows(), ORB::Range(1, 0));
  // An empty variable still has its single column; just the row range is empty.
  EXPECT_EQ(v.cols(), ORB::Range(1, 1));
}

// Row operations, called through the interface so that every slot is seen
// to reach the text column's own implementation.
struct RowCase {
  const char* name;
  // Start cells, placed from row 1 on by makeVariable.
  Cells before;
  std::function<void(ORB::IVariable&)> op;
  // Checked apart from the cells, because cellsOf returns the same list whatever row the column
  // starts at.
  int expectedFirst;
  Cells expected;
};
// Printed by its name in test reports.
void PrintTo(RowCase const& c, std::ostream* os) { *os << c.name; }

class VariableRows : public ::testing::TestWithParam<RowCase> {};

// The column is rebuilt for each case, so the cases do not depend on one another. The name is
// checked too, since a row operation must leave it alone.
TEST_P(VariableRows, GiveTheExpectedCells) {
  const RowCase& c = GetParam();
  Text v = makeVariable(c.before, "x");
  c.op(v);
  EXPECT_EQ(v.firstIdx(), c.expectedFirst);
  EXPECT_EQ(v.size(), static_cast<int>(c.expected.size()));
  EXPECT_EQ(cellsOf(v), c.expected);
  EXPECT_EQ(v.name(), "x");
}

// erase and insertElt take a position and a count. insertElt(2, 2) on a, b opens two cells in
// front of b, which moves from row 2 to row 4. Inserting at the row after the last one is allowed
// and appends. Erasing or popping all cells leaves an empty column that still starts at row 1.
INSTANTIATE_TEST_SUITE_P(Operations, VariableRows,
                         ::testing::Values(RowCase{"PushBackNAValues",
                                                   {"a"},
                                                   [](ORB::IVariable& v) { v.pushBackNAValues(2); },
                                                   1,
                                                   {"a", ".", "."}},
                                           RowCase{"PushBackNAValuesOnEmpty",
                                                   {},
                                                   [](ORB::IVariable& v) { v.pushBackNAValues(1); },
                                                   1,
                                                   {"."}},
                                           RowCase{"PushBackNAValuesZero",
                                                   {"a"},
                                                   [](ORB::IVariable& v) { v.pushBackNAValues(0); },
                                                   1,
                                                   {"a"}},
                                           RowCase{"EraseMiddle",
                                                   {"a", "b", "c"},
                                                   [](ORB::IVariable& v) { v.erase(2, 1); },
                                                   1,
                                                   {"a", "c"}},
                                           RowCase{"EraseFirstTwo",
                                                   {"a", "b", "c"},
                                                   [](ORB::IVariable& v) { v.erase(1, 2); },
                                                   1,
                                                   {"c"}},
                                           RowCase{"EraseAll",
                                                   {"a", "b"},
                                                   [](ORB::IVariable& v) { v.erase(1, 2); },
                                                   1,
                                                   {}},
                                           RowCase{"InsertFirst",
                                                   {"a"},
                                                   [](ORB::IVariable& v) { v.insertElt(1, 1); },
                                                   1,
                                                   {"", "a"}},
                                           RowCase{"InsertMiddle",
                                                   {"a", "b"},
                                                   [](ORB::IVariable& v) { v.insertElt(2, 2); },
                                                   1,
                                                   {"a", "", "", "b"}},
                                           RowCase{"InsertAfterLast",
                                                   {"a"},
                                                   [](ORB::IVariable& v) { v.insertElt(2, 1); },
                                                   1,
                                                   {"a", ""}},
                                           RowCase{"PushBack",
                                                   {"a"},
                                                   [](ORB::IVariable& v) { v.pushBack(2); },
                                                   1,
                                                   {"a", "", ""}},
                                           RowCase{"PushBackOnEmpty",
                                                   {},
                                                   [](ORB::IVariable& v) { v.pushBack(1); },
                                                   1,
                                                   {""}},
                                           RowCase{"PopBack",
                                                   {"a", "b", "c"},
                                                   [](ORB::IVariable& v) { v.popBack(2); },
                                                   1,
                                                   {"a"}},
                                           RowCase{"PopBackAll",
                                                   {"a", "b"},
                                                   [](ORB::IVariable& v) { v.popBack(2); },
                                                   1,
                                                   {}},
                                           RowCase{"Shift",
                                                   {"a", "b"},
                                                   [](ORB::IVariable& v) { v.shift(0); },
                                                   0,
                                                   {"a", "b"}},
                                           RowCase{"ShiftThenNAValues",
                                                   {"a"},
                                                   [](ORB::IVariable& v) {
                                                     // After the shift the cell a sits in row 3, so the
                                                     // appended value must land in row 4 and the first
                                                     // row must stay 3.
                                                     v.shift(3);
                                                     v.pushBackNAValues(1);
                                                   },
                                                   3,
                                                   {"a", "."}},
                                           RowCase{"EraseAllThenNAValues",
                                                   {"a", "b"},
                                                   [](ORB::IVariable& v) {
                                                     // An emptied column must still accept new rows:
                                                     // erasing both cells leaves the range 1:0, and the
                                                     // append fills rows 1 and 2.
                                                     v.erase(1, 2);
                                                     v.pushBackNAValues(2);
                                                   },
                                                   1,
                                                   {".", "."}},
                                           RowCase{"PopBackThenNAValuesReusesCells",
                                                   {"a", "b", "c"},
                                                   [](ORB::IVariable& v) {
                                                     // Rows 2 and 3 held b and c before the pop. The
                                                     // append must write "." into both, since leaving the
                                                     // cells as they were could bring the old text back.
                                                     v.popBack(2);
                                                     v.pushBackNAValues(2);
                                                   },
                                                   1,
                                                   {"a", ".", "."}},
                                           RowCase{"Clear",
                                                   {"a", "b"},
                                                   [](ORB::IVariable& v) { v.clear(); },
                                                   1,
                                                   {}},
                                           RowCase{"ClearAfterShiftResetsFirstRow",
                                                   {"a"},
                                                   [](ORB::IVariable& v) {
                                                     // The shift moves the column to row 4, and clear
                                                     // must undo that as well as drop the cell. Otherwise
                                                     // the appended value would start at row 4 instead of
                                                     // row 1.
                                                     v.shift(4);
                                                     v.clear();
                                                     v.pushBackNAValues(1);
                                                   },
                                                   1,
                                                   {"."}}),
                         [](const ::testing::TestParamInfo<RowCase>& info) {
                           return std::string(info.param.name);
                         });

// Failed row operations: the text of the error, and the cells left as they were.
struct RowErrorCase {
  const char* name;
  std::function<void(Text&)> op;
  // Whole text of the error, compared exactly, including the arguments of the call.
  std::string message;
};
// Printed by its name in test reports.
void PrintTo(RowErrorCase const& c, std::ostream* os) { *os << c.name; }

class VariableRowErrors : public ::testing::TestWithParam<RowErrorCase> {};

// Only out_of_range is caught, so another exception type escapes and fails the test. The checks
// after the handler then show that the refused operation moved no row and altered no cell, which
// means the bounds must be tested before anything is changed.
TEST_P(VariableRowErrors, ThrowOutOfRangeAndChangeNothing) {
  Text v = makeVariable({"a", "b", "c"});
  try {
    GetParam().op(v);
    // Reached when the operation wrongly succeeds; FAIL returns from the test body, so the checks
    // below are then skipped.
    FAIL() << "no exception";
  } catch (ORB::out_of_range const& e) {
    EXPECT_EQ(e.message(), GetParam().message);
  }
  EXPECT_EQ(v.rows(), ORB::Range(1, 3));
  EXPECT_EQ(cellsOf(v), (Cells{"a", "b", "c"}));
}

// The column has the rows 1:3. Erasing 3 rows from row 2 would need row 2 + 3 - 1 = 4 and is
// refused. For insertion row 4 is still valid, as the place just after the last row, so the first
// bad position is 5. The messages name the row functions of the array underneath, not the erase,
// insertElt or popBack that was called.
INSTANTIATE_TEST_SUITE_P(
    Checks, VariableRowErrors,
    ::testing::Values(
        RowErrorCase{"EraseBeforeFirst", [](Text& v) { v.erase(0, 1); },
                     "Error in IArray2D::eraseRows(0,1)\nWhat: firstIdxRows() > pos"},
        RowErrorCase{"EraseAfterLast", [](Text& v) { v.erase(4, 1); },
                     "Error in IArray2D::eraseRows(4,1)\nWhat: lastIdxRows() < pos"},
        RowErrorCase{"EraseTooMany", [](Text& v) { v.erase(2, 3); },
                     "Error in IArray2D::eraseRows(2,3)\nWhat: lastIdxRows() < pos+n-1"},
        RowErrorCase{"InsertBeforeFirst", [](Text& v) { v.insertElt(0, 1); },
                     "Error in IArray2D::insertRows(0,1)\nWhat: firstIdxRows() > pos"},
        RowErrorCase{"InsertPastEnd", [](Text& v) { v.insertElt(5, 1); },
                     "Error in IArray2D::insertRows(5,1)\nWhat: lastIdxRows()+1 < pos"},
        RowErrorCase{"PopBackTooMany", [](Text& v) { v.popBack(4); },
                     "Error in IArray2D::popBackRows(4)\nWhat: sizeRows() < n"},
        RowErrorCase{"AtBeforeFirst", [](Text& v) { v.at(0); },
                     "Error in ITContainer::at(0)\nWhat: firstIdx() > i"},
        RowErrorCase{"AtAfterLast", [](Text& v) { v.at(4); },
                     "Error in ITContainer::at(4)\nWhat: lastIdx() < i"}),
    [](const ::testing::TestParamInfo<RowErrorCase>& info) {
      return std::string(info.param.name);
    });

// A reference may read and write cells but never change its rows.
struct RefCase {
  const char* name;
  // Takes the interface, because clone returns an IVariable pointer.
  std::function<void(ORB::IVariable&)> op;
  std::string message;
};
// Printed by its name in test reports.
void PrintTo(RefCase const& c, std::ostream* os) { *os << c.name; }

class VariableReference : public ::testing::TestWithParam<RefCase> {};

TEST_P(VariableReference, RefusesToChangeItsRows) {
  Text owner = makeVariable({"a", "b"});
  // clone(true) gives a column that refers to the owner's cells, and the caller must delete it.
  // Being declared after owner, it is also destroyed before it.
  std::unique_ptr<ORB::IVariable> ref(owner.clone(true));
  try {
    GetParam().op(*ref);
    FAIL() << "no exception";
  } catch (ORB::runtime_error const& e) {
    EXPECT_EQ(e.message(), GetParam().message);
  }
  EXPECT_EQ(ref->size(), 2);
  // Read through the owner, to show that the refused call did not reach the shared cells either.
  EXPECT_EQ(cellsOf(owner), (Cells{"a", "b"}));
}

// Arguments here would be valid on an owning column of two rows, so the refusal comes from being a
// reference and not from a bound. pushBackNAValues(1) reports insertRows(3,1) because it appends
// by inserting at the row after the last, 2 + 1 = 3.
INSTANTIATE_TEST_SUITE_P(
    Operations, VariableReference,
    ::testing::Values(
        RefCase{"PushBack", [](ORB::IVariable& v) { v.pushBack(1); },
                "Error in IArray2D::pushBackRows(1)\nWhat: cannot operate on reference"},
        RefCase{"PushBackNAValues", [](ORB::IVariable& v) { v.pushBackNAValues(1); },
                "Error in IArray2D::insertRows(3,1)\nWhat: cannot operate on reference"},
        RefCase{"PopBack", [](ORB::IVariable& v) { v.popBack(1); },
                "Error in IArray2D::popBackRows(1)\nWhat: cannot operate on reference"},
        RefCase{"Insert", [](ORB::IVariable& v) { v.insertElt(1, 1); },
                "Error in IArray2D::insertRows(1,1)\nWhat: cannot operate on reference"},
        RefCase{"Erase", [](ORB::IVariable& v) { v.erase(1, 1); },
                "Error in IArray2D::eraseRows(1,1)\nWhat: cannot operate on reference"},
        RefCase{"Shift", [](ORB::IVariable& v) { v.shift(0); },
                "Error in IArray2D::shiftFirstIdxRows(0)\nWhat: cannot operate on reference"}),
    [](const ::testing::TestParamInfo<RefCase>& info) { return std::string(info.param.name); });

// A count of zero changes no row, so it is accepted even where the same call with a count of 1
// throws.
TEST(VariableReference, ZeroCountsAndClearDoNothing) {
  Text owner = makeVariable({"a", "b"});
  std::unique_ptr<ORB::IVariable> ref(owner.clone(true));
  EXPECT_NO_THROW(ref->pushBack(0));
  EXPECT_NO_THROW(ref->popBack(0));
  EXPECT_NO_THROW(ref->erase(1, 0));
  // On an owning column clear drops the rows, but on a reference it must leave both the reference
  // and the owner's cells in place, without an error.
  ref->clear();
  EXPECT_EQ(ref->size(), 2);
  EXPECT_EQ(cellsOf(owner), (Cells{"a", "b"}));
}

// The target starts with one row at index 1 and the source has the rows 3:4, so the copy has to
// replace the range as well as the cells and the name.
TEST(VariableCopy, LeftShiftCopiesNameRowsAndCells) {
  Text w = makeVariable({"p", "q"}, "x", 3);
  Text v = makeVariable({"old"}, "v");
  Text& result = (v << w);
  // The operator returns its left operand itself, not a copy, so calls can be chained.
  EXPECT_EQ(&result, &v);
  EXPECT_EQ(v.name(), "x");
  EXPECT_EQ(v.rows(), ORB::Range(3, 2));
  EXPECT_EQ(cellsOf(v), (Cells{"p", "q"}));
  // Writing to the copy must not show in the source, which proves that the cells were duplicated
  // rather than shared.
  v.elt(3) = "changed";
  EXPECT_EQ(cellsOf(w), (Cells{"p", "q"}));
  EXPECT_EQ(w.name(), "x");
}

// The source has three rows and the reference two, so the copy would have to resize a column that
// may not change its rows. The name must be taken over only once that can no longer fail, or the
// reference would be left with the new name on the old cells.
TEST(VariableCopy, FailedCopyIntoAReferenceLeavesNameAndCells) {
  Text owner = makeVariable({"a", "b"}, "owner");
  std::unique_ptr<ORB::IVariable> shared(owner.clone(true));
  // The cast to a reference throws if the clone is not a text column, which would fail the test.
  Text& ref = dynamic_cast<Text&>(*shared);
  const Text source = makeVariable({"p", "q", "r"}, "source");
  try {
    ref << source;
    FAIL() << "no exception";
  } catch (ORB::runtime_error const& e) {
    // Searched for the reason alone, so the test does not depend on which row function reports the
    // refusal.
    EXPECT_NE(e.message().find("cannot operate on reference"), std::string::npos);
  }
  EXPECT_EQ(ref.name(), "owner");
  EXPECT_EQ(cellsOf(ref), (Cells{"a", "b"}));
}

// Both forms write into their argument and leave w as the source. The rows start at 0, so a copy
// that fell back to the default first row of 1 would be noticed.
TEST(VariableCopy, RightShiftAndExportCopyIntoTheArgument) {
  Text w = makeVariable({"p", "q"}, "x", 0);
  Text v, e;
  Text const& result = (w >> v);
  // Here the source is returned, unlike with <<, which returns the target; in both cases it is the
  // left operand.
  EXPECT_EQ(&result, &w);
  w.exportAsString(e);
  for (Text const* copy : {&v, &e}) {
    EXPECT_EQ(copy->name(), "x");
    EXPECT_EQ(copy->rows(), ORB::Range(0, 2));
    EXPECT_EQ(cellsOf(*copy), (Cells{"p", "q"}));
  }
}

// assign takes the rows 2:4 and the cells but leaves the target's name, whereas << copies the name
// too. Swapping one for the other would silently rename a column or fail to.
TEST(VariableCopy, AssignCopiesCellsButNotTheName) {
  Text w = makeVariable({"p", "q", "r"}, "x", 2);
  Text v = makeVariable({"a"}, "mine");
  v.assign(w);
  EXPECT_EQ(v.name(), "mine");
  EXPECT_EQ(v.rows(), ORB::Range(2, 3));
  EXPECT_EQ(cellsOf(v), (Cells{"p", "q", "r"}));
}

// Source and target are the same object here, so a copy that resized or cleared the target before
// reading the source would lose the cells.
TEST(VariableCopy, CopyToItselfKeepsEverything) {
  Text v = makeVariable({"a", "b"}, "x");
  v << v;
  EXPECT_EQ(v.name(), "x");
  EXPECT_EQ(cellsOf(v), (Cells{"a", "b"}));
}

// Both clones start with the same name, type and rows 2:3, and differ in who holds the cells: a
// write through the reference reaches v, while a write to the copy stays in the copy.
TEST(VariableClone, ReferenceSharesCellsCopyDoesNot) {
  Text v = makeVariable({"a", "b"}, "x", 2);
  std::unique_ptr<ORB::IVariable> shared(v.clone(true));
  std::unique_ptr<ORB::IVariable> own(v.clone(false));
  Text& s = dynamic_cast<Text&>(*shared);
  Text& o = dynamic_cast<Text&>(*own);
  for (Text const* c : {&s, &o}) {
    EXPECT_EQ(c->name(), "x");
    EXPECT_EQ(c->type(), 5);
    EXPECT_EQ(c->rows(), ORB::Range(2, 2));
  }
  s.elt(2) = "through";
  o.elt(3) = "private";
  // Row 2 shows the write made through s, and row 3 still holds b although o changed its own row
  // 3.
  EXPECT_EQ(cellsOf(v), (Cells{"through", "b"}));
  EXPECT_TRUE(s.isRef());
  EXPECT_FALSE(o.isRef());
}

// Starting from row 3 shows that clear returns the range to 1:0 instead of keeping an empty range
// at 3. The column range stays 1:1, so the variable can be filled again.
TEST(VariableClear, KeepsTheName) {
  Text v = makeVariable({"a", "b"}, "x", 3);
  v.clear();
  EXPECT_EQ(v.name(), "x");
  EXPECT_EQ(v.size(), 0);
  EXPECT_EQ(v.rows(), ORB::Range(1, 0));
  EXPECT_EQ(v.cols(), ORB::Range(1, 1));
}

// The text table keeps its columns in a one-dimensional array, which moves
// and copies them when it grows: each column must keep its name and cells.
TEST(VariableInArray1D, ColumnsKeepNamesAndCellsWhenTheArrayGrows) {
  ORB::Array1D<Text> columns;
  columns.pushBack(1);
  // pushBack adds a default column, which is then overwritten by plain assignment. That assignment
  // must carry the name and the row range along with the cells, unlike the assign method.
  columns.back() = makeVariable({"1", "2"}, "Var1");
  columns.pushBack(1);
  columns.back() = makeVariable({"3"}, "Var2", 0);
  // Inserting at the front moves Var1 and Var2 up to the positions 2 and 3, so their names and
  // cells must travel with them.
  columns.insertElt(1, 1);
  columns.front() = makeVariable({"z"}, "Var0");
  // Copied before the popBack, so the copy must keep three columns while the original drops to
  // two.
  ORB::Array1D<Text> copy(columns);
  columns.popBack(1);
  ASSERT_EQ(copy.size(), 3);
  EXPECT_EQ(copy[1].name(), "Var0");
  EXPECT_EQ(cellsOf(copy[1]), Cells{"z"});
  EXPECT_EQ(copy[2].name(), "Var1");
  EXPECT_EQ(cellsOf(copy[2]), (Cells{"1", "2"}));
  EXPECT_EQ(copy[3].name(), "Var2");
  // Var2 was built from row 0, and that first row must survive both the move and the copy.
  EXPECT_EQ(copy[3].rows(), ORB::Range(0, 1));
  EXPECT_EQ(columns.size(), 2);
  EXPECT_EQ(columns[2].name(), "Var1");
}

}  // namespace
