/*
 * Pins the text layout and the failure behaviour of a table of string columns. Columns are
 * appended, names and separator are chosen, and the table is then written whole through operator<<
 * or in part through writeSelection. The table holds these settings, so they must be in place
 * before writing. Widths come from the stored cells, plus the name when names are shown. The error
 * tests also check the text already in the stream, because a failed write is not rolled back.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "arrays/Variable.h"
#include "io/Io.h"

namespace {

using Text = ORB::Variable<std::string>;
using Table = ORB::TReadWriteCsv<std::string>;

// cells.size() is a count, so first = 0 with two cells gives rows 0..1. Adding first maps the
// zero-based vector onto the column's own index.
Text makeColumn(std::string const& name, std::vector<std::string> const& cells, int first = 1) {
  Text v(ORB::Range(first, static_cast<int>(cells.size())), name);
  for (std::size_t k = 0; k < cells.size(); ++k) v.elt(first + static_cast<int>(k)) = cells[k];
  return v;
}

/** Two columns: Var1 = (1, 10.5), Var2 = (-2, empty cell). */
class TwoColumnTable : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp makes googletest skip the test body, so no test runs on a
  // half-filled table.
  void SetUp() override {
    ASSERT_TRUE(table_.pushBack(makeColumn("Var1", {"1", "10.5"})));
    ASSERT_TRUE(table_.pushBack(makeColumn("Var2", {"-2", ""})));
  }
  Table table_;
};

TEST_F(TwoColumnTable, DefaultsShowNamesWithCommas) {
  std::ostringstream os;
  os << table_;
  EXPECT_EQ(os.str(), "Var1,Var2\n   1,  -2\n10.5,   .\n");
  EXPECT_TRUE(table_.error().empty());
}

struct SelectionCase {
  const char* name;
  bool names;
  std::string separator;
  // Inclusive bounds, rows r1..r2 and columns c1..c2. A last bound below the first selects
  // nothing.
  int r1, r2, c1, c2;
  std::string expected;
};
// Printed by its name in test reports.
void PrintTo(SelectionCase const& c, std::ostream* os) { *os << c.name; }

// WithParamInterface is used rather than TestWithParam because the fixture already derives from
// ::testing::Test, and a second Test base would be ambiguous.
class TableSelection : public TwoColumnTable,
                       public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(TableSelection, WritesRightAlignedColumns) {
  const SelectionCase& c = GetParam();
  table_.setNamesShown(c.names);
  table_.setSeparator(c.separator);
  std::ostringstream os;
  table_.writeSelection(os, c.r1, c.r2, c.c1, c.c2);
  EXPECT_EQ(os.str(), c.expected);
}

// In OneCell the dot is padded to four because the name "Var2" counts toward the width;
// SecondColumnOnlyNamesOff drops the name and the width falls to 2, from "-2". Reversed bounds
// give an empty string, without even the header line.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TableSelection,
    ::testing::Values(SelectionCase{"NamesOnComma", true, ",", 1, 2, 1, 2,
                                    "Var1,Var2\n   1,  -2\n10.5,   .\n"},
                      // without the header the second column is only as wide as "-2"
                      SelectionCase{"NamesOffBlank", false, " ", 1, 2, 1, 2, "   1 -2\n10.5  .\n"},
                      SelectionCase{"OnlyFirstCharacterOfSeparator", true, ";|", 1, 2, 1, 2,
                                    "Var1;Var2\n   1;  -2\n10.5;   .\n"},
                      // widths come from the whole column, not from the selected rows
                      SelectionCase{"FirstRowKeepsFullWidths", false, " ", 1, 1, 1, 2, "   1 -2\n"},
                      SelectionCase{"OneCell", true, ",", 2, 2, 2, 2, "Var2\n   .\n"},
                      SelectionCase{"SecondColumnOnlyNamesOff", false, ",", 1, 2, 2, 2, "-2\n .\n"},
                      SelectionCase{"LastRowBelowFirst", true, ",", 2, 1, 1, 2, ""},
                      SelectionCase{"LastColumnBeforeFirst", true, ",", 1, 2, 2, 1, ""}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) {
      return std::string(info.param.name);
    });

TEST(TableLayout, LongNamesWidenTheirColumnOnlyWhenShown) {
  Table table;
  table.pushBack(makeColumn("LongName", {"1"}));
  table.pushBack(makeColumn("", {"22"}));  // an empty name prints as the NA text
  std::ostringstream on;
  on << table;
  // "LongName" forces a width of 8, so "1" gets seven blanks. The second column is 2 wide from
  // "22", which pads the dot in the header.
  EXPECT_EQ(on.str(), "LongName, .\n       1,22\n");
  table.setNamesShown(false);
  std::ostringstream off;
  off << table;
  EXPECT_EQ(off.str(), "1,22\n");
}

TEST(TableLayout, WholeTableSpansTheUnionOfTheRowRanges) {
  Table table;
  // Both columns start at row 0, so output that began at row 1 would lose "x" and "1".
  table.pushBack(makeColumn("a", {"x", "y"}, 0));
  table.pushBack(makeColumn("b", {"1", "2"}, 0));
  std::ostringstream os;
  os << table;
  EXPECT_EQ(os.str(), "a,b\nx,1\ny,2\n");
}

