// Reader of the reference tables written by tools/make-reference-tables.R
// into tests/cpp/data (comma-separated, one header line, numbers with 17
// significant digits, "inf", "-inf" and "NaN" for the special values).
#ifndef ORB_TESTS_STATISTICS_REFERENCETABLE_H
#define ORB_TESTS_STATISTICS_REFERENCETABLE_H

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace orbtest {

class ReferenceTable {
 public:
  explicit ReferenceTable(const std::string& fileName) {
    const std::string path = std::string(ORB_TEST_DATA_DIR) + "/" + fileName;
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open reference table " + path);
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> names = split(line);
    for (std::size_t j = 0; j < names.size(); ++j) column_[names[j]] = j;
    while (std::getline(in, line)) {
      if (!line.empty()) rows_.push_back(split(line));
    }
  }
  std::size_t nbRows() const { return rows_.size(); }
  double value(std::size_t i, const std::string& name) const {
    return std::strtod(rows_[i][column_.at(name)].c_str(), nullptr);
  }
  const std::string& text(std::size_t i, const std::string& name) const {
    return rows_[i][column_.at(name)];
  }

 private:
  static std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, ',')) cells.push_back(cell);
    return cells;
  }
  std::map<std::string, std::size_t> column_;
  std::vector<std::vector<std::string>> rows_;
};

/** Relative error of @p value against @p reference; 0 when both are equal
 *  (including equal infinities), absolute error when the reference is 0. */
inline double relativeError(double value, double reference) {
  if (value == reference) return 0.0;
  if (std::isnan(value) || std::isnan(reference)) return INFINITY;
  if (reference == 0.0) return std::abs(value);
  return std::abs(value - reference) / std::abs(reference);
}

}  // namespace orbtest

#endif  // ORB_TESTS_STATISTICS_REFERENCETABLE_H
