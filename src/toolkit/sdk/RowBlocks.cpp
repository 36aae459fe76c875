#include "RowBlocks.h"

#include <atomic>

#ifdef _OPENMP
#include <omp.h>
#endif
#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#define ORB_HAVE_ATFORK 1
#endif

namespace ORB {
namespace Parallel {

namespace {

std::atomic<int> threadSetting(1);
// The depth of forBlocks() bodies the calling thread is in.
thread_local int blockStepDepth = 0;
// Set in every forked child, which keeps to one thread: any library of the
// parent may have started OpenMP's threads.
std::atomic<bool> forked(false);

#ifdef ORB_HAVE_ATFORK
void inChild() { forked.store(true); }

struct ForkWatch {
  ForkWatch() { pthread_atfork(nullptr, nullptr, &inChild); }
};
const ForkWatch forkWatch;
#endif

}  // namespace

bool available() {
#ifdef _OPENMP
  return true;
#else
  return false;
#endif
}

int nbProcessors() {
#ifdef _OPENMP
  return omp_get_num_procs();
#else
  return 1;
#endif
}

int nbThreads() { return threadSetting.load(); }

void setNbThreads(int nbThread) { threadSetting.store(nbThread < 1 ? 1 : nbThread); }

int threadsFor(int nbBlock) {
  if (!available() || forked.load()) return 1;
  return std::max(1, std::min(nbThreads(), nbBlock));
}

int threadIndex() {
#ifdef _OPENMP
  return omp_get_thread_num();
#else
  return 0;
#endif
}

bool inBlockStep() { return blockStepDepth > 0; }

hidden::BlockStepMark::BlockStepMark() { ++blockStepDepth; }
hidden::BlockStepMark::~BlockStepMark() { --blockStepDepth; }

bool inParallel() {
#ifdef _OPENMP
  return omp_in_parallel() != 0;
#else
  return false;
#endif
}

}  // namespace Parallel
}  // namespace ORB
