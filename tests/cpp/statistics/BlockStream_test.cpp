// The block streams of the threaded S-step: SplitMix64's published words
// (implementation-specific, pinned), open-interval uniforms, and streams of
// neighbouring blocks that do not repeat each other.
#include "statistics/BlockStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "sdk/Exceptions.h"
#include "sdk/RowBlocks.h"
#include "statistics/Normal.h"
#include "statistics/RandomGenerator.h"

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

namespace {

// A step over row blocks draws from its blocks' streams; a draw there from
// a module's generator, which the process shares, is refused, on one thread
// as on several (its values would follow the threads' order), while a
// generator of the caller's own and the block streams are left alone, and
// the shared generator serves again outside the step.
TEST(BlockStream, ASharedGeneratorCannotBeReachedFromABlockStep) {
  for (int nbThread : {1, 3}) {
    ORB::Parallel::ThreadScope threads(nbThread);
    EXPECT_THROW(ORB::Parallel::forBlocks(4, [](int) { ORB::Law::Normal::rand(0.0, 1.0); }),
                 ORB::logic_error)
        << nbThread << " thread(s)";
    std::vector<double> own(4), streamed(4);
    EXPECT_NO_THROW(ORB::Parallel::forBlocks(4, [&](int b) {
      ORB::RandomGenerator generator(static_cast<std::uint32_t>(b + 1));
      own[b] = generator.uniformOpen();
      ORB::BlockStream stream(7u, static_cast<std::uint64_t>(b));
      streamed[b] = stream.uniformOpen();
    }));
    EXPECT_FALSE(ORB::Parallel::inBlockStep());
    EXPECT_NO_THROW(ORB::Law::Normal::rand(0.0, 1.0));
  }
}

}  // namespace
