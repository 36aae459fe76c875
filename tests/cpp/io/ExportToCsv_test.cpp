/*
 * Checks how numeric arrays become text by two routes: a table of string columns built by the
 * exporter, and values written to a stream after a label. Expected output is compared character by
 * character, so padding, separators and line ends are part of the contract. Both routes print a
 * missing value as a dot, but the exporter's table shows names and commas by default, while the
 * parameter print-out uses blanks and no names.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/Arrays.h"
#include "io/Io.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// The second argument of Range is a size, not a last index: three values from first = 1 fill
// columns 1..3. An empty vector gives an empty range and the loop does not run.
ORB::Array2DPoint<double> makePoint(std::vector<double> const& values, int first = 1) {
  ORB::Array2DPoint<double> p(ORB::Range(first, static_cast<int>(values.size())));
  for (std::size_t k = 0; k < values.size(); ++k) p.elt(first + static_cast<int>(k)) = values[k];
  return p;
}

TEST(ExportToCsv, OneNamedColumnPerArrayColumnWithCellsFromRowOne) {
  // rows 0..1 and columns 2..3: the cells are renumbered, the names are not
  ORB::Array2D<double> a(ORB::Range(0, 2), ORB::Range(2, 2));
  a(0, 2) = 1;
  a(1, 2) = 10.5;
  a(0, 3) = -2;
  a(1, 3) = NaN;
  ORB::ExportToCsv exporter(a, "Var");
  ORB::TReadWriteCsv<std::string> const& table = *exporter.csvTable();
  ASSERT_EQ(table.size(), 2);
  EXPECT_EQ(table.column(1).name(), "Var2");
  EXPECT_EQ(table.column(2).name(), "Var3");
  for (int c = 1; c <= 2; ++c) EXPECT_EQ(table.column(c).rows(), ORB::Range(1, 2));
  EXPECT_EQ(table.column(1).elt(1), "1");
  EXPECT_EQ(table.column(1).elt(2), "10.5");
  EXPECT_EQ(table.column(2).elt(1), "-2");
  EXPECT_EQ(table.column(2).elt(2), ".");
  EXPECT_TRUE(table.error().empty());
  // the table keeps its own defaults until the caller changes them
  std::ostringstream os;
  os << table;
  // Both columns are four wide, set by the names and by "10.5", so "1" gets three leading blanks.
  EXPECT_EQ(os.str(), "Var2,Var3\n   1,  -2\n10.5,   .\n");
}

TEST(ExportToCsv, PrefixIsTheCallersChoice) {
  ORB::ExportToCsv exporter(makePoint({7, 8}), "X");
  EXPECT_EQ(exporter.csvTable()->column(1).name(), "X1");
  EXPECT_EQ(exporter.csvTable()->column(2).name(), "X2");
}

// The print-out convention of the parameters: label, then the values
// separated by single blanks, one line per row.
struct PrintCase {
  const char* name;
  std::string label;
  std::vector<double> values;
  std::string expected;
};
// Printed by its name in test reports.
void PrintTo(PrintCase const& c, std::ostream* os) { *os << c.name; }

class ParameterRow : public ::testing::TestWithParam<PrintCase> {};

TEST_P(ParameterRow, PrintsLabelAndValues) {
  std::ostringstream os;
  ORB::writeParameterTable(os, GetParam().label, makePoint(GetParam().values));
  EXPECT_EQ(os.str(), GetParam().expected);
}

// The cases pin six-digit formatting: 0.1 + 0.2 is stored slightly above 0.3 yet prints as 0.3.
// With no column the label stands alone, without even a line end.
INSTANTIATE_TEST_SUITE_P(
    Values, ParameterRow,
    ::testing::Values(PrintCase{"Mean", "mean_ = ", {1.5, -0.25, 3}, "mean_ = 1.5 -0.25 3\n"},
                      PrintCase{"NaNIsNA", "sigma_ = ", {1, NaN}, "sigma_ = 1 .\n"},
                      PrintCase{"SixSignificantDigits", "", {1234567}, "1.23457e+06\n"},
                      PrintCase{"RoundsTheLastBinaryDigit", "", {0.1 + 0.2}, "0.3\n"},
                      PrintCase{
                          "SmallAndNegative", "p = ", {-1e-7, 0.000123}, "p = -1e-07 0.000123\n"},
                      PrintCase{"NoColumnPrintsOnlyTheLabel", "empty = ", {}, "empty = "}),
    [](const ::testing::TestParamInfo<PrintCase>& info) { return std::string(info.param.name); });

TEST(ParameterTable, MatrixColumnsAlignToTheirWidestCell) {
  ORB::Array2D<double> a(ORB::Range(1, 2), ORB::Range(1, 2));
  a(1, 1) = 1;
  a(2, 1) = 10.5;
  a(1, 2) = -2;
  a(2, 2) = NaN;
  std::ostringstream os;
  ORB::writeParameterTable(os, "m =\n", a);
  // Widths are per column: 4 from "10.5" and 2 from "-2", so the dot gets one blank of padding
  // after the separator.
  EXPECT_EQ(os.str(), "m =\n   1 -2\n10.5  .\n");
}

TEST(ParameterTable, ColumnVectorPrintsOneValuePerLine) {
  ORB::Array2DVector<double> v(ORB::Range(0, 3));
  v.elt(0) = 1;
  v.elt(1) = -20;
  v.elt(2) = 3.5;
  std::ostringstream os;
  ORB::writeParameterTable(os, "", v);
  // "-20" and "3.5" set the width to 3, so "1" is padded by two blanks.
  EXPECT_EQ(os.str(), "  1\n-20\n3.5\n");
}

TEST(ParameterTable, ExpressionsAreEvaluatedCellByCell) {
  ORB::Array2DPoint<double> variance = makePoint({4, 9, 2.25});
  std::ostringstream os;
  ORB::writeParameterTable(os, "sigma_ = ", variance.sqrt());
  ORB::writeParameterTable(os, "shifted = ", variance * 2.0 + 1.0);
  EXPECT_EQ(os.str(), "sigma_ = 2 3 1.5\nshifted = 9 19 5.5\n");
}

TEST(ParameterTable, MissingIntegerPrintsAsNA) {
  ORB::Array2DPoint<int> labels(ORB::Range(1, 3));
  labels.elt(1) = 1;
  // The largest 32-bit int prints as a dot, so it cannot appear as an ordinary number.
  labels.elt(2) = 2147483647;
  labels.elt(3) = -12;
  std::ostringstream os;
  ORB::writeParameterTable(os, "z = ", labels);
  EXPECT_EQ(os.str(), "z = 1 . -12\n");
}

}  // namespace
