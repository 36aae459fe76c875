// The block streams of the threaded S-step: SplitMix64's published words
// (implementation-specific, pinned), open-interval uniforms, and streams of
// neighbouring blocks that do not repeat each other.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "statistics/BlockStream.h"

namespace ORB {
namespace test {
namespace {

TEST(BlockStream, WordsAreSplitMix64FromTheMixedStart) {
  // The key that makes block 0 start from state 0: the reference program's
  // seed 0 (Vigna's splitmix64.c), whose first words are these.
  const std::uint64_t key = 0u - 0xd1b54a32d192ed03ull;
  BlockStream stream(key, 0u);
  EXPECT_EQ(stream.nextWord(), 0xe220a8397b1dcdafull);
  EXPECT_EQ(stream.nextWord(), 0x6e789e6aa1b965f4ull);
  EXPECT_EQ(stream.nextWord(), 0x06c45d188009454full);
}

TEST(BlockStream, UniformsLieStrictlyInsideAndBlocksDiffer) {
  std::set<std::uint64_t> firsts;
  for (std::uint64_t block = 0; block < 1000; ++block) {
    BlockStream stream(20261221u, block);
    firsts.insert(BlockStream(20261221u, block).nextWord());
    for (int r = 0; r < 100; ++r) {
      const double u = stream.uniformOpen();
      ASSERT_GT(u, 0.0);
      ASSERT_LT(u, 1.0);
    }
  }
  EXPECT_EQ(firsts.size(), 1000u);
}

}  // namespace
}  // namespace test
}  // namespace ORB
