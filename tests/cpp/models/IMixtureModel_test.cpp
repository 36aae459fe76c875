// What the four models share through IMixtureModel: the life cycle of the
// records (sizing, keeping, resetting), copies, free parameters, the
// print-out and the export for R.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ModelTestHelpers.h"

namespace ORB {
namespace test {
namespace {

// Per family: how to read and write its first parameter, its neutral value,
// the expected free-parameter count for K = 3, d = 2 and the print-out of
// K = 2, d = 1 after initializeModel.
template <class Model>
struct Family;

template <>
struct Family<Gaussian_sjk<Array2D<double>>> {
  static double& first(Gaussian_sjk<Array2D<double>>& m, int k, int j) {
    return m.parameters(k).mean_.elt(j);
  }
  static constexpr double neutral = 0.0;
  static constexpr int nbFree = 12;
  static constexpr const char* printOut =
      "---> Component 1\nmean_ = 0\nsigma_ = 1\n---> Component 2\nmean_ = 0\nsigma_ = 1\n";
};
template <>
struct Family<Gaussian_s<Array2D<double>>> {
  static double& first(Gaussian_s<Array2D<double>>& m, int k, int j) {
    return m.parameters(k).mean_.elt(j);
  }
  static constexpr double neutral = 0.0;
  static constexpr int nbFree = 7;
  static constexpr const char* printOut =
      "---> Component 1\nmean_ = 0\nsigma_ = 1\n---> Component 2\nmean_ = 0\nsigma_ = 1\n";
};
template <>
struct Family<Gamma_ajk_bjk<Array2D<double>>> {
  static double& first(Gamma_ajk_bjk<Array2D<double>>& m, int k, int j) {
    return m.parameters(k).shape_.elt(j);
  }
  static constexpr double neutral = 1.0;
  static constexpr int nbFree = 12;
  static constexpr const char* printOut =
      "---> Component 1\nshape_ = 1\nscale_ = 1\n---> Component 2\nshape_ = 1\nscale_ = 1\n";
};
template <>
struct Family<Gamma_ajk_bj<Array2D<double>>> {
  static double& first(Gamma_ajk_bj<Array2D<double>>& m, int k, int j) {
    return m.parameters(k).shape_.elt(j);
  }
  static constexpr double neutral = 1.0;
  static constexpr int nbFree = 8;
  static constexpr const char* printOut =
      "---> Component 1\nshape_ = 1\nscale_ = 1\n---> Component 2\nshape_ = 1\nscale_ = 1\n";
};

template <class Model>
class ModelFramework : public ::testing::Test {};
using Models = ::testing::Types<Gaussian_sjk<Array2D<double>>, Gaussian_s<Array2D<double>>,
                                Gamma_ajk_bjk<Array2D<double>>, Gamma_ajk_bj<Array2D<double>>>;
TYPED_TEST_SUITE(ModelFramework, Models);

const std::vector<std::vector<double>> kPositiveRows = {
    {1.0, 2.0}, {2.5, 0.5}, {4.0, 3.0}, {1.5, 1.0}};

TYPED_TEST(ModelFramework, InitializeModelNeedsData) {
  TypeParam model(2);
  try {
    model.initializeModel();
    FAIL() << "no error";
  } catch (const runtime_error& e) {
    EXPECT_EQ(e.message(), "Error in IMixtureModel::initializeModel()\nWhat: p_data is not set");
  }
}

TYPED_TEST(ModelFramework, RecordsKeptOnSameColumnsAndResetWhenTheyChange) {
  Fitted<TypeParam> f(2, table(kPositiveRows));
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(f.model.parameters(k).range_, Range(1, 2));
    EXPECT_EQ(Family<TypeParam>::first(f.model, k, 2), Family<TypeParam>::neutral);
  }
  Family<TypeParam>::first(f.model, 2, 1) = 7.0;
  f.model.initializeModel();
  EXPECT_EQ(Family<TypeParam>::first(f.model, 2, 1), 7.0);

