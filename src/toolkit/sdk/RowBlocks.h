/* RowBlocks: the fixed blocks of rows that the threaded steps share out.
 *
 * Every step that runs over the samples (the E-, C-, S- and proportion steps
 * and the sums of the M-steps) cuts the rows into blocks of kBlockRows rows,
 * the last one shorter. The cut depends on the number of rows only, never on
 * the number of threads: a block is always processed whole by one thread, a
 * sum over rows is summed within each block in row order and the block sums
 * are then added in block order, and the draws of a block come from a
 * stream keyed by the block. So a step gives the same bits on one thread as
 * on eight. With a single block (up to kBlockRows rows) the sums are the
 * plain row-order sums.
 *
 * The number of threads is a process-wide setting (setNbThreads, or a
 * ThreadScope for the duration of a call). Without OpenMP, or in a forked
 * process (GNU OpenMP's threads do not survive fork: a child whose parent had
 * started them waits for them forever in its first parallel region, and the
 * parent may have started them through any library), every step runs on
 * the calling thread.
 */
#ifndef ORB_SDK_ROWBLOCKS_H
#define ORB_SDK_ROWBLOCKS_H

#include <algorithm>
#include <exception>

namespace ORB {
namespace Parallel {

/** Rows of a block: its log-densities (K x block) and its data stay in the
 *  second-level cache while every cluster is evaluated. */
const int kBlockRows = 2048;

/** Blocks of nbRow rows (0 when nbRow <= 0). */
inline int nbBlocks(int nbRow) { return nbRow > 0 ? (nbRow - 1) / kBlockRows + 1 : 0; }

/** Offset (from the first row, 0-based) and length of block b. */
inline int blockBegin(int b) { return b * kBlockRows; }
inline int blockLength(int b, int nbRow) { return std::min(kBlockRows, nbRow - b * kBlockRows); }

/** The threads the steps may use (at least 1). */
int nbThreads();
/** Sets the threads the steps may use; values below 1 mean 1. */
void setNbThreads(int nbThread);
/** The processors OpenMP sees (1 without OpenMP). */
int nbProcessors();
/** True when the library was built with OpenMP. */
bool available();
/** The threads a step over nbBlock blocks starts: nbThreads() or fewer. */
int threadsFor(int nbBlock);
/** 0-based index of the calling thread inside a step (0 outside). */
int threadIndex();
/** True on a thread of a step that runs on more than one thread. */
bool inParallel();
/** True while the calling thread runs the body of a block of forBlocks(),
 *  on one thread or on several: a draw there must come from the block's
 *  stream (statistics/BlockStream.h), never from a generator the process
 *  shares, or the result would depend on the number of threads. */
bool inBlockStep();

namespace hidden {
/** Marks the calling thread as running a block's body for its lifetime. */
class BlockStepMark {
 public:
  BlockStepMark();
  ~BlockStepMark();
  BlockStepMark(const BlockStepMark&) = delete;
  BlockStepMark& operator=(const BlockStepMark&) = delete;
};
}  // namespace hidden

/** Sets the number of threads for its lifetime and restores the previous
 *  one after. */
class ThreadScope {
 public:
  explicit ThreadScope(int nbThread) : previous_(nbThreads()) { setNbThreads(nbThread); }
  ~ThreadScope() { setNbThreads(previous_); }
  ThreadScope(const ThreadScope&) = delete;
  ThreadScope& operator=(const ThreadScope&) = delete;

 private:
  int previous_;
};

/** Runs body(b) for every block b in 0..nbBlock-1, shared among
 *  threadsFor(nbBlock) threads; the body of a block must write only what
 *  belongs to that block. An exception thrown by a body (of any type) is
 *  caught; once all blocks are done, the one of the lowest block is
 *  rethrown, which is the one a single thread running the blocks in order
 *  would have stopped at. */
template <class Body>
void forBlocks(int nbBlock, Body body) {
  if (nbBlock <= 0) return;
  const int nbThread = threadsFor(nbBlock);
  if (nbThread <= 1) {
    const hidden::BlockStepMark mark;
    for (int b = 0; b < nbBlock; ++b) body(b);
    return;
  }
  std::exception_ptr failure;
  int failedBlock = nbBlock;
#ifdef _OPENMP
#pragma omp parallel for num_threads(nbThread) schedule(dynamic, 1)
  for (int b = 0; b < nbBlock; ++b) {
    try {
      const hidden::BlockStepMark mark;
      body(b);
    } catch (...) {
#pragma omp critical(orb_for_blocks_failure)
      if (b < failedBlock) {
        failedBlock = b;
        failure = std::current_exception();
      }
    }
  }
#endif
  if (failure) std::rethrow_exception(failure);
}

}  // namespace Parallel
}  // namespace ORB

#endif  // ORB_SDK_ROWBLOCKS_H
