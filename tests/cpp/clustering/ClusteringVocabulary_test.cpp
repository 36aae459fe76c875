/*
 * Checks the conversions between model names and Ingredient values in both directions, and the
 * texts given for exceptions values. A parameterised test runs a table of names through the
 * parser, while plain tests cover the way back and the error texts. Input outside the vocabulary
 * is expected to give an unknown value or text, not a failure.
 */
#include <gtest/gtest.h>

#include "clustering/ClusteringVocabulary.h"

namespace {

using namespace ORB::Clust;

struct NameCase {
  const char* name;
  std::string text;
  Ingredient expected;
};

class StringToIngredientTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(StringToIngredientTest, IgnoresCaseOnly) {
  EXPECT_EQ(stringToIngredient(GetParam().text), GetParam().expected);
}

// Case is ignored but the whole string must match: a trailing blank or the bare "Gaussian" gives
// unknownIngredient. The lambda turns name into the test's suffix, so names must be unique and
// without blanks.
INSTANTIATE_TEST_SUITE_P(
    Names, StringToIngredientTest,
    ::testing::Values(NameCase{"Exact", "Gamma_ajk_bjk", gamma_ajk_bjk},
                      NameCase{"MixedCase", "gaussian_SJK", gaussian_sjk},
                      NameCase{"UpperCase", "GAMMA_AJK_BJ", gamma_ajk_bj},
                      NameCase{"ShortGaussian", "Gaussian_s", gaussian_s},
                      NameCase{"Categorical", "categorical_PJK", categorical_pjk},
                      NameCase{"Poisson", "Poisson_ljk", poisson_ljk},
                      NameCase{"Unknown", "unknown", unknownIngredient},
                      NameCase{"TrailingBlank", "Gamma_ajk_bjk ", unknownIngredient},
                      NameCase{"Prefix", "Gaussian", unknownIngredient},
                      NameCase{"Empty", "", unknownIngredient}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.name; });

TEST(ClusteringVocabulary, NamesRoundTrip) {
  for (int k : {0, 1, 2, 3, 5, 6}) {
    const Ingredient type = static_cast<Ingredient>(k);
    EXPECT_EQ(stringToIngredient(ingredientToString(type)), type);
  }
  // Values outside the vocabulary share one text, so 7 cannot be recovered from its name.
  EXPECT_EQ(ingredientToString(static_cast<Ingredient>(7)), "unknown");
  EXPECT_EQ(ingredientToString(unknownIngredient), "unknown");
}

TEST(ClusteringVocabulary, ExceptionTexts) {
  EXPECT_EQ(exceptionToString(cStepFail), "cStep fail");
  EXPECT_EQ(exceptionToString(randomInitFail), "RandomInit fail");
  EXPECT_EQ(exceptionToString(static_cast<exceptions>(9)), "unknown exception");
}

}  // namespace
