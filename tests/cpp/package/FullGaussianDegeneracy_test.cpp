// The degeneracy test of the full-covariance models: a cluster whose
// covariance is (nearly) singular is degenerate, the message naming the
// variable that is a linear function of those before it, and the first
// variable alone when its own spread has collapsed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Degeneracy.h"
#include "MemorySource.h"
#include "MixtureComposer.h"
#include "statistics/RandomGenerator.h"

namespace {

using korv::test::MemorySource;

std::string degeneracyOf(const std::vector<std::vector<double> >& columns, const char* model) {
  MemorySource handler;
  handler.add("g", model, columns);
  korv::MixtureComposer composer(2);
  composer.setDataHandler(&handler);
  composer.createKorvaneIngredients();
  composer.setIngredientData();
  composer.initializeModel();
  const int n = static_cast<int>(columns[0].size());
  for (int i = 1; i <= n; ++i) composer.p_zi()->elt(i) = i <= n / 2 ? 1 : 2;
  composer.cStep();
  composer.initializeStep();
  composer.eStep();
  return korv::describeDegeneracy(composer);
}

TEST(FullGaussianDegeneracy, ANearlySingularCovarianceNamesItsVariables) {
  ORB::RandomGenerator gen(7u);
  // Two groups of 20 rows; in the second, variable 3 is variable 1 plus
  // variable 2 up to 1e-6 (in the first, an independent variable), or
  // variable 1 is constant up to 1e-6.
  for (const std::string fault : {"none", "linear", "constant"}) {
    std::vector<std::vector<double> > columns(3);
    for (int i = 0; i < 40; ++i) {
      const bool second = i >= 20;
      double a = gen.normal(second ? 5.0 : 0.0, 1.0);
      const double b = gen.normal(0.0, 1.0);
      double c = gen.normal(0.0, 1.0);
      if (second && fault == "linear") c = a + b + 1e-6 * gen.normal(0.0, 1.0);
      if (second && fault == "constant") a = 5.0 + 1e-6 * gen.normal(0.0, 1.0);
      columns[0].push_back(a);
      columns[1].push_back(b);
      columns[2].push_back(c);
    }
    for (const char* model : {"Gaussian_Ck", "Gaussian_C"}) {
      const std::string text = degeneracyOf(columns, model);
      if (fault == "none") {
        EXPECT_EQ(text, "") << model;
      } else if (std::string(model) == "Gaussian_C") {
        // The shared covariance keeps the other cluster's spread.
        EXPECT_EQ(text, "") << model << " " << fault;
      } else {
        const std::string expected =
            fault == "linear"
                ? "cluster 2 has collapsed: its covariance is singular, variable 3 of data set 'g' "
                  "being (nearly) a linear function of variable 1 of data set 'g' and variable 2 "
                  "of "
                  "data set 'g'"
                : "cluster 2 has collapsed: its covariance is singular, the standard deviation of "
                  "variable 1 of data set 'g'";
        EXPECT_EQ(text.substr(0, expected.size()), expected) << text;
      }
    }
  }
}

}  // namespace