TEST(TableLayout, TableWithoutColumnsWritesNothing) {
  Table table;
  std::ostringstream os;
  os << table;
  EXPECT_EQ(os.str(), "");
}

TEST(TableLayout, WritingLeavesTheStreamFormatAlone) {
  Table table;
  table.pushBack(makeColumn("a", {"1"}));
  std::ostringstream os;
  // Each cell here fills its width exactly, so std::left cannot alter the table; the padded "z  "
  // afterwards shows that the flag survived the writing.
  os << std::left << table;
  os.width(3);
  os << "z";
  EXPECT_EQ(os.str(), "a\n1\nz  ");
}

// An empty separator has no first character: std::string::at refuses it the
// first time a separator is needed, and only then.
TEST(TableEmptySeparator, HeaderFailsBeforeAnythingIsWritten) {
  Table table;
  table.pushBack(makeColumn("a", {"1"}));
  table.pushBack(makeColumn("b", {"2"}));
  table.setSeparator("");
  std::ostringstream os;
  try {
    os << table;
    FAIL() << "no exception";
  } catch (std::out_of_range const& e) {
    // rfind from position 0 tests for a prefix only, as the rest of the message is the standard
    // library's wording.
    EXPECT_EQ(std::string(e.what()).rfind("basic_string::at", 0), 0u) << e.what();
  }
  EXPECT_EQ(os.str(), "");
}

TEST(TableEmptySeparator, WithoutNamesFailsAfterTheFirstCell) {
  Table table;
  table.pushBack(makeColumn("a", {"1", "10"}));
  table.pushBack(makeColumn("b", {"2", "20"}));
  table.setSeparator("");
  table.setNamesShown(false);
  std::ostringstream os;
  EXPECT_THROW(os << table, std::out_of_range);
  // Column a is two wide because of "10", so its first cell is " 1", and it goes out before the
  // separator is looked up.
  EXPECT_EQ(os.str(), " 1");
}

TEST(TableEmptySeparator, OneColumnNeedsNoSeparator) {
  Table table;
  table.pushBack(makeColumn("a", {"1", "10"}));
  table.setSeparator("");
  std::ostringstream os;
  EXPECT_NO_THROW(os << table);
  EXPECT_EQ(os.str(), " a\n 1\n10\n");
}

struct WriteErrorCase {
  const char* name;
  int r1, r2, c1, c2;
  std::string message;
  std::string written;  // lines written before the failure
};
// Printed by its name in test reports.
void PrintTo(WriteErrorCase const& c, std::ostream* os) { *os << c.name; }

class TableWriteErrors : public ::testing::TestWithParam<WriteErrorCase> {};

// Columns of different lengths: a = rows 1..3, b = rows 1..2.
TEST_P(TableWriteErrors, ThrowOutOfRangeAndKeepWhatWasWritten) {
  const WriteErrorCase& c = GetParam();
  Table table;
  table.pushBack(makeColumn("a", {"1", "2", "3"}));
  table.pushBack(makeColumn("b", {"4", "5"}));
  std::ostringstream os;
  try {
    table.writeSelection(os, c.r1, c.r2, c.c1, c.c2);
    FAIL() << "no exception";
  } catch (ORB::out_of_range const& e) {
    EXPECT_EQ(e.message(), c.message);
  }
  EXPECT_EQ(os.str(), c.written);
}

// An absent column is found before the header is written, even in the 1..3 case where columns 1
// and 2 exist. A bad row is found only when its cell is reached: for rows 1..3, column a still
// supplies "3" and the comma follows before column b fails.
INSTANTIATE_TEST_SUITE_P(
    Checks, TableWriteErrors,
    ::testing::Values(WriteErrorCase{"RowPastShortColumn", 1, 3, 1, 2,
                                     "Error in ITContainer::at(3)\nWhat: lastIdx() < i",
                                     "a,b\n1,4\n2,5\n3,"},
                      WriteErrorCase{"RowBeforeColumns", 0, 1, 1, 2,
                                     "Error in ITContainer::at(0)\nWhat: firstIdx() > i", "a,b\n"},
                      WriteErrorCase{"ColumnPastTable", 1, 1, 1, 3,
                                     "Error in ITContainer1D::at(3)\nWhat: lastIdx() < i", ""},
                      WriteErrorCase{"ColumnBeforeTable", 1, 1, 0, 1,
                                     "Error in ITContainer1D::at(0)\nWhat: firstIdx() > i", ""}),
    [](const ::testing::TestParamInfo<WriteErrorCase>& info) {
      return std::string(info.param.name);
    });

TEST(TableColumns, AppendStoresAnIndependentCopy) {
  Table table;
  Text column = makeColumn("a", {"1", "2"});
  EXPECT_TRUE(table.pushBack(column));
  // If the table shared storage with the caller's column, these two changes would show in the
  // checks below.
  column.elt(1) = "changed";
  column.setName("renamed");
  ASSERT_EQ(table.size(), 1);
  EXPECT_EQ(table.column(1).name(), "a");
  EXPECT_EQ(table.column(1).elt(1), "1");
  EXPECT_TRUE(table.error().empty());
}

}  // namespace
