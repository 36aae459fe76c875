// The package composer and its bridges on data sets held in memory: the
// ingredients it builds, its create() and clone() (and through them the
// bridges'), the data sets shared rather than copied, and the errors of a
// composer or a bridge used before it is set up.
#include "MixtureComposer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "IMixture.h"
#include "IngredientView.h"
#include "MemorySource.h"
#include "MixtureBridge.h"
#include "SmallEMInit.h"
#include "models/MixtureBridge.h"
#include "models/ModelDescriptors.h"
#include "sdk/Sdk.h"
#include "statistics/GeneratorRegistry.h"
#include "statistics/RandomGenerator.h"

namespace {

using korv::test::MemorySource;
typedef std::vector<std::vector<double> > Columns;
const double NaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> flatten(const ORB::Array2D<double>& a) {
  std::vector<double> values;
  for (int j = a.firstIdxCols(); j <= a.lastIdxCols(); ++j)
    for (int i = a.firstIdxRows(); i <= a.lastIdxRows(); ++i) values.push_back(a.elt(i, j));
  return values;
}

// What a composer's estimate is made of, per ingredient in list order.
struct State {
  bool package = false;  // a package composer (its create() builds package bridges)
  std::vector<std::string> models;
  std::vector<bool> bridges;  // leaves missing cells out, else draws them
  std::vector<std::vector<double> > first, second, data;
  std::vector<double> lnComp;  // n x K component log-densities
};

State stateOf(ORB::IMixtureComposerBase& base) {
  State s;
  ORB::MixtureComposer& composer = dynamic_cast<ORB::MixtureComposer&>(base);
  s.package = dynamic_cast<korv::MixtureComposer*>(&base) != nullptr;
  for (ORB::IMixture* p_ingredient : composer.ingredients()) {
    korv::IngredientView view;
    ORB::Array2D<double> a, b;
    EXPECT_TRUE(korv::viewIngredient(*p_ingredient, view));
    EXPECT_TRUE(korv::exportIngredientParameters(*p_ingredient, a, b));
    s.models.push_back(view.model);
    const korv::IMixture* const p_own = dynamic_cast<const korv::IMixture*>(p_ingredient);
    s.bridges.push_back(p_own && !p_own->drawnCells());
    s.first.push_back(flatten(a));
    s.second.push_back(flatten(b));
    s.data.push_back(flatten(*view.p_data));
  }
  const ORB::Array2D<double>& tik = *composer.p_tik();
  for (int k = tik.firstIdxCols(); k <= tik.lastIdxCols(); ++k)
    for (int i = tik.firstIdxRows(); i <= tik.lastIdxRows(); ++i)
      s.lnComp.push_back(composer.lnComponentProbability(i, k));
  return s;
}

bool sameBits(const std::vector<double>& x, const std::vector<double>& y) {
  return x.size() == y.size() &&
         (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
}
bool sameBits(const std::vector<std::vector<double> >& x,
              const std::vector<std::vector<double> >& y) {
  if (x.size() != y.size()) return false;
  for (std::size_t l = 0; l < x.size(); ++l)
    if (!sameBits(x[l], y[l])) return false;
  return true;
}

// The estimate (parameters and log-densities), bit for bit.
::testing::AssertionResult sameEstimate(const State& x, const State& y) {
  if (!sameBits(x.first, y.first))
    return ::testing::AssertionFailure() << "first parameters differ";
  if (!sameBits(x.second, y.second))
    return ::testing::AssertionFailure() << "second parameters differ";
  if (!sameBits(x.lnComp, y.lnComp)) return ::testing::AssertionFailure() << "log-densities differ";
  return ::testing::AssertionSuccess();
}

// One data set of each model kind, 12 rows, each on a package bridge.
void addEveryKind(MemorySource& source) {
  const int n = 12;
  ORB::RandomGenerator gen(7u);
  Columns g(2), a(1), p(1), s(1);
  // Levels spread unlike in the two partitions the tests estimate from.
  const Columns c = {{1, 1, 2, 3, 1, 2, 2, 3, 3, 1, 2, 1}};
  for (int i = 0; i < n; ++i) {
    g[0].push_back(gen.normal(0.0, 1.0));
    g[1].push_back(gen.normal(3.0, 1.0));
    a[0].push_back(std::exp(gen.normal(0.5, 0.5)));
    p[0].push_back(std::floor(6.0 * gen.uniformOpen()));
    s[0].push_back(gen.normal(0.0, 2.0));
  }
  source.add("g", "Gaussian_sjk", g);
  source.add("a", "Gamma_ajk_bjk", a);
  source.add("p", "Poisson_ljk", p);
  source.add("c", "Categorical_pjk", c);
  source.add("s", "Gaussian_s", s);
}

void build(korv::MixtureComposer& composer, const ORB::IDataHandler& handler,
           bool sampleMissing = false) {
  composer.setDataHandler(&handler);
  composer.createKorvaneIngredients(sampleMissing);
  composer.setIngredientData();
  composer.initializeModel();
}

const korv::IMixture& packageBridge(const ORB::IMixtureComposerBase& base, std::size_t l) {
  return dynamic_cast<const korv::IMixture&>(
      *dynamic_cast<const ORB::MixtureComposer&>(base).ingredients()[l]);
}

// Faults caught: a copy that is a toolkit composer (its create() would then
// build toolkit bridges) or loses, reorders or re-kinds an ingredient;
// create() copying the estimate, or leaving its models without data; clone()
// starting afresh; components or parameter records shared between a copy
// and the original (the copy moves when the original is re-estimated); a
// copy's models still linked to the original composer's tik (estimated from
// `first` while the original holds `second`, it would give the second
// estimate); a copy that needs the original's data once they are released.
TEST(PackageComposer, CreateGivesFreshBridgesOverTheDataAndCloneAnIndependentCopy) {
  MemorySource source;
  addEveryKind(source);
  const std::vector<int> first = {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2};
  const std::vector<int> second = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2};
  korv::MixtureComposer original(2);
  build(original, source);
  const State fresh = stateOf(original);
  EXPECT_EQ(fresh.models, (std::vector<std::string>{"Gamma_ajk_bjk", "Categorical_pjk",
                                                    "Gaussian_sjk", "Poisson_ljk", "Gaussian_s"}));
  EXPECT_EQ(fresh.bridges, (std::vector<bool>{true, true, true, true, true}));

  korv::estimateFromPartition(original, first);
  const State estimated = stateOf(original);
  // The two estimates differ from each other and from the fresh parameters
  // in every ingredient: else the comparisons below could not tell them apart.
  for (std::size_t l = 0; l < fresh.first.size(); ++l) {
    EXPECT_FALSE(sameBits(estimated.first[l], fresh.first[l])) << fresh.models[l];
  }
  std::unique_ptr<ORB::IMixtureComposerBase> clone(original.clone());
  std::unique_ptr<ORB::IMixtureComposerBase> created(original.create());
  const State cloned = stateOf(*clone), createdFresh = stateOf(*created);

  korv::estimateFromPartition(original, second);
  const State reestimated = stateOf(original);
  for (std::size_t l = 0; l < fresh.first.size(); ++l) {
    EXPECT_FALSE(sameBits(reestimated.first[l], estimated.first[l])) << fresh.models[l];
  }
  const State clonedAfter = stateOf(*clone), createdAfter = stateOf(*created);

  original.releaseIngredientData();
  korv::estimateFromPartition(*clone, first);
  const State clonedFirst = stateOf(*clone);
  korv::estimateFromPartition(*created, first);
  const State createdFirst = stateOf(*created);
  std::unique_ptr<ORB::IMixtureComposerBase> createdAgain(created->create());
  std::unique_ptr<ORB::IMixtureComposerBase> cloneOfClone(clone->clone());

  const struct {
    const char* name;
    const State& state;
    const State& expected;  // whose estimate it must hold
  } cases[] = {
      {"cloned", cloned, estimated},
      {"createdFresh", createdFresh, fresh},
      {"clonedAfter", clonedAfter, estimated},
      {"createdAfter", createdAfter, fresh},
      {"clonedFirst", clonedFirst, estimated},
      {"createdFirst", createdFirst, estimated},
      {"createdAgain", stateOf(*createdAgain), fresh},
      {"cloneOfClone", stateOf(*cloneOfClone), estimated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.state.package);
    EXPECT_EQ(c.state.models, fresh.models);
    EXPECT_EQ(c.state.bridges, fresh.bridges);
    EXPECT_TRUE(sameBits(c.state.data, fresh.data));
    EXPECT_TRUE(sameEstimate(c.state, c.expected));
  }
}

// Faults caught: a bridge whose clone() or create() copies the data set (a
// second copy of the data per copy of the composer), or whose setData()
// reads it anew instead of taking the source's shared one; releaseData()
// that frees the data set itself rather than the bridge's hold on it, so
// that the copies lose theirs.
TEST(PackageComposer, CopiesShareTheDataSetsAndOutliveTheirRelease) {
  MemorySource source;
  addEveryKind(source);
  korv::MixtureComposer original(2);
  build(original, source);
  korv::estimateFromPartition(original, {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2});
  std::unique_ptr<ORB::IMixtureComposerBase> clone(original.clone());
  std::unique_ptr<ORB::IMixtureComposerBase> created(original.create());
  const State before = stateOf(*clone);
  const std::vector<std::string> ids = {"a", "c", "g", "p", "s"};  // in list order
  for (std::size_t l = 0; l < ids.size(); ++l) {
    SCOPED_TRACE(ids[l]);
    const ORB::Array2D<double>* const p_shared = &source.sharedData(ids[l])->data_;
    EXPECT_EQ(&packageBridge(original, l).dataMatrix(), p_shared);
    EXPECT_EQ(&packageBridge(*clone, l).dataMatrix(), p_shared);
    EXPECT_EQ(&packageBridge(*created, l).dataMatrix(), p_shared);
  }

  original.releaseIngredientData();
  for (std::size_t l = 0; l < ids.size(); ++l) {
    EXPECT_EQ(packageBridge(original, l).dataMatrix().sizeRows(), 0) << ids[l];
    EXPECT_EQ(packageBridge(*clone, l).dataMatrix().sizeRows(), 12) << ids[l];
  }
  // The copies still read their data: the same log-densities as before.
  EXPECT_TRUE(sameEstimate(stateOf(*clone), before));
  korv::estimateFromPartition(*created, {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2});
  EXPECT_TRUE(sameEstimate(stateOf(*created), before));
}

struct KindCase {
  const char* name;
  std::vector<std::pair<std::string, std::string> > sets;  // (id, model name)
  bool missingInB;                                         // the data set "b" holds a missing value
  bool sampleMissing;                                      // the strategy draws missing values
  std::vector<std::string> ids;                            // of the ingredients, in list order
  std::vector<bool> bridges;  // leaves missing cells out, else draws them
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class PackageComposerKinds : public ::testing::TestWithParam<KindCase> {};

// Faults caught: ingredients in list order rather than id order; a model
// name compared with its case; a data set of an unknown model given an
// ingredient, or stopping the others; a data set with missing values given
// the marginal policy (which never fills them) when the strategy draws them,
// or the sampling policy when it does not; the other data sets of such a
// call moved to the sampling policy too; the models with a shared parameter
// (Gaussian_s, Gamma_ajk_bj) left on the sampling policy, which fills and
// draws missing cells.
TEST_P(PackageComposerKinds, OneIngredientPerKnownDataSetInIdOrder) {
  const KindCase& c = GetParam();
  MemorySource source;
  for (const auto& set : c.sets) {
    const double cell = set.first == "b" && c.missingInB ? NaN : 4.0;
    source.add(set.first, set.second, {{1.0, 2.0, 3.0, cell, 5.0, 6.0}});
  }
  korv::MixtureComposer composer(2);
  composer.setDataHandler(&source);
  composer.createKorvaneIngredients(c.sampleMissing);
  std::vector<std::string> ids;
  std::vector<bool> bridges;
  for (const ORB::IMixture* p_ingredient : composer.ingredients()) {
    ids.push_back(p_ingredient->idName());
    const korv::IMixture* const p_own = dynamic_cast<const korv::IMixture*>(p_ingredient);
    ASSERT_NE(p_own, nullptr);
    bridges.push_back(p_own->drawnCells() == nullptr);
  }
  EXPECT_EQ(ids, c.ids);
  EXPECT_EQ(bridges, c.bridges);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackageComposerKinds,
    ::testing::Values(KindCase{"IdOrder",
                               {{"b", "Gaussian_sjk"}, {"a", "Gamma_ajk_bjk"}},
                               false,
                               false,
                               {"a", "b"},
                               {true, true}},
                      KindCase{"CapitalsAndUnknownModel",
                               {{"b", "GAUSSIAN_SJK"}, {"a", "Weibull"}, {"c", "poisson_ljk"}},
                               false,
                               false,
                               {"b", "c"},
                               {true, true}},
                      KindCase{"SharedParameterModels",
                               {{"a", "Gaussian_s"}, {"b", "Gamma_ajk_bj"}},
                               false,
                               false,
                               {"a", "b"},
                               {true, true}},
                      KindCase{"MissingDrawn",
                               {{"a", "Gaussian_sjk"}, {"b", "Gamma_ajk_bjk"}},
                               true,
                               true,
                               {"a", "b"},
                               {true, false}},
                      KindCase{"MissingNotDrawn",
                               {{"a", "Gaussian_sjk"}, {"b", "Categorical_pjk"}},
                               true,
                               false,
                               {"a", "b"},
                               {true, true}},
                      KindCase{"DrawnWithoutMissing",
                               {{"a", "Gaussian_sjk"}, {"b", "Poisson_ljk"}},
                               false,
                               true,
                               {"a", "b"},
                               {true, true}}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// The toolkit message of the error `call` raises; "(none)" when it raises none.
std::string errorText(const std::function<void()>& call) {
  try {
    call();
  } catch (const ORB::Exception& error) {
    return error.message();
  }
  return "(none)";
}

// Faults caught: a composer or a bridge that goes on without its handler or
// composer (a null dereference, or no error), an error naming another
// function or another cause, and a bridge that takes its data from a handler
// that does not share them (a plain data handler) without saying so.
TEST(PackageComposer, SetUpErrorsNameTheFunctionAndWhatIsMissing) {
  const std::string noHandler = "()\nWhat: data handler is not set";
  const std::string noComposer = "()\nWhat: composer is not set";
  korv::MixtureComposer composer(2);
  struct Case {
    std::string name;
    std::function<void()> call;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"createKorvaneIngredients", [&] { composer.createKorvaneIngredients(false); },
       "MixtureComposer::createIngredients" + noHandler},
      {"create", [&] { std::unique_ptr<ORB::IMixtureComposerBase> p(composer.create()); },
       "MixtureComposer::create" + noHandler},
      // clone() names the same function as createKorvaneIngredients(): both
      // fail for the same missing handler, and callers match a single text.
      {"clone", [&] { std::unique_ptr<ORB::IMixtureComposerBase> p(composer.clone()); },
       "MixtureComposer::createIngredients" + noHandler},
  };
  ORB::test::MemoryHandler plain;  // not a source of shared data sets
  plain.add("x", "Gaussian_sjk", {{1.0, 2.0, 3.0}});
  ORB::MixtureComposer plainComposer(2);
  plainComposer.setDataHandler(&plain);
  // Every known model (the descriptors' list).
  std::vector<ORB::Clust::Ingredient> kinds;
  ORB::anyModel([&](auto kind) {
    kinds.push_back(decltype(kind)::value);
    return false;
  });
  std::vector<std::shared_ptr<korv::IMixture> > bridges;
  for (ORB::Clust::Ingredient kind : kinds) {
    std::shared_ptr<korv::IMixture> bridge(korv::Clust::createKorvaneIngredient(kind, "x", 2));
    ASSERT_NE(bridge, nullptr);
    bridges.push_back(bridge);
    const std::string model = ORB::Clust::ingredientToString(kind);
    cases.push_back({"initializeModel " + model, [bridge] { bridge->initializeModel(); },
                     "MixtureBridge::initializeModel" + noComposer});
    cases.push_back({"setData " + model, [bridge] { bridge->setData(); },
                     "MixtureBridge::setData" + noComposer});
    cases.push_back({"setData from a plain handler " + model,
                     [bridge, &plainComposer] {
                       bridge->setMixtureComposer(&plainComposer);
                       bridge->setData();
                     },
                     "MixtureBridge::setData()\nWhat: the composer's data handler does not "
                     "share its data sets"});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(errorText(c.call), "Error in " + c.expected) << c.name;
  }
  // Unknown kinds get no package bridge (the composer then reports the data
  // set rather than registering nothing).
  EXPECT_EQ(std::unique_ptr<korv::IMixture>(
                korv::Clust::createKorvaneIngredient(ORB::Clust::unknownIngredient, "x", 2)),
            nullptr);
}

// The sampling policy of the package's bridge is the toolkit bridge's
// treatment of missing cells, to the bit: the same fill, the same
// imputation and the same draws (from the same seed), hence the same data,
// parameters and log-densities, for every model. Faults caught: a fill,
// imputation or draw of its own (a count not rounded, a level drawn from
// another uniform), the model left linked to the data before a step
// changed them, a copy (create(), clone()) losing the filled cells.
TEST(PackageComposer, SamplingPolicyFillsImputesAndDrawsAsTheToolkitBridge) {
  const int n = 12;
  ORB::RandomGenerator gen(11u);
  Columns g(2), a(1), p(1), c(1);
  for (int i = 0; i < n; ++i) {
    g[0].push_back(gen.normal(i < 6 ? 0.0 : 4.0, 1.0));
    g[1].push_back(gen.normal(1.0, 2.0));
    a[0].push_back(std::exp(gen.normal(i < 6 ? 0.0 : 1.5, 0.4)));
    p[0].push_back(std::floor((i < 6 ? 2.0 : 9.0) * gen.uniformOpen() + (i < 6 ? 0.0 : 3.0)));
    c[0].push_back(1.0 + (i % 3));
  }
  g[0][2] = g[1][7] = a[0][4] = p[0][9] = c[0][1] = c[0][10] = NaN;
  MemorySource source;
  source.add("g", "Gaussian_sjk", g);
  source.add("a", "Gamma_ajk_bj", a);
  source.add("p", "Poisson_ljk", p);
  source.add("c", "Categorical_pjk", c);
  ORB::MixtureComposer toolkit(2);
  toolkit.setDataHandler(&source);
  toolkit.createIngredients();
  toolkit.setIngredientData();
  toolkit.initializeModel();
  korv::MixtureComposer package(2);
  build(package, source, true);
  ASSERT_EQ(package.nbIngredient(), toolkit.nbIngredient());
  // The data and the component log-densities of each composer.
  auto dataOf = [](const ORB::MixtureComposer& composer) {
    std::vector<std::vector<double> > out;
    for (const ORB::IMixture* p_ingredient : composer.ingredients()) {
      const ORB::Array2D<double>* p_data = nullptr;
      if (const korv::IMixture* p_own = dynamic_cast<const korv::IMixture*>(p_ingredient)) {
        EXPECT_NE(p_own->drawnCells(), nullptr);
        p_data = &p_own->dataMatrix();
      } else {
        ORB::anyModel([&](auto kind) {
          const auto* p_bridge =
              dynamic_cast<const ORB::MixtureBridge<decltype(kind)::value>*>(p_ingredient);
          if (p_bridge) p_data = &p_bridge->data();
          return p_bridge != nullptr;
        });
      }
      EXPECT_NE(p_data, nullptr);
      if (p_data) out.push_back(flatten(*p_data));
    }
    return out;
  };
  auto lnCompOf = [](ORB::MixtureComposer& composer) {
    std::vector<double> out;
    for (int k = 1; k <= composer.nbCluster(); ++k)
      for (int i = 1; i <= composer.nbSample(); ++i)
        out.push_back(composer.lnComponentProbability(i, k));
    return out;
  };
  const std::vector<int> labels = {1, 1, 2, 1, 1, 1, 2, 2, 1, 2, 2, 2};
  korv::estimateFromPartition(toolkit, labels);
  korv::estimateFromPartition(package, labels);
  EXPECT_TRUE(sameBits(dataOf(package), dataOf(toolkit))) << "filled";
  toolkit.imputationStep();
  package.imputationStep();
  EXPECT_TRUE(sameBits(dataOf(package), dataOf(toolkit))) << "imputed";
  for (int step = 0; step < 3; ++step) {
    ORB::reseedAllGenerators(5u + step);
    toolkit.samplingStep();
    toolkit.mStep();
    toolkit.eStep();
    ORB::reseedAllGenerators(5u + step);
    package.samplingStep();
    package.mStep();
    package.eStep();
    EXPECT_TRUE(sameBits(dataOf(package), dataOf(toolkit))) << "drawn, step " << step;
    EXPECT_TRUE(sameBits(lnCompOf(package), lnCompOf(toolkit))) << "step " << step;
  }
  std::unique_ptr<ORB::IMixtureComposerBase> clone(package.clone()), created(package.create());
  EXPECT_TRUE(sameBits(dataOf(dynamic_cast<ORB::MixtureComposer&>(*clone)), dataOf(package)));
  EXPECT_TRUE(sameBits(dataOf(dynamic_cast<ORB::MixtureComposer&>(*created)), dataOf(package)));
}

}  // namespace
