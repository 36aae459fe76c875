// The ingredient-list composer and its fixed-proportion variant: sums and
// forwarding over the ingredients, free parameters, create/clone/copy, the
// print-out and the "data handler is not set" failures.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "ComposerFixture.h"

namespace ORB {
namespace test {
namespace {

// An empty sum is 0. With K = 3 the proportions add K - 1 = 2 free parameters, because they sum to
// 1; fixed proportions add none.
TEST(MixtureComposerSum, NoIngredientGivesZeroAndOnlyProportionsCount) {
  MixtureComposer composer(3);
  MixtureComposerFixedProp fixed(3);
  EXPECT_EQ(composer.lnComponentProbability(1, 2), 0.0);
  EXPECT_EQ(composer.computeNbFreeParameters(), 2);
  EXPECT_EQ(fixed.computeNbFreeParameters(), 0);
}

TEST(MixtureComposerSum, FreeParametersAndLogDensitiesAddUp) {
  MixtureComposer composer(3);
  MixtureComposerFixedProp fixed(3);
  // Both composers go through the same checks via their common base. The log-density for sample 1,
  // cluster 2 is -2.0 + -0.25 = -2.25, a sum that is exact in binary.
  for (IMixtureComposerBase* p : {static_cast<IMixtureComposerBase*>(&composer),
                                  static_cast<IMixtureComposerBase*>(&fixed)}) {
    MixtureComposer& c = static_cast<MixtureComposer&>(*p);
    c.registerIngredient(new TableIngredient("a", 3, {{-1.0, -2.0, -3.0}}, 6));
    c.registerIngredient(new TableIngredient("b", 3, {{-0.5, -0.25, -4.0}}, 4));
    EXPECT_EQ(c.lnComponentProbability(1, 2), -2.25);
    // Registration also sets the ingredient's back pointer, through which it reaches the
    // composer's arrays.
    EXPECT_EQ(c.ingredients()[0]->p_composer(), p);
  }
  // The ingredients bring 6 + 4 = 10; the free proportions of three clusters add 2 more.
  EXPECT_EQ(composer.computeNbFreeParameters(), 12);
  EXPECT_EQ(fixed.computeNbFreeParameters(), 10);
}

TEST(MixtureComposerForwarding, InitializeModelVisitsIngredientsBeforeSizingArrays) {
  std::vector<std::string> log;
  CountingHandler handler(4, 3);
  MixtureComposer composer(2);
  // The handler has to be set before initializeModel(), which throws without one and takes the
  // sample and variable counts, 4 and 3, from it.
  composer.setDataHandler(&handler);
  TableIngredient* p_a = new TableIngredient("a", 2, zeros(4, 2), 1);
  TableIngredient* p_b = new TableIngredient("b", 2, zeros(4, 2), 2);
  // Both ingredients write to one log, so it records how their calls interleave and not just how
  // many there were.
  p_a->setLog(&log);
  p_b->setLog(&log);
  composer.registerIngredient(p_a);
  composer.registerIngredient(p_b);
  composer.initializeModel();
  // Each ingredient gets its data and is then initialised before the next one is visited.
  EXPECT_EQ(log, (std::vector<std::string>{"a.setData", "a.initializeModel", "b.setData",
                                           "b.initializeModel"}));
  // The field starts at -1, so 0 shows both that the ingredient was initialised and that tik had
  // no rows at that moment.
  EXPECT_EQ(p_a->tikRowsAtInitializeModel_, 0);  // arrays sized afterwards
  EXPECT_EQ(composer.p_tik()->sizeRows(), 4);
  EXPECT_EQ(composer.nbSample(), 4);
  EXPECT_EQ(composer.nbVariable(), 3);
  // 1 + 2 from the ingredients plus K - 1 = 1 for the proportions.
  EXPECT_EQ(composer.nbFreeParameter(), 4);

  log.clear();
  composer.setIngredientData();
  composer.randomInit();
  composer.mStep();
  composer.imputationStep();
  composer.samplingStep();
  composer.finalizeStep();
  // Here each operation runs over a and then b before the next operation starts. Reloading the
  // data does not initialise the ingredients again, and mStep() reaches them as paramUpdateStep().
  EXPECT_EQ(log, (std::vector<std::string>{"a.setData", "b.setData", "a.randomInit", "b.randomInit",
                                           "a.paramUpdateStep", "b.paramUpdateStep",
                                           "a.imputationStep", "b.imputationStep", "a.samplingStep",
                                           "b.samplingStep", "a.finalizeStep", "b.finalizeStep"}));
}

TEST(MixtureComposerForwarding, FailureStopsAtTheFailingIngredient) {
  MixtureComposer composer(1);
  TableIngredient* p[3];
  for (int l = 0; l < 3; ++l) {
    p[l] = new TableIngredient(std::string(1, char('a' + l)), 1, zeros(1, 1));
    composer.registerIngredient(p[l]);
  }
  // The middle ingredient fails, so there is one neighbour before it that must have run and one
  // after it that must not.
  p[1]->failMSteps(1, Failure::estimation);
  EXPECT_THROW(composer.mStep(), Clust::exceptions);
  EXPECT_EQ(p[0]->nbMStep_, 1);
  // The failing call is counted too, because the counter goes up before the throw.
  EXPECT_EQ(p[1]->nbMStep_, 1);
  EXPECT_EQ(p[2]->nbMStep_, 0);
}

TEST(MixtureComposerForwarding, RegisteringNothingIsRefused) {
  MixtureComposer composer(2);
  EXPECT_THROW(composer.registerIngredient(nullptr), runtime_error);
  EXPECT_EQ(composer.nbIngredient(), 0);
}

TEST(MixtureComposerInitializeStep, ProportionsEstimatedUnlessFixed) {
  TableMixture<> free(2, zeros(2, 2));
  TableMixture<MixtureComposerFixedProp> fixed(2, zeros(2, 2));
  for (int i = 1; i <= 2; ++i) {
    // Row 1 is {0.9, 0.1} and row 2 is {0.3, 0.7}, so the column means, which are the estimated
    // proportions, are 0.6 and 0.4.
    free.setTikRow(i, {0.9 - 0.6 * (i - 1), 0.1 + 0.6 * (i - 1)});
    fixed.setTikRow(i, {0.9 - 0.6 * (i - 1), 0.1 + 0.6 * (i - 1)});
  }
  fixed.setPk({0.25, 0.75});
  free.composer.initializeStep();
  fixed.composer.initializeStep();
  // The means come out of rounded arithmetic and need a tolerance; the fixed proportions are left
  // as they were set and can be compared exactly.
  EXPECT_DOUBLE_EQ(free.pk(1), 0.6);
  EXPECT_DOUBLE_EQ(free.pk(2), 0.4);
  EXPECT_EQ(fixed.pk(1), 0.25);
  EXPECT_EQ(fixed.pk(2), 0.75);
  EXPECT_EQ(free.p_ingredient->nbInitializeStep_, 1);
  EXPECT_EQ(fixed.p_ingredient->nbInitializeStep_, 1);
}

TEST(MixtureComposerWriteParameters, PrintOut) {
  // K = 2 with equal log-densities -12.5: the log-likelihood is exactly -12.5.
  TableMixture<> mixture(2, {{-12.5, -12.5}}, 6);
  // Runs while the proportions are still equal and before y is registered; the calls below change
  // only what is printed about proportions and ingredients. The 7 free parameters are 6 from the
  // first ingredient plus 1 for the proportions.
  mixture.composer.eStep();
  mixture.setPk({0.75, 0.25});
  mixture.composer.registerIngredient(new TableIngredient("y", 2, {{0.0, 0.0}}));
  std::ostringstream os;
  mixture.composer.writeParameters(os);
  EXPECT_EQ(os.str(),
            "Composer lnLikelihood = -12.5\n"
            "Composer nbFreeParameter = 7\n"
            "Composer proportions = 0.75 0.25\n"
            "\n"
            "Parameters of the ingredient:table\n"
            "table of table\n"
            "Parameters of the ingredient:y\n"
            "table of y\n");
}

// create() and clone() of both composers.
template <class Composer>
void expectCreated(const Composer& source, IMixtureComposerBase* p_result) {
  // Takes ownership of the result, so it is freed even when an ASSERT leaves the function early.
  std::unique_ptr<IMixtureComposerBase> result(p_result);
  Composer* p_new = dynamic_cast<Composer*>(result.get());
  ASSERT_NE(p_new, nullptr);
  // The cast alone is not enough: a MixtureComposerFixedProp would also pass as a MixtureComposer.
  EXPECT_EQ(typeid(*p_new), typeid(Composer));
  EXPECT_EQ(p_new->p_handler(), source.p_handler());
  // A created composer starts afresh: the source is in stateBurnedIn with a computed
  // log-likelihood, and neither is carried over.
  EXPECT_EQ(p_new->state(), Clust::stateInitialized);
  EXPECT_EQ(p_new->nbSample(), 3);
  EXPECT_EQ(p_new->nbVariable(), 1);
  EXPECT_EQ(p_new->nbFreeParameter(), source.nbFreeParameter());
  EXPECT_EQ(p_new->p_tik()->sizeRows(), 3);
  EXPECT_EQ(p_new->lnLikelihood(), -std::numeric_limits<double>::infinity());
  ASSERT_EQ(p_new->nbIngredient(), 1);
  const TableIngredient* p_fresh = static_cast<const TableIngredient*>(p_new->ingredients()[0]);
  EXPECT_TRUE(p_fresh->isCreated_);
  EXPECT_EQ(p_fresh->p_composer(), p_new);
  // The new ingredient was initialised once by its new composer, but its data has not been loaded.
  EXPECT_EQ(p_fresh->nbInitializeModel_, 1);
  EXPECT_EQ(p_fresh->nbSetData_, 0);
}

template <class Composer>
void expectCloned(const Composer& source, IMixtureComposerBase* p_result) {
  std::unique_ptr<IMixtureComposerBase> result(p_result);
  Composer* p_copy = dynamic_cast<Composer*>(result.get());
  ASSERT_NE(p_copy, nullptr);
  EXPECT_EQ(typeid(*p_copy), typeid(Composer));
  // In contrast to create(), a copy carries over the state, the likelihood and the array contents,
  // held in arrays of its own.
  EXPECT_EQ(p_copy->state(), source.state());
  EXPECT_EQ(p_copy->lnLikelihood(), source.lnLikelihood());
  EXPECT_NE(p_copy->p_tik(), source.p_tik());
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(p_copy->p_zi()->elt(i), source.p_zi()->elt(i));
    for (int k = 1; k <= 2; ++k) EXPECT_EQ(p_copy->p_tik()->elt(i, k), source.p_tik()->elt(i, k));
  }
  EXPECT_EQ(p_copy->p_pk()->elt(1), source.p_pk()->elt(1));
  ASSERT_EQ(p_copy->nbIngredient(), 1);
  const TableIngredient* p_clone = static_cast<const TableIngredient*>(p_copy->ingredients()[0]);
  EXPECT_TRUE(p_clone->isClone_);
  // The back pointer must lead to the copy; if it still led to the source, the ingredient would
  // read the source's arrays.
  EXPECT_EQ(p_clone->p_composer(), p_copy);
  EXPECT_EQ(p_clone->nbInitializeModel_, 2);  // once in the source, once on copying
  EXPECT_EQ(p_clone->table_, static_cast<const TableIngredient*>(source.ingredients()[0])->table_);
}

template <class Composer>
class MixtureComposerCopies : public ::testing::Test {};
typedef ::testing::Types<MixtureComposer, MixtureComposerFixedProp> Composers;
TYPED_TEST_SUITE(MixtureComposerCopies, Composers);

TYPED_TEST(MixtureComposerCopies, FreshOrCopiedComposerOfTheSameClass) {
  // The rows favour different clusters, so the E-step gives uneven tik values and a copy with
  // default arrays would be noticed. The 3 samples and 2 clusters match the bounds written into
  // the two helpers.
  TableMixture<TypeParam> mixture(2, {{-1.0, -2.0}, {-2.0, -1.0}, {-1.0, -1.5}}, 3);
  mixture.composer.eStep();
  mixture.composer.setState(Clust::stateBurnedIn);
  expectCreated(mixture.composer, mixture.composer.create());
  expectCloned(mixture.composer, mixture.composer.clone());
  // Calls the copy constructor directly, which must give the same result as clone().
  expectCloned(mixture.composer, new TypeParam(mixture.composer));
}

// Every operation that needs the data handler, with the where-text of its
// failure.
struct NoHandlerCase {
  std::string name;
  std::function<void(MixtureComposer&)> run;
  bool fixedProportions;
  // Class and method that the message names, without the parentheses, which the test adds.
  std::string where;
};

void PrintTo(const NoHandlerCase& c, std::ostream* os) { *os << c.name; }

class MixtureComposerNoHandler : public ::testing::TestWithParam<NoHandlerCase> {};

TEST_P(MixtureComposerNoHandler, RuntimeErrorWithItsWhereText) {
  const NoHandlerCase& c = GetParam();
  std::unique_ptr<MixtureComposer> composer(c.fixedProportions ? new MixtureComposerFixedProp(2)
                                                               : new MixtureComposer(2));
  // No data handler is set on this composer; registering an ingredient works without one.
  composer->registerIngredient(new TableIngredient("a", 2, zeros(1, 2)));
  // Caught by hand rather than with EXPECT_THROW because the message text is checked too.
  try {
    c.run(*composer);
    FAIL() << "no exception";
  } catch (const runtime_error& e) {
    EXPECT_EQ(e.message(), "Error in " + c.where + "()\nWhat: data handler is not set");
  }
}

// The delete around create() and clone() frees the result should the call return instead of
// throwing. Clone is reported from createIngredients for the plain composer but from the copy
// constructor for the fixed-proportion one.
INSTANTIATE_TEST_SUITE_P(
    Cases, MixtureComposerNoHandler,
    ::testing::Values(
        NoHandlerCase{"InitializeModel", [](MixtureComposer& c) { c.initializeModel(); }, false,
                      "MixtureComposer::initializeModel"},
        NoHandlerCase{"Create", [](MixtureComposer& c) { delete c.create(); }, false,
                      "MixtureComposer::create"},
        NoHandlerCase{"Clone", [](MixtureComposer& c) { delete c.clone(); }, false,
                      "MixtureComposer::createIngredients"},
        NoHandlerCase{"CopyConstructor", [](MixtureComposer& c) { MixtureComposer copy(c); }, false,
                      "MixtureComposer::MixtureComposer"},
        NoHandlerCase{"FixedPropInitializeModel", [](MixtureComposer& c) { c.initializeModel(); },
                      true, "MixtureComposer::initializeModel"},
        NoHandlerCase{"FixedPropCreate", [](MixtureComposer& c) { delete c.create(); }, true,
                      "MixtureComposer::create"},
        // No check of its own: the copy constructor's check answers.
        NoHandlerCase{"FixedPropClone", [](MixtureComposer& c) { delete c.clone(); }, true,
                      "MixtureComposer::MixtureComposer"}),
    [](const ::testing::TestParamInfo<NoHandlerCase>& info) { return info.param.name; });

}  // namespace
}  // namespace test
}  // namespace ORB
