// The factories of the algorithms and the initialisation methods.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "clustering/Clustering.h"

namespace ORB {
namespace {

// Each type must yield its own concrete class, with the iteration limit and epsilon passed through
// and no model attached yet.
TEST(ClusteringFactories, CreateAlgoByType) {
  const struct {
    Clust::algoType type;
    const std::type_info& expected;
  } cases[] = {{Clust::emAlgo, typeid(EMAlgo)},
               {Clust::cemAlgo, typeid(CEMAlgo)},
               {Clust::semAlgo, typeid(SEMAlgo)}};
  for (const auto& c : cases) {
    std::unique_ptr<IMixtureAlgo> algo(Clust::createAlgo(c.type, -3, 1e-4));
    // Has to end the test on null, since typeid of a dereferenced null pointer throws
    // std::bad_typeid.
    ASSERT_NE(algo, nullptr);
    EXPECT_EQ(typeid(*algo), c.expected);
    EXPECT_EQ(algo->nbIterMax(), -3);  // stored unchecked
    EXPECT_EQ(algo->epsilon(), 1e-4);
    EXPECT_EQ(algo->p_model(), nullptr);
  }
  // A value that names no algorithm gives null, so callers have to test the result before using
  // it.
  EXPECT_EQ(Clust::createAlgo(static_cast<Clust::algoType>(3), 10, 0.0), nullptr);
}

TEST(ClusteringFactories, CreateInitByType) {
  const struct {
    Clust::initType type;
    const std::type_info& expected;
  } cases[] = {{Clust::randomInit, typeid(RandomInit)},
               {Clust::randomClassInit, typeid(ClassInit)},
               {Clust::randomFuzzyInit, typeid(FuzzyInit)}};
  for (const auto& c : cases) {
    // After the type and the number of tries come the inner algorithm's type, iteration limit and
    // epsilon, read back below through p_initAlgo().
    std::unique_ptr<IMixtureInit> init(Clust::createInit(c.type, 10, Clust::cemAlgo, 0, 0.5));
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(typeid(*init), c.expected);
    EXPECT_EQ(init->nbTry(), 10);
    EXPECT_EQ(init->p_model(), nullptr);
    ASSERT_NE(init->p_initAlgo(), nullptr);
    EXPECT_EQ(typeid(*init->p_initAlgo()), typeid(CEMAlgo));
    EXPECT_EQ(init->p_initAlgo()->nbIterMax(), 0);
    EXPECT_EQ(init->p_initAlgo()->epsilon(), 0.5);
  }
  EXPECT_EQ(Clust::createInit(static_cast<Clust::initType>(3), 5, Clust::semAlgo, 0, 0.0), nullptr);
}

// The two unknowns differ: an unknown initialisation type gives no object, while an unknown
// algorithm type still gives one, with its number of tries set and a null p_initAlgo().
TEST(ClusteringFactories, UnknownAlgorithmGivesInitialisationWithoutAlgorithm) {
  std::unique_ptr<IMixtureInit> init(
      Clust::createInit(Clust::randomInit, 10, static_cast<Clust::algoType>(7), 5, 0.0));
  ASSERT_NE(init, nullptr);
  EXPECT_EQ(init->nbTry(), 10);
  EXPECT_EQ(init->p_initAlgo(), nullptr);
}

}  // namespace
}  // namespace ORB
