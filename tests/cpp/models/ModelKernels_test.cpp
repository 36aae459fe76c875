// The cached log-densities of the models against the law-based path of the
// components (a row view and one law call per cell) and against R's dnorm
// and dgamma (tables written by tools/make-reference-tables.R), cell by cell
// and as row sums; the block form against the per-sample form, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../statistics/ReferenceTable.h"
#include "ModelTestHelpers.h"

namespace ORB {
namespace test {
namespace {

using orbtest::ReferenceTable;
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

/** |v - ref| / max(|ref|, 1); 0 for equal values (infinities included). */
double scaledError(double v, double ref) {
  if (v == ref || (std::isnan(v) && std::isnan(ref))) return 0.0;
  if (std::isnan(v) || std::isnan(ref) || std::isinf(v) || std::isinf(ref)) return kInf;
  return std::abs(v - ref) / std::max(std::abs(ref), 1.0);
}

/** Every cell of a reference table as one model over a column: rows are the
 *  distinct x values, clusters the distinct parameter pairs. */
template <class Model>
struct CellModel {
  CellModel(const ReferenceTable& t, const char* p1, const char* p2) {
    std::vector<double> xs;
    for (std::size_t r = 0; r < t.nbRows(); ++r) {
      xs.push_back(t.value(r, "x"));
      pairs.emplace(std::make_pair(t.value(r, p1), t.value(r, p2)), 0);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    for (std::size_t i = 0; i < xs.size(); ++i) row[xs[i]] = static_cast<int>(i) + 1;
    int k = 0;
    for (auto& p : pairs) p.second = ++k;
    fitted.reset(new Fitted<Model>(k, column(xs)));
  }
  std::map<double, int> row;
  std::map<std::pair<double, double>, int> pairs;
  std::unique_ptr<Fitted<Model>> fitted;
};

/** The block of every row and cluster, checked bit for bit against the
 *  per-sample values; returns the block. */
template <class Model>
std::vector<double> blockEqualsPerSample(const Model& model, int n, int K) {
  std::vector<double> block(static_cast<std::size_t>(n) * K);
  model.lnComponentProbabilities(1, n, block.data(), n);
  for (int k = 1; k <= K; ++k)
    for (int i = 1; i <= n; ++i)
      EXPECT_TRUE(sameBits(block[(k - 1) * n + i - 1], model.lnComponentProbability(i, k)))
          << "row " << i << " cluster " << k;
  return block;
}

TEST(GaussianKernel, CellsEqualTheLawAndAgreeWithR) {
  const ReferenceTable t("model_normal_cells.csv");
  CellModel<Gaussian_sjk<Array2D<double>>> cells(t, "mu", "sigma");
  Gaussian_sjk<Array2D<double>>& model = cells.fitted->model;
  for (auto& p : cells.pairs) {
    model.parameters(p.second).mean_.elt(1) = p.first.first;
    model.parameters(p.second).sigma_.elt(1) = p.first.second;
  }
  blockEqualsPerSample(model, static_cast<int>(cells.row.size()),
                       static_cast<int>(cells.pairs.size()));
  double worstR = 0.0;
  for (std::size_t r = 0; r < t.nbRows(); ++r) {
    const int i = cells.row[t.value(r, "x")];
    const int k = cells.pairs[{t.value(r, "mu"), t.value(r, "sigma")}];
    const double fast = model.lnComponentProbability(i, k);
    // z times 1 / sigma where the law divides: a few ulps of the larger of
    // the two terms, ln sigma and z^2 / 2 (their difference may be far
    // smaller: sigma = 1e-300 at z = 37.5), against the law and against R,
    // which groups the terms differently again.
    const double x = t.value(r, "x"), mu = t.value(r, "mu"), sigma = t.value(r, "sigma");
    const double z = (x - mu) / sigma;
    const double size = std::max({std::abs(std::log(sigma)), 0.5 * z * z, 1.0});
    const double law = model.lawLnComponentProbability(i, k);
    if (std::isfinite(law)) {
      EXPECT_LE(std::abs(fast - law), 1e-15 * size) << "row " << r;
    } else {
      EXPECT_TRUE(sameBits(fast, law)) << "row " << r;
    }
    const double R = t.value(r, "lpdf");
    const double e = fast == R ? 0.0 : std::abs(fast - R) / size;  // NaN when one is not finite
    EXPECT_LE(e, 1e-15) << "x " << x << " mu " << mu << " sigma " << sigma;
    worstR = std::max(worstR, e);
  }
  RecordProperty("worstScaledErrorVsR", std::to_string(worstR));
  std::printf("Gaussian cells: worst |fast - R| / the largest term = %.3g\n", worstR);
}

TEST(GammaKernel, CellsAgreeWithTheLawAndWithR) {
  const ReferenceTable t("model_gamma_cells.csv");
  CellModel<Gamma_ajk_bjk<Array2D<double>>> cells(t, "a", "b");
  Gamma_ajk_bjk<Array2D<double>>& model = cells.fitted->model;
  for (auto& p : cells.pairs) {
    model.parameters(p.second).shape_.elt(1) = p.first.first;
    model.parameters(p.second).scale_.elt(1) = p.first.second;
  }
  blockEqualsPerSample(model, static_cast<int>(cells.row.size()),
                       static_cast<int>(cells.pairs.size()));
  double worstLaw = 0.0, worstR = 0.0, worstLawR = 0.0;
  int saddle = 0;
  for (std::size_t r = 0; r < t.nbRows(); ++r) {
    const double a = t.value(r, "a"), b = t.value(r, "b");
    const int i = cells.row[t.value(r, "x")];
    const int k = cells.pairs[{a, b}];
    const double fast = model.lnComponentProbability(i, k);
    const double law = model.lawLnComponentProbability(i, k);
    const double R = t.value(r, "lpdf");
    if (model.kernelWay(k, 1) == hidden::GammaKernel::saddlePoint) ++saddle;
    // Tolerance of the cached forms against the law: 1e-12 max(|v|, 1).
    const double eLaw = scaledError(fast, law);
    EXPECT_LE(eLaw, 1e-12) << "x " << t.value(r, "x") << " a " << a << " b " << b;
    // Against R, for both paths: 1e-12 max(|v|, 1).
    const double eR = scaledError(fast, R), eLawR = scaledError(law, R);
    EXPECT_LE(eR, 1e-12) << "x " << t.value(r, "x") << " a " << a << " b " << b;
    EXPECT_LE(eLawR, 1e-12) << "law, x " << t.value(r, "x") << " a " << a << " b " << b;
    worstLaw = std::max(worstLaw, eLaw);
    worstR = std::max(worstR, eR);
    worstLawR = std::max(worstLawR, eLawR);
  }
  EXPECT_GT(saddle, 0) << "the table reaches the shapes where the direct form would cancel";
  std::printf("Gamma cells: worst scaled error fast-law %.3g, fast-R %.3g, law-R %.3g\n", worstLaw,
              worstR, worstLawR);
}

// Three variables, two clusters: the row sums of the log-densities against R's.
TEST(ModelKernels, RowSumsAgreeWithR) {
  const ReferenceTable t("model_rows.csv");
  for (const std::string family : {"gaussian", "gamma"}) {
    std::vector<std::vector<double>> rows;
    std::vector<std::size_t> lines;
    for (std::size_t r = 0; r < t.nbRows(); ++r) {
      if (t.text(r, "family") != family) continue;
      lines.push_back(r);
      if (t.value(r, "k") == 1)
        rows.push_back({t.value(r, "x1"), t.value(r, "x2"), t.value(r, "x3")});
    }
    const Array2D<double> data = table(rows);
    Fitted<Gaussian_sjk<Array2D<double>>> gaussian(2, data);
    Fitted<Gamma_ajk_bjk<Array2D<double>>> gamma(2, data);
    for (std::size_t r : lines) {
      const int k = static_cast<int>(t.value(r, "k"));
      for (int j = 1; j <= 3; ++j) {
        const double p1 = t.value(r, "p1" + std::to_string(j)),
                     p2 = t.value(r, "p2" + std::to_string(j));
        if (family == "gaussian") {
          gaussian.model.parameters(k).mean_.elt(j) = p1;
          gaussian.model.parameters(k).sigma_.elt(j) = p2;
        } else {
          gamma.model.parameters(k).shape_.elt(j) = p1;
          gamma.model.parameters(k).scale_.elt(j) = p2;
        }
      }
    }
    for (std::size_t r : lines) {
      const int k = static_cast<int>(t.value(r, "k")), i = static_cast<int>(t.value(r, "row"));
      const double v = family == "gaussian" ? gaussian.model.lnComponentProbability(i, k)
                                            : gamma.model.lnComponentProbability(i, k);
      // Sums of three terms: 1e-12 max(|v|, 1) (Gaussian 1e-14).
      EXPECT_LE(scaledError(v, t.value(r, "sum")), family == "gaussian" ? 1e-14 : 1e-12)
          << family << " row " << i << " cluster " << k;
    }
  }
}

// The cells the cached forms must not take: each gets the law's value, and
// only its column leaves the cached form.
struct SpecialCell {
  std::string name;
  double x, a, b;  // shape and scale (Gamma), mean and sd (Gaussian)
  double expected;
};
void PrintTo(const SpecialCell& c, std::ostream* os) { *os << c.name; }

class GammaSpecialCells : public ::testing::TestWithParam<SpecialCell> {};

TEST_P(GammaSpecialCells, LawRulesOnTheirColumnOnly) {
  const SpecialCell& c = GetParam();
  // column 1 holds the special value, column 2 regular values
  Fitted<Gamma_ajk_bjk<Array2D<double>>> f(1, table({{c.x, 2.0}, {1.5, 3.0}}));
  f.model.parameters(1).shape_ = c.a;
  f.model.parameters(1).scale_ = c.b;
  const double expected2 = Law::Gamma::lpdf(2.0, c.a, c.b);
  const double v = f.model.lnComponentProbability(1, 1);
  if (std::isnan(c.expected)) {
    EXPECT_TRUE(std::isnan(v));
  } else {
    EXPECT_EQ(v, c.expected + expected2);
  }
  EXPECT_EQ(f.model.kernelWay(1, 1), hidden::GammaKernel::law);
  EXPECT_NE(f.model.kernelWay(1, 2), hidden::GammaKernel::law);
  blockEqualsPerSample(f.model, 2, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, GammaSpecialCells,
    ::testing::Values(SpecialCell{"ZeroWithShapeBelowOne", 0.0, 0.5, 2.0, kInf},
                      SpecialCell{"ZeroWithShapeOne", 0.0, 1.0, 2.0, -std::log(2.0)},
                      SpecialCell{"ZeroWithShapeAboveOne", 0.0, 2.0, 2.0, -kInf},
                      SpecialCell{"Negative", -1.0, 2.0, 2.0, -kInf},
                      SpecialCell{"Infinite", kInf, 2.0, 2.0, -kInf}),
    [](const ::testing::TestParamInfo<SpecialCell>& info) { return info.param.name; });

TEST(GammaKernel, OverflowingRatioIsMinusInfinityOnBothCachedForms) {
  // x / b beyond the largest double: the density is 0. (The law's
  // saddle-point form gives NaN there: x ln(x / inf) + inf.)
  for (double a : {3.0, 5e3}) {  // direct, then saddle-point form
    Fitted<Gamma_ajk_bjk<Array2D<double>>> f(1, column({1e308, 1.0}));
    f.model.parameters(1).shape_ = a;
    f.model.parameters(1).scale_ = 1e-3;
    EXPECT_EQ(f.model.lnComponentProbability(1, 1), -kInf) << "shape " << a;
  }
}

// The cached loop runs in lanes of four rows with a scalar tail: every start
// and length of a block, within and across a lane, gives the per-sample bits
// and writes nothing past the block's rows.
TEST(GaussianKernel, BlocksOfEveryStartAndLengthEqualThePerSampleValues) {
  std::vector<std::vector<double>> rows;
  for (int i = 0; i < 11; ++i) rows.push_back({0.37 * i - 1.1, 2.5 - 0.61 * i});
  Fitted<Gaussian_sjk<Array2D<double>>> f(2, table(rows));
  for (int k = 1; k <= 2; ++k)
    for (int j = 1; j <= 2; ++j) {
      f.model.parameters(k).mean_.elt(j) = 0.3 * k - 0.2 * j;
      f.model.parameters(k).sigma_.elt(j) = 0.7 + 0.45 * k + 0.1 * j;
    }
  const double sentinel = 12345.0;
  for (int first = 1; first <= 5; ++first)
    for (int last = first - 1; last <= 11; ++last) {
      const int ld = 13;
      std::vector<double> block(2 * ld, sentinel);
      f.model.lnComponentProbabilities(first, last, block.data(), ld);
      for (int k = 1; k <= 2; ++k)
        for (int r = 0; r < ld; ++r) {
          const double v = block[(k - 1) * ld + r];
          if (first + r <= last) {
            EXPECT_TRUE(sameBits(v, f.model.lnComponentProbability(first + r, k)))
                << "rows " << first << ".." << last << " row " << first + r << " cluster " << k;
          } else {
            EXPECT_EQ(v, sentinel) << "rows " << first << ".." << last << " slot " << r;
          }
        }
    }
}

TEST(GaussianKernel, ZeroSigmaAndNonFiniteValuesFollowTheLaw) {
  Fitted<Gaussian_sjk<Array2D<double>>> f(2, table({{1.0, 0.5}, {2.0, -1.0}}));
  f.model.parameters(1).mean_.elt(1) = 1.0;
  f.model.parameters(1).sigma_.elt(1) = 0.0;  // degenerate at 1
  const double second = Law::Normal::lpdf(0.5, 0.0, 1.0);
  EXPECT_EQ(f.model.lnComponentProbability(1, 1), 0.0 + second);
  EXPECT_EQ(f.model.lnComponentProbability(2, 1), -kInf);
  blockEqualsPerSample(f.model, 2, 2);
  // A NaN in the data is an unobserved cell: it adds 0, per sample and in
  // blocks, also on the degenerate (law) path; an infinite value gets the
  // law's domain error.
  f.data.elt(2, 2) = kNaN;
  f.model.setData(f.data);
  EXPECT_EQ(f.model.lnComponentProbability(2, 2), Law::Normal::lpdf(2.0, 0.0, 1.0));
  EXPECT_EQ(f.model.lnComponentProbability(2, 1), -kInf);
  blockEqualsPerSample(f.model, 2, 2);
  f.data.elt(2, 2) = kInf;
  f.model.setData(f.data);
  EXPECT_THROW(f.model.lnComponentProbability(2, 2), domain_error);
  std::vector<double> block(4);
  EXPECT_THROW(f.model.lnComponentProbabilities(1, 2, block.data(), 2), domain_error);
}

}  // namespace
}  // namespace test
}  // namespace ORB
