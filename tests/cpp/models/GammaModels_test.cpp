// Estimation of the Gamma models: the moments and shapes of small data sets,
// the robust first step, the failure codes the algorithms rely on, random
// starts and the shared scales.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ModelTestHelpers.h"

namespace ORB {
namespace test {
namespace {

using Bjk = Gamma_ajk_bjk<Array2D<double>>;
using Bj = Gamma_ajk_bj<Array2D<double>>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(GammaModels, OneClusterOnOneToFour) {
  Fitted<Bjk> f(1, column({1.0, 2.0, 3.0, 4.0}));
  f.tik = 1.0;
  f.model.initializeStep();
  const Gamma_ajk_bjk_Parameters& P = f.model.parameters(1);
  EXPECT_EQ(P.mean_.elt(1), 2.5);
  EXPECT_EQ(P.variance_.elt(1), 1.25);
  EXPECT_EQ(P.shape_.elt(1), 5.0);
  EXPECT_EQ(P.scale_.elt(1), 0.5);
  f.model.mStep();
  // the likelihood equation ln a - psi(a) = ln 2.5 - (ln 1 + ln 2 + ln 3 + ln 4) / 4
  // (its root against R: GammaShape_test.cpp)
  const double a = P.shape_.elt(1);
  const double l = (std::log(2.0) + std::log(3.0) + std::log(4.0)) / 4.0;
  EXPECT_NEAR(std::log(a) - Funct::psi(a), std::log(2.5) - l, 1e-14);
  EXPECT_DOUBLE_EQ(P.meanLog_.elt(1), l);  // summed in lanes: the order differs
  EXPECT_EQ(P.scale_.elt(1), 2.5 / a);
}

// A NaN cell is unobserved: both steps estimate from the other cells.
TEST(GammaModels, NaNCellIsLeftOutOfTheFirstStepAndOfTheMStep) {
  Fitted<Bjk> f(1, column({1.0, kNaN, 4.0}));
  f.tik = 1.0;
  f.model.initializeStep();
  const Gamma_ajk_bjk_Parameters& P = f.model.parameters(1);
  EXPECT_DOUBLE_EQ(P.mean_.elt(1), 2.5);
  EXPECT_DOUBLE_EQ(P.meanLog_.elt(1), std::log(4.0) / 2.0);
  EXPECT_DOUBLE_EQ(P.variance_.elt(1), 2.25);
  f.model.mStep();
  EXPECT_DOUBLE_EQ(P.mean_.elt(1), 2.5);
  EXPECT_DOUBLE_EQ(P.meanLog_.elt(1), std::log(4.0) / 2.0);
  EXPECT_NEAR(P.shape_.elt(1) * P.scale_.elt(1), 2.5, 1e-14);
}

// The failure codes of the estimation steps, one data set each.
struct FailureCase {
  std::string name;
  std::vector<double> values;
  std::vector<double> weights;
  std::function<void(Fitted<Bjk>&)> step;
  Clust::exceptions expected;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class GammaFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(GammaFailures, ThrowTheirCode) {
  const FailureCase& c = GetParam();
  Fitted<Bjk> f(1, column(c.values));
  f.setWeights(1, c.weights);
  try {
    c.step(f);
    FAIL() << "no failure";
  } catch (Clust::exceptions e) {
    EXPECT_EQ(Clust::exceptionToString(e), Clust::exceptionToString(c.expected));
  }
}

const auto mStep = [](Fitted<Bjk>& f) { f.model.mStep(); };
const auto initializeStep = [](Fitted<Bjk>& f) { f.model.initializeStep(); };

INSTANTIATE_TEST_SUITE_P(
    Cases, GammaFailures,
    ::testing::Values(
        FailureCase{
            "NoWeightMeanZero", {1.0, 2.0, 3.0}, {0.0, 0.0, 0.0}, mStep, Clust::estimationFail},
        FailureCase{"ZeroValueLogIsMinusInfinity",
                    {0.0, 2.0, 3.0},
                    {1.0, 1.0, 1.0},
                    mStep,
                    Clust::estimationFail},
        FailureCase{
            "ConstantVarianceZero", {2.0, 2.0, 2.0}, {1.0, 1.0, 1.0}, mStep, Clust::estimationFail},
        FailureCase{"FirstStepNoWeight",
                    {1.0, 2.0, 3.0},
                    {0.0, 0.0, 0.0},
                    initializeStep,
                    Clust::estimationFail},
        FailureCase{"FirstStepNegativeMean",
                    {-1.0, -2.0, -3.0},
                    {1.0, 1.0, 1.0},
                    initializeStep,
                    Clust::estimationFail},
        // m^2 and v overflow: the moment shape is inf / inf = NaN
        FailureCase{"FirstStepMomentShapeNaN",
                    {1e200, 3e200},
                    {1.0, 1.0},
                    initializeStep,
                    Clust::initializeStepFail}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(GammaModels, WeightsMustPairWithTheDataRows) {
  Fitted<Bjk> f(1, column({1.0, 2.0, 3.0}));
  Array2D<double> shorter(Range(1, 2), Range(1, 1), 1.0);
  f.model.setMixtureParameters(&f.pk, &shorter, &f.zi);
  EXPECT_THROW(f.model.initializeStep(), runtime_error);
  EXPECT_THROW(f.model.mStep(), runtime_error);
}

TEST(GammaModels, RandomStarts) {
  Fitted<Bjk> f(3, table({{1.0, 5.0}, {2.0, 5.0}, {4.0, 5.0}}));
  // a constant column: v / m = 0 is no scale for the exponential law
  EXPECT_THROW(f.model.randomInit(ORB::sharedLawStreams()), domain_error);
  Fitted<Bjk> g(3, table({{1.0, 5.0}, {2.0, 6.0}, {4.0, 9.0}}));
  g.model.randomInit(ORB::sharedLawStreams());
  for (int k = 1; k <= 3; ++k)
    for (int j = 1; j <= 2; ++j) {
      EXPECT_GT(g.model.parameters(k).shape_.elt(j), 0.0);
      EXPECT_GT(g.model.parameters(k).scale_.elt(j), 0.0);
    }
  for (const std::vector<double>& values :
       {std::vector<double>{-1.0, -2.0}, std::vector<double>{3.0, 3.0}}) {
    Fitted<Bj> h(2, column(values));
    try {
      h.model.randomInit(ORB::sharedLawStreams());
      FAIL() << "no failure";
    } catch (Clust::exceptions e) {
      EXPECT_EQ(e, Clust::randomInitFail);
    }
  }
}

TEST(GammaModels, SharedScalesFromSizesMeansAndShapes) {
  Fitted<Bj> f(2, column({1.0, 2.0, 3.0, 10.0, 12.0, 17.0}));
  f.setPartition({1, 1, 1, 2, 2, 2});
  f.model.initializeStep();
  const double a1 = f.model.parameters(1).shape_.elt(1), a2 = f.model.parameters(2).shape_.elt(1);
  EXPECT_DOUBLE_EQ(a1, 4.0 / (2.0 / 3.0));
  EXPECT_DOUBLE_EQ(f.model.p_scale()->elt(1), (3.0 * 2.0 + 3.0 * 13.0) / (3.0 * a1 + 3.0 * a2));
  f.model.mStep();
  // at the fixed point of the alternation: psi(a_k) = l_k - ln b and b = sum n m / sum n a
  const double b = f.model.p_scale()->elt(1);
  double sm = 0.0, sa = 0.0;
  for (int k = 1; k <= 2; ++k) {
    const Gamma_ajk_bj_Parameters& P = f.model.parameters(k);
    EXPECT_NEAR(Funct::psi(P.shape_.elt(1)), P.meanLog_.elt(1) - std::log(b), 1e-7);
    sm += 3.0 * P.mean_.elt(1);
    sa += 3.0 * P.shape_.elt(1);
  }
  EXPECT_NEAR(b, sm / sa, 1e-8);
}

}  // namespace
}  // namespace test
}  // namespace ORB
