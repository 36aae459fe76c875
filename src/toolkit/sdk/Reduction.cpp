#include "Reduction.h"

#include <algorithm>
#include <cstddef>

namespace ORB {

namespace {

// Per thread: R calls the routines on one thread, and a process of forked
// workers or a test running composers side by side keeps its own.
thread_local IReduction* p_installed = nullptr;

}  // namespace

IReduction::~IReduction() {}

namespace Reduction {

IReduction* current() { return p_installed; }

void sum(std::vector<double>* const* vectors, int nbVector, std::vector<double>& scratch) {
  IReduction* const p_reduction = current();
  if (!p_reduction) return;
  std::size_t size = 0;
  for (int v = 0; v < nbVector; ++v) size += vectors[v]->size();
  if (size == 0) return;
  scratch.resize(size);
  std::size_t o = 0;
  for (int v = 0; v < nbVector; ++v) {
    std::copy(vectors[v]->begin(), vectors[v]->end(), scratch.begin() + o);
    o += vectors[v]->size();
  }
  p_reduction->sum(scratch.data(), static_cast<int>(size));
  o = 0;
  for (int v = 0; v < nbVector; ++v) {
    std::copy(scratch.begin() + o, scratch.begin() + o + vectors[v]->size(), vectors[v]->begin());
    o += vectors[v]->size();
  }
}

Scope::Scope(IReduction* p_reduction) : p_previous_(p_installed) { p_installed = p_reduction; }

Scope::~Scope() { p_installed = p_previous_; }

}  // namespace Reduction
}  // namespace ORB
