/* BlockStream: the uniform draws of one block of rows in a threaded step.
 *
 * A step that draws per sample (the S-step) takes one 64-bit key from its
 * module's generator, then gives block b of the rows (RowBlocks.h) the
 * stream keyed by (key, b): the draws of a sample depend on the seed, the
 * step and the sample's block, not on which thread ran the block.
 *
 * Words: SplitMix64 of Steele, Lea and Flood (2014), the output function of
 * Java's SplittableRandom (a Weyl sequence with increment 0x9e3779b97f4a7c15
 * passed through a 64-bit finaliser); it passes BigCrush. The start of the
 * stream of block b is the finaliser of key + (b + 1) times a second odd
 * constant, so streams of nearby blocks start far apart on the sequence.
 * Uniforms take the high 53 bits of a word: (w + 0.5) 2^-53, never 0 and
 * never 1. Small enough to construct per block; allocates nothing.
 */
#ifndef ORB_STATISTICS_BLOCKSTREAM_H
#define ORB_STATISTICS_BLOCKSTREAM_H

#include <cstdint>

namespace ORB {

class BlockStream {
 public:
  BlockStream(std::uint64_t key, std::uint64_t block)
      : state_(mix(key + (block + 1) * 0xd1b54a32d192ed03ull)) {}

  std::uint64_t nextWord() {
    state_ += 0x9e3779b97f4a7c15ull;
    return mix(state_);
  }
  /** Strictly between 0 and 1. */
  double uniformOpen() {
    return (static_cast<double>(nextWord() >> 11) + 0.5) * 1.1102230246251565e-16;  // 2^-53
  }

  /** The SplitMix64 finaliser (Stafford's variant 13 of MurmurHash3's). */
  static std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_;
};

}  // namespace ORB

#endif  // ORB_STATISTICS_BLOCKSTREAM_H
