#include "models/ModelDescriptors.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "models/IngredientFactory.h"
#include "models/MixtureBridge.h"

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

INSTANTIATE_TEST_SUITE_P(
    Names, StringToIngredientTest,
    ::testing::Values(NameCase{"Exact", "Gamma_ajk_bjk", gamma_ajk_bjk},
                      NameCase{"MixedCase", "gaussian_SJK", gaussian_sjk},
                      NameCase{"UpperCase", "GAMMA_AJK_BJ", gamma_ajk_bj},
                      NameCase{"ShortGaussian", "Gaussian_s", gaussian_s},
                      NameCase{"Categorical", "categorical_PJK", categorical_pjk},
                      NameCase{"Poisson", "Poisson_ljk", poisson_ljk},
                      NameCase{"FullCovariance", "gaussian_ck", gaussian_Ck},
                      NameCase{"SharedCovariance", "GAUSSIAN_C", gaussian_C},
                      NameCase{"Unknown", "unknown", unknownIngredient},
                      NameCase{"TrailingBlank", "Gamma_ajk_bjk ", unknownIngredient},
                      NameCase{"Prefix", "Gaussian", unknownIngredient},
                      NameCase{"Empty", "", unknownIngredient}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.name; });

TEST(ModelDescriptors, NamesRoundTrip) {
  for (int k : {0, 1, 2, 3, 5, 6, 7, 8}) {
    const Ingredient type = static_cast<Ingredient>(k);
    EXPECT_EQ(stringToIngredient(ingredientToString(type)), type);
  }
  ORB::anyModel([](auto kind) {
    EXPECT_EQ(stringToIngredient(ingredientToString(decltype(kind)::value)), decltype(kind)::value);
    return false;
  });
  EXPECT_EQ(ingredientToString(static_cast<Ingredient>(9)), "unknown");
  EXPECT_EQ(ingredientToString(unknownIngredient), "unknown");
}

// Every known model is built by the toolkit's factory as the bridge of its
// own kind, carrying its own name; its facts say what its descriptor says;
// the kinds and names of the list are distinct, and their count is that of
// the list.
TEST(ModelDescriptors, EveryKnownModelIsBuiltAndDescribedFromItsDescriptor) {
  std::set<int> kinds;
  std::set<std::string> names;
  int nbVisited = 0;
  ORB::anyModel([&](auto kind) {
    constexpr Ingredient id = decltype(kind)::value;
    typedef ORB::ModelDescriptor<id> D;
    ++nbVisited;
    kinds.insert(id);
    names.insert(D::name);
    std::unique_ptr<ORB::IMixture> p_ingredient(createIngredient(id, "x", 2));
    EXPECT_NE(dynamic_cast<ORB::MixtureBridge<id>*>(p_ingredient.get()), nullptr) << D::name;
    EXPECT_EQ(p_ingredient->idName(), "x");
    const ORB::ModelFacts* const p_facts = ORB::findModelFacts(id);
    EXPECT_NE(p_facts, nullptr) << D::name;
    if (!p_facts) return false;
    EXPECT_STREQ(p_facts->name, D::name);
    EXPECT_EQ(p_facts->law, D::law);
    EXPECT_STREQ(p_facts->firstName, D::firstName);
    EXPECT_STREQ(p_facts->secondName, D::secondName);
    EXPECT_EQ(stringToIngredient(D::name), id);
    return false;
  });
  EXPECT_EQ(nbVisited, ORB::nbKnownModels);
  EXPECT_EQ(static_cast<int>(kinds.size()), ORB::nbKnownModels);
  EXPECT_EQ(static_cast<int>(names.size()), ORB::nbKnownModels);
  EXPECT_EQ(createIngredient(unknownIngredient, "x", 2), nullptr);
  EXPECT_EQ(ORB::findModelFacts(unknownIngredient), nullptr);
}

// What the facts derive from the law, model by model.
TEST(ModelDescriptors, ValuesAndPositivityFollowTheCellLaw) {
  struct Case {
    Ingredient id;
    ORB::CellValues values;
    bool positive;
  };
  const Case cases[] = {{gaussian_sjk, ORB::CellValues::real, false},
                        {gaussian_s, ORB::CellValues::real, false},
                        {gamma_ajk_bjk, ORB::CellValues::real, true},
                        {gamma_ajk_bj, ORB::CellValues::real, true},
                        {categorical_pjk, ORB::CellValues::levels, false},
                        {poisson_ljk, ORB::CellValues::counts, false},
                        {gaussian_Ck, ORB::CellValues::real, false},
                        {gaussian_C, ORB::CellValues::real, false}};
  for (const Case& c : cases) {
    const ORB::ModelFacts* const p_facts = ORB::findModelFacts(c.id);
    ASSERT_NE(p_facts, nullptr);
    EXPECT_EQ(p_facts->values, c.values) << p_facts->name;
    EXPECT_EQ(p_facts->positive, c.positive) << p_facts->name;
    // Only the full covariances tie the cells of a row together.
    EXPECT_EQ(p_facts->jointCells, c.id == gaussian_Ck || c.id == gaussian_C) << p_facts->name;
  }
  EXPECT_EQ(ORB::knownModelNames(),
            "\"Gaussian_sjk\", \"Gaussian_s\", \"Gamma_ajk_bjk\", \"Gamma_ajk_bj\", "
            "\"Categorical_pjk\", \"Poisson_ljk\", \"Gaussian_Ck\" or \"Gaussian_C\"");
}

}  // namespace
