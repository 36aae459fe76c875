// The maximum-likelihood Gamma shape of one cluster against R: for each data
// set of tools/make-reference-tables.R, the root of ln a - psi(a) = ln m - l
// found by uniroot (tol 1e-14, the left side from its asymptotic series for
// large a). Two measures: the root finder alone on R's m and l, with the
// starting points of the M-step (moment estimate, previous shape), and the
// whole M-step on the data (its own sums).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../statistics/ReferenceTable.h"
#include "ModelTestHelpers.h"

namespace ORB {
namespace test {
namespace {

using orbtest::ReferenceTable;
using orbtest::relativeError;

std::map<std::string, std::vector<double>> dataSets() {
  const ReferenceTable t("model_gamma_shape_data.csv");
  std::map<std::string, std::vector<double>> sets;
  for (std::size_t r = 0; r < t.nbRows(); ++r) sets[t.text(r, "case")].push_back(t.value(r, "x"));
  return sets;
}

/** Relative errors allowed (the solver's tolerance is 1e-8 on a): where the
 *  equation itself is ill-conditioned in double precision the bound is
 *  wider and says why. */
double tolerance(const std::string& name) {
  // Nearly constant clusters: ln m - l ~ 1/(2a) is 5e-9 and 5e-11, and the
  // rounding of the model's own sums for m and l (relative 1e-16 of ln m,
  // against R's long double mean) moves the root by about 2 a |ln m| 1e-16:
  // 2e-8 and 2e-6 relatively.
  if (name == "constant_1em4") return 1e-7;
  if (name == "constant_1em5") return 1e-5;
  return 1e-8;  // the solver's tolerance
}

TEST(GammaShape, MStepMatchesTheLikelihoodRootOfR) {
  const ReferenceTable cases("model_gamma_shape.csv");
  const std::map<std::string, std::vector<double>> sets = dataSets();
  double worstSolver = 0.0, worstModel = 0.0;
  std::string worstSolverCase, worstModelCase;
  for (std::size_t r = 0; r < cases.nbRows(); ++r) {
    const std::string name = cases.text(r, "case");
    const double m = cases.value(r, "m"), l = cases.value(r, "l"), shape = cases.value(r, "shape");

    // The whole M-step, after initializeStep (whose shape is the moment
    // estimate: the two starting points then coincide).
    Fitted<Gamma_ajk_bjk<Array2D<double>>> f(1, column(sets.at(name)));
    f.tik = 1.0;
    f.model.initializeStep();
    f.model.mStep();
    const double a = f.model.parameters(1).shape_.elt(1);
    const double eModel = relativeError(a, shape);
    EXPECT_LE(eModel, tolerance(name)) << name << ": " << a << " vs " << shape;
    EXPECT_DOUBLE_EQ(f.model.parameters(1).scale_.elt(1), f.model.parameters(1).mean_.elt(1) / a);

    // The root finder alone on R's moments, from the moment estimate and a
    // previous shape 1 (the neutral value).
    const double x0 = f.model.parameters(1).mean_.elt(1) * f.model.parameters(1).mean_.elt(1) /
                      f.model.parameters(1).variance_.elt(1);
    const double root = hidden::mlShape(hidden::dlgamma_ajk_bjk(m, l), x0, 1.0);
    const double eSolver = relativeError(root, shape);
    EXPECT_LE(eSolver, tolerance(name)) << name << " (solver on R's moments): " << root;

    std::printf("%-20s R %-22.17g model %-22.17g rel. error %.2e   solver %.2e\n", name.c_str(),
                shape, a, eModel, eSolver);
    if (eModel > worstModel) worstModel = eModel, worstModelCase = name;
    if (eSolver > worstSolver) worstSolver = eSolver, worstSolverCase = name;
  }
  std::printf("worst relative error: M-step %.2e (%s), solver %.2e (%s)\n", worstModel,
              worstModelCase.c_str(), worstSolver, worstSolverCase.c_str());
}

// Gamma_ajk_bj with one cluster: the shared scale is free again, so the
// alternation must reach the same root.
TEST(GammaShape, SharedScaleModelReachesTheSameRootWithOneCluster) {
  Fitted<Gamma_ajk_bj<Array2D<double>>> shared(1, column({1.0, 2.0, 3.0, 4.0}));
  shared.tik = 1.0;
  shared.model.initializeStep();
  shared.model.mStep();
  const ReferenceTable cases("model_gamma_shape.csv");
  for (std::size_t r = 0; r < cases.nbRows(); ++r) {
    if (cases.text(r, "case") != "one_to_four") continue;
    // The alternation of shape and scale converges linearly (a b is pinned
    // to m) and stops once the scale moves by less than 1e-8: 1e-6.
    EXPECT_LE(relativeError(shared.model.parameters(1).shape_.elt(1), cases.value(r, "shape")),
              1e-6);
    EXPECT_NEAR(shared.model.p_scale()->elt(1) * shared.model.parameters(1).shape_.elt(1), 2.5,
                1e-6);
  }
}

}  // namespace
}  // namespace test
}  // namespace ORB