  Array2D<double> wider = table({{1.0, 2.0, 3.0}, {2.0, 1.0, 0.5}});
  f.model.setData(wider);
  EXPECT_EQ(f.model.nbSample(), 2);
  EXPECT_EQ(f.model.nbVariable(), 3);
  f.model.initializeModel();
  EXPECT_EQ(f.model.parameters(2).range_, Range(1, 3));
  for (int j = 1; j <= 3; ++j)
    EXPECT_EQ(Family<TypeParam>::first(f.model, 2, j), Family<TypeParam>::neutral);
  // the log-densities follow the new columns
  EXPECT_TRUE(
      sameBits(f.model.lnComponentProbability(1, 2), f.model.lawLnComponentProbability(1, 2)));
}

TYPED_TEST(ModelFramework, CopySharesNothing) {
  Fitted<TypeParam> f(2, table(kPositiveRows));
  f.setPartition({1, 2, 1, 2});
  f.model.initializeStep();
  TypeParam copy(f.model);
  // A copy starts without tik and zi but still points at the original's data. It therefore needs
  // setMixtureParameters before its mStep, and f.data must outlive it.
  EXPECT_EQ(copy.p_tik(), nullptr);
  EXPECT_EQ(copy.p_zi(), nullptr);
  EXPECT_EQ(copy.p_data(), &f.data);
  const double before = f.model.lnComponentProbability(1, 1);
  for (int k = 1; k <= 2; ++k) {
    EXPECT_NE(copy.components()[k], f.model.components()[k]);
    // Checked apart from the component pointers, since distinct components could still point at
    // one parameter record.
    EXPECT_NE(copy.components()[k]->p_param_, f.model.components()[k]->p_param_);
  }
  // The copy's estimation and edits leave the original alone, shared
  // parameters (Gaussian_s's sigma, Gamma_ajk_bj's scales) included.
  Array2DPoint<double> pk(Range(1, 2), 0.5);
  Array2D<double> tik(f.data.rows(), Range(1, 2), 0.0);
  Array2DVector<int> zi(f.data.rows(), 1);
  // Rows 1 and 2 against rows 3 and 4, unlike the original's alternating partition, so the copy's
  // estimates move. For Gaussian means in column 1, cluster 1 goes from (1 + 4) / 2 = 2.5 to (1 +
  // 2.5) / 2 = 1.75. zi stays at 1 throughout; no indicator flag is passed, so the weights come
  // from tik.
  for (int i = 1; i <= 4; ++i) tik.elt(i, i <= 2 ? 1 : 2) = 1.0;
  copy.setMixtureParameters(&pk, &tik, &zi);
  copy.mStep();
  Family<TypeParam>::first(copy, 1, 1) = 42.0;
  EXPECT_NE(Family<TypeParam>::first(f.model, 1, 1), 42.0);
  EXPECT_TRUE(sameBits(f.model.lnComponentProbability(1, 1), before));
  EXPECT_FALSE(sameBits(copy.lnComponentProbability(1, 1), before));
}

TYPED_TEST(ModelFramework, FreeParametersPrintOutAndExport) {
  // Two rows for three clusters are enough, because nothing is estimated here: the count depends
  // on K and d, and the export shows initial values.
  Fitted<TypeParam> f3(3, table({{1.0, 2.0}, {3.0, 4.0}}));
  EXPECT_EQ(f3.model.nbFreeParameter(), Family<TypeParam>::nbFree);

  Fitted<TypeParam> f(2, column({1.0, 2.0, 3.0}));
  std::ostringstream os;
  f.model.writeParameters(os);
  EXPECT_EQ(os.str(), Family<TypeParam>::printOut);

  Array2D<double> first, second;
  // The empty arrays come back sized K x d, one row per cluster.
  f3.model.exportParameters(first, second);
  EXPECT_EQ(first.rows(), Range(1, 3));
  EXPECT_EQ(first.cols(), Range(1, 2));
  EXPECT_EQ(second.rows(), Range(1, 3));
  EXPECT_EQ(second.cols(), Range(1, 2));
  EXPECT_EQ(first.elt(3, 2), Family<TypeParam>::neutral);
  EXPECT_EQ(second.elt(3, 2), 1.0);
}

TEST(ModelFramework, ExportAndComponentMeans) {
  Fitted<Gamma_ajk_bjk<Array2D<double>>> gamma(2, table(kPositiveRows));
  gamma.model.parameters(2).shape_.elt(1) = 3.0;
  gamma.model.parameters(2).scale_.elt(1) = 0.25;
  EXPECT_EQ(gamma.model.componentMean(2, 1), 0.75);

  Fitted<Gamma_ajk_bj<Array2D<double>>> shared(2, table(kPositiveRows));
  shared.model.p_scale()->elt(2) = 4.0;
  shared.model.parameters(1).shape_.elt(2) = 0.5;
  Array2D<double> shapes, scales;
  shared.model.exportParameters(shapes, scales);
  EXPECT_EQ(scales.elt(1, 2), 4.0);
  EXPECT_EQ(scales.elt(2, 2), 4.0);  // the shared scale, repeated
  EXPECT_EQ(shared.model.componentMean(1, 2), 2.0);

  Fitted<Gaussian_s<Array2D<double>>> s(2, table(kPositiveRows));
  s.model.setSigma(3.0);
  std::ostringstream os;
  s.model.writeParameters(os);
  EXPECT_EQ(
      os.str(),
      "---> Component 1\nmean_ = 0 0\nsigma_ = 3 3\n---> Component 2\nmean_ = 0 0\nsigma_ = 3 3\n");
  Array2D<double> means, sds;
  s.model.exportParameters(means, sds);
  EXPECT_EQ(sds.elt(2, 1), 3.0);
  // a shared sigma written through the model reaches every component's law
  EXPECT_EQ(s.model.lnComponentProbability(1, 2), s.model.lawLnComponentProbability(1, 2));
}

}  // namespace
}  // namespace test
}  // namespace ORB
