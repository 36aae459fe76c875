#include "clustering/ClusteringVocabulary.h"

#include <gtest/gtest.h>

namespace {

using namespace ORB::Clust;

TEST(ClusteringVocabulary, ExceptionTexts) {
  EXPECT_EQ(exceptionToString(cStepFail), "cStep fail");
  EXPECT_EQ(exceptionToString(randomInitFail), "RandomInit fail");
  EXPECT_EQ(exceptionToString(static_cast<exceptions>(9)), "unknown exception");
}

}  // namespace
