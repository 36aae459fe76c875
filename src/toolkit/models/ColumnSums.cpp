#include "ColumnSums.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"
#include "sdk/Reduction.h"
#include "sdk/RowBlocks.h"

namespace ORB {
namespace hidden {

namespace {

// The clusters summed in one pass over a column (see ColumnSumsKernels.inc):
// up to four keep their accumulators in the baseline's registers, and two
// for the centred sums.
const int kGroupOne = 4, kGroupMany = 4, kCentredGroup = 2;

// Each accumulator of a (cluster, column) is split in kLanes lanes: row r of
// a block (counted from the block's first row) adds to lane r % kLanes, and
// the lanes are added as (l0 + l1) + (l2 + l3) at the end of the block. The
// lanes are independent chains of additions, which the processor runs side
// by side (one chain per accumulator is bound by the latency of an
// addition), and four rows are loaded at once. Every form below (weighted,
// masked, by label) puts a row in the same lane, so they keep one another's
// bits; the bits depend on the rows of a block alone, not on the threads.
const int kLanes = 4;

#if defined(__GNUC__)
// Two pairs of lanes: a pair is one register of the baseline instruction
// set (a vector of four doubles there is lowered through memory, which keeps
// every accumulator on the stack).
typedef double LanePair __attribute__((vector_size(2 * sizeof(double))));
typedef long long LanePairMask __attribute__((vector_size(2 * sizeof(long long))));
struct Lanes {
  LanePair lo, hi;
  double operator[](int l) const { return l < 2 ? lo[l] : hi[l - 2]; }
};
inline Lanes operator+(Lanes a, Lanes b) { return Lanes{a.lo + b.lo, a.hi + b.hi}; }
inline Lanes operator-(Lanes a, Lanes b) { return Lanes{a.lo - b.lo, a.hi - b.hi}; }
inline Lanes operator*(Lanes a, Lanes b) { return Lanes{a.lo * b.lo, a.hi * b.hi}; }
inline Lanes& operator+=(Lanes& a, Lanes b) { return a = a + b; }
inline Lanes loadLanes(const double* p) {
  Lanes v;
  std::memcpy(&v.lo, p, sizeof v.lo);  // no alignment assumed
  std::memcpy(&v.hi, p + 2, sizeof v.hi);
  return v;
}
inline Lanes zeroLanes() { return Lanes{LanePair{0.0, 0.0}, LanePair{0.0, 0.0}}; }
inline Lanes splat(double v) { return Lanes{LanePair{v, v}, LanePair{v, v}}; }
inline LanePair observedPair(LanePair v, LanePair of) {
  return (LanePair)((LanePairMask)v & (LanePairMask)(of == of));
}
// v where `of` is not NaN, +0.0 elsewhere (no branch).
inline Lanes observedLanes(Lanes v, Lanes of) {
  return Lanes{observedPair(v.lo, of.lo), observedPair(v.hi, of.hi)};
}
inline Lanes observedLanes(Lanes v) { return observedLanes(v, v); }
#else
// Elsewhere the lanes are spelled out: the same operations, lane by lane.
struct Lanes {
  double v[kLanes];
  double& operator[](int l) { return v[l]; }
  double operator[](int l) const { return v[l]; }
};
inline Lanes operator+(Lanes a, Lanes b) {
  for (int l = 0; l < kLanes; ++l) a[l] += b[l];
  return a;
}
inline Lanes operator-(Lanes a, Lanes b) {
  for (int l = 0; l < kLanes; ++l) a[l] -= b[l];
  return a;
}
inline Lanes operator*(Lanes a, Lanes b) {
  for (int l = 0; l < kLanes; ++l) a[l] *= b[l];
  return a;
}
inline Lanes& operator+=(Lanes& a, Lanes b) { return a = a + b; }
inline Lanes loadLanes(const double* p) {
  Lanes v;
  for (int l = 0; l < kLanes; ++l) v[l] = p[l];
  return v;
}
inline Lanes zeroLanes() { return Lanes{{0.0, 0.0, 0.0, 0.0}}; }
inline Lanes splat(double v) { return Lanes{{v, v, v, v}}; }
inline Lanes observedLanes(Lanes v, Lanes of) {
  for (int l = 0; l < kLanes; ++l) v[l] = of[l] == of[l] ? v[l] : 0.0;
  return v;
}
inline Lanes observedLanes(Lanes v) { return observedLanes(v, v); }
#endif

// The loops over the clusters of a group unrolled, so that the accumulators
// live in registers (R builds at -O2, where GCC does not unroll them and
// keeps the arrays of accumulators in memory).
#if defined(__clang__)
#define KORV_UNROLL_GROUP _Pragma("unroll")
#elif defined(__GNUC__)
#define KORV_UNROLL_GROUP _Pragma("GCC unroll 8")
#else
#define KORV_UNROLL_GROUP
#endif

inline double laneTotal(const Lanes& a) { return (a[0] + a[1]) + (a[2] + a[3]); }

// v for an observed cell, +0.0 for an unobserved one. The comparison's 0/1
// is widened to a mask of v's bits, so that no branch depends on where the
// unobserved cells fall (GCC turns `seen ? v : 0.0` into a jump on the
// comparison's parity flag, mispredicted at every unobserved cell).
inline double observedOrZero(double v, bool seen) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits &= -static_cast<std::uint64_t>(seen);
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

#include "ColumnSumsKernels.inc"

// The same kernels compiled for AVX2 (without FMA: the same additions and
// products, lane by lane, so the same bits), taken when the processor runs
// it: R builds for the baseline, where the four lanes take two registers
// and two instructions per operation. Nothing from a library is
// instantiated between the pragmas (an inline function compiled for AVX2
// there could stand for the baseline one elsewhere).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define KORV_WIDE_LANES 1
#pragma GCC push_options
#pragma GCC target("avx2")
namespace wide {
// Eight accumulators side by side hide the latency of an addition; the
// sixteen registers hold those of eight clusters' one sum, four clusters'
// two or three.
const int kGroupOne = 8, kGroupMany = 4, kCentredGroup = 4;
typedef double Lanes __attribute__((vector_size(kLanes * sizeof(double))));
typedef long long LaneMask __attribute__((vector_size(kLanes * sizeof(long long))));
inline Lanes loadLanes(const double* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);  // no alignment assumed
  return v;
}
inline Lanes zeroLanes() { return Lanes{0.0, 0.0, 0.0, 0.0}; }
inline Lanes splat(double v) { return Lanes{v, v, v, v}; }
inline Lanes observedLanes(Lanes v, Lanes of) {
  return (Lanes)((LaneMask)v & (LaneMask)(of == of));
}
inline Lanes observedLanes(Lanes v) { return observedLanes(v, v); }
inline double laneTotal(const Lanes& a) { return (a[0] + a[1]) + (a[2] + a[3]); }
#include "ColumnSumsKernels.inc"
}  // namespace wide
#pragma GCC pop_options
#else
#define KORV_WIDE_LANES 0
#endif

// Whether the AVX2 kernels are taken (useWideLanes() may turn them off, so
// that both forms can be compared).
std::atomic<bool> g_wide{wideLanesAvailable()};

template <bool Log, bool Mask, bool W>
void weightedColumnOf(int n, int off, int K, const double* x, const double* lx,
                      const double* const* t, double* sw, double* sx, double* slx,
                      std::size_t stride) {
#if KORV_WIDE_LANES
  if (g_wide.load(std::memory_order_relaxed)) {
    wide::weightedColumn<Log, Mask, W>(n, off, K, x, lx, t, sw, sx, slx, stride);
    return;
  }
#endif
  weightedColumn<Log, Mask, W>(n, off, K, x, lx, t, sw, sx, slx, stride);
}

template <bool Mask>
void centredColumnOf(int K, int n, int off, const double* x, const double* const* t,
                     const double* c, std::size_t stride, double* q1, double* q2) {
#if KORV_WIDE_LANES
  if (g_wide.load(std::memory_order_relaxed)) {
    wide::centredColumn<Mask>(K, n, off, x, t, c, stride, q1, q2);
    return;
  }
#endif
  centredColumn<Mask>(K, n, off, x, t, c, stride, q1, q2);
}

// By label: for each label k = 0..K-1 (z - first), the sum of x over its
// rows and, when lx is given, of ln x, each in the lanes of the weighted
// sums (a row of weight 0 adds exactly 0 there), written to sx and slx at
// entries k stride; with `count`, the label's number of rows, or with Mask
// of observed cells, to w. With Mask an unobserved (NaN) cell adds 0, the
// mask x == x taking the place of a branch. The counts are exact integers.
// acc is scratch (sized here: one allocation per block, none per row).
template <bool Mask>
void labelSums(int n, int K, int first, const double* x, const double* lx, const int* z, bool count,
               std::vector<double>& acc, double* w, double* sx, double* slx, std::size_t stride) {
  const std::size_t size = static_cast<std::size_t>(K) * kLanes;
  acc.assign(3 * size, 0.0);
  double* const aw = acc.data();
  double* const ax = aw + size;
  double* const al = ax + size;
  for (int r = 0; r < n; ++r) {
    const std::size_t o = static_cast<std::size_t>(z[r] - first) * kLanes + r % kLanes;
    const double x0 = x[r];
    const bool seen = !Mask || x0 == x0;
    if (count) aw[o] += Mask ? observedOrZero(1.0, seen) : 1.0;
    ax[o] += Mask ? observedOrZero(x0, seen) : x0;
    if (lx) al[o] += Mask ? observedOrZero(lx[r], seen) : lx[r];
  }
  for (int k = 0; k < K; ++k) {
    const double* const q = ax + k * kLanes;
    sx[k * stride] = (q[0] + q[1]) + (q[2] + q[3]);
    if (count)
      w[k * stride] =
          (aw[k * kLanes] + aw[k * kLanes + 1]) + (aw[k * kLanes + 2] + aw[k * kLanes + 3]);
    if (lx) {
      const double* const ql = al + k * kLanes;
      slx[k * stride] = (ql[0] + ql[1]) + (ql[2] + ql[3]);
    }
  }
}

// The doubles of one thread's scratch: at least `size`, rounded up to whole
// cache lines (64 bytes) plus one, so that no two threads write one line.
std::size_t threadStride(std::size_t size) { return (size + 7) / 8 * 8 + 8; }

}  // namespace

bool wideLanesAvailable() {
#if KORV_WIDE_LANES
  __builtin_cpu_init();  // may run among the library's static initialisers
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool useWideLanes(bool on) {
  const bool before = g_wide.load();
  g_wide.store(on && wideLanesAvailable());
  return before;
}

void regularColumns(const Array2D<double>& data, bool positive, std::vector<unsigned char>& flags,
                    std::vector<unsigned char>* p_incomplete) {
  const std::size_t d = static_cast<std::size_t>(data.sizeCols() > 0 ? data.sizeCols() : 0);
  flags.assign(d, 1);
  if (p_incomplete) p_incomplete->assign(d, 0);
  for (int j = data.firstIdxCols(); j <= data.lastIdxCols(); ++j) {
    // Counted without a branch: a NaN is neither regular nor irregular here.
    int nbNaN = 0, nbIrregular = 0;
    if (data.sizeRows() > 0) {
      const double* const x = &data.elt(data.firstIdxRows(), j);
      for (int r = 0; r < data.sizeRows(); ++r) {
        const bool nan = x[r] != x[r];
        nbNaN += nan;
        nbIrregular += !nan && !(std::isfinite(x[r]) && (!positive || x[r] > 0.0));
      }
    }
    flags[j - data.firstIdxCols()] = nbNaN == 0 && nbIrregular == 0;
    if (p_incomplete) (*p_incomplete)[j - data.firstIdxCols()] = nbNaN > 0 && nbIrregular == 0;
  }
}

ColumnSums::ColumnSums(const Array2D<double>& data, const Array2D<double>& tik,
                       const EstimationAids& aids, const char* where)
    : data_(data),
      tik_(tik),
      aids_(aids),
      nbCluster_(tik.sizeCols()),
      nbColumn_(data.sizeCols()),
      nbRow_(data.sizeRows()),
      firstCluster_(tik.firstIdxCols()),
      firstColumn_(data.firstIdxCols()),
      firstRow_(data.firstIdxRows()),
      byLabel_(false) {
  if (data.rows() != tik.rows()) {
    throw runtime_error(
        errorMessage(where, "tik and data have different rows", tik.rows(), data.rows()));
  }
  if (nbCluster_ < 0) nbCluster_ = 0;
  if (nbColumn_ < 0) nbColumn_ = 0;
  tikCols_.assign(static_cast<std::size_t>(nbCluster_), nullptr);
  if (nbRow_ > 0) {
    for (int k = 0; k < nbCluster_; ++k) tikCols_[k] = &tik.elt(firstRow_, firstCluster_ + k);
  }
  byLabel_ = nbRow_ > 0 && aids_.p_zi && aids_.p_regular && aids_.tikIsIndicator;
}

void ColumnSums::reduce(std::vector<double>& total, const std::vector<double>& partial,
                        int nbBlock) const {
  const std::size_t size = total.size();
  for (std::size_t o = 0; o < size; ++o) {
    double sum = partial[o];
    for (int b = 1; b < nbBlock; ++b) sum += partial[static_cast<std::size_t>(b) * size + o];
    total[o] = sum;
  }
}

void ColumnSums::sums(bool withLog) {
  const std::size_t size = static_cast<std::size_t>(nbCluster_) * nbColumn_;
  sw.assign(size, 0.0);
  sx.assign(size, 0.0);
  if (withLog) slx.assign(size, 0.0);
  if (nbRow_ <= 0 || size == 0) return;
  const int nbBlock = Parallel::nbBlocks(nbRow_);
  const int nbThread = Parallel::threadsFor(nbBlock);
  // One partial sum per block and (k, j). A block accumulates in its
  // thread's own scratch (zero to start with, as the totals) and copies the
  // result out once: partial sums of neighbouring blocks share cache lines,
  // and accumulating there from several threads would bounce those lines
  // between the cores at every row.
  std::vector<double> pw(size * nbBlock), px(size * nbBlock), pl(withLog ? size * nbBlock : 0);
  // Without cached logarithms, each thread takes those of its block there.
  const std::size_t logSize =
      aids_.p_lnData || !withLog ? 0 : static_cast<std::size_t>(Parallel::kBlockRows);
  const std::size_t own = threadStride(3 * size + logSize);
  std::vector<double> scratch(own * nbThread);
  Parallel::forBlocks(nbBlock, [&](int b) {
    double* const q = scratch.data() + own * Parallel::threadIndex();
    std::fill(q, q + 3 * size, 0.0);
    blockSums(Parallel::blockBegin(b), Parallel::blockLength(b, nbRow_), withLog,
              logSize ? q + 3 * size : nullptr, q, q + size, q + 2 * size);
    std::copy(q, q + size, pw.begin() + size * b);
    std::copy(q + size, q + 2 * size, px.begin() + size * b);
    if (withLog) std::copy(q + 2 * size, q + 3 * size, pl.begin() + size * b);
  });
  reduce(sw, pw, nbBlock);
  reduce(sx, px, nbBlock);
  if (withLog) reduce(slx, pl, nbBlock);
  addIntervalSums(withLog);
  // Over the rows of every process when they are spread over several: the
  // interval cells of this process are in its sums already.
  std::vector<double>* const totals[] = {&sw, &sx, &slx};
  Reduction::sum(totals, withLog ? 3 : 2, pw);
}

void ColumnSums::addIntervalSums(bool withLog) {
  const IntervalCells* const p = aids_.p_intervals;
  if (!p) return;
  for (std::size_t c = 0; c < p->size(); ++c) {
    const int i = p->row[c], j = p->col[c];
    for (int k = firstCluster_; k < firstCluster_ + nbCluster_; ++k) {
      const std::size_t o = index(k, j), e = c * p->nbCluster + (k - firstCluster_);
      const double t = tik_.elt(i, k);
      sw[o] += t;
      sx[o] += t * p->mean[e];
      if (withLog) slx[o] += t * p->meanLog[e];
    }
  }
}

void ColumnSums::addIntervalCentredSums(const std::vector<double>& centre) {
  const IntervalCells* const p = aids_.p_intervals;
  if (!p) return;
  // E[(x - c)^2] = Var + (E[x] - c)^2 under the truncated law.
  for (std::size_t c = 0; c < p->size(); ++c) {
    const int i = p->row[c], j = p->col[c];
    for (int k = firstCluster_; k < firstCluster_ + nbCluster_; ++k) {
      const std::size_t o = index(k, j), e = c * p->nbCluster + (k - firstCluster_);
      const double t = tik_.elt(i, k), d = p->mean[e] - centre[o];
      s1[o] += t * d;
      s2[o] += t * (p->variance[e] + d * d);
    }
  }
}

void ColumnSums::blockSums(int off, int n, bool withLog, double* lbuffer, double* bw, double* bx,
                           double* bl) const {
  const std::size_t stride = static_cast<std::size_t>(nbColumn_);
  const int* const z = byLabel_ ? &aids_.p_zi->elt(firstRow_) + off : nullptr;
  // By label, sw of (k, j) adds 1.0 once per row labelled k whatever the
  // column: an exact count, taken in the first label column and copied to
  // the others. Weighted, sw of a column without unobserved cells is the sum
  // of the weights, the same in every such column: summed once (weights).
  int countColumn = -1;
  bool weightsSummed = false;
  std::vector<double> weights;
  // The accumulators of the sums by label (sized at the first such column:
  // one allocation per block, none per row).
  std::vector<double> acc;
  for (int jj = 0; jj < nbColumn_; ++jj) {
    const int j = firstColumn_ + jj;
    const double* const x = &data_.elt(firstRow_, j) + off;
    const double* lx = nullptr;
    if (withLog && aids_.p_lnData) {
      lx = &aids_.p_lnData->elt(firstRow_, j) + off;
    } else if (withLog) {
      for (int r = 0; r < n; ++r) lbuffer[r] = std::log(x[r]);
      lx = lbuffer;
    }
    double* const pw = bw + jj;
    double* const px = bx + jj;
    double* const pl = withLog ? bl + jj : nullptr;
    if (byLabel_ && incomplete(jj)) {
      labelSums<true>(n, nbCluster_, firstCluster_, x, withLog ? lx : nullptr, z, true, acc, pw, px,
                      pl, stride);
    } else if (incomplete(jj) && withLog) {
      weightedColumnOf<true, true, true>(n, off, nbCluster_, x, lx, tikCols_.data(), pw, px, pl,
                                         stride);
    } else if (incomplete(jj)) {
      weightedColumnOf<false, true, true>(n, off, nbCluster_, x, lx, tikCols_.data(), pw, px, pl,
                                          stride);
    } else if (labelColumn(jj)) {
      const bool count = countColumn < 0;
      labelSums<false>(n, nbCluster_, firstCluster_, x, withLog ? lx : nullptr, z, count, acc, pw,
                       px, pl, stride);
      if (count) {
        countColumn = jj;
      } else {
        for (int k = 0; k < nbCluster_; ++k) pw[k * stride] = bw[k * stride + countColumn];
      }
    } else {
      if (!weightsSummed) {
        weights.resize(static_cast<std::size_t>(nbCluster_));
#if KORV_WIDE_LANES
        if (g_wide.load(std::memory_order_relaxed)) {
          wide::weightSums(n, off, nbCluster_, tikCols_.data(), weights.data());
        } else {
          weightSums(n, off, nbCluster_, tikCols_.data(), weights.data());
        }
#else
        weightSums(n, off, nbCluster_, tikCols_.data(), weights.data());
#endif
        weightsSummed = true;
      }
      for (int k = 0; k < nbCluster_; ++k) pw[k * stride] = weights[static_cast<std::size_t>(k)];
      if (withLog) {
        weightedColumnOf<true, false, false>(n, off, nbCluster_, x, lx, tikCols_.data(), pw, px, pl,
                                             stride);
      } else {
        weightedColumnOf<false, false, false>(n, off, nbCluster_, x, lx, tikCols_.data(), pw, px,
                                              pl, stride);
      }
    }
  }
}

void ColumnSums::centredSums(const std::vector<double>& centre) {
  const std::size_t size = static_cast<std::size_t>(nbCluster_) * nbColumn_;
  s1.assign(size, 0.0);
  s2.assign(size, 0.0);
  if (nbRow_ <= 0 || size == 0) return;
  const std::size_t stride = static_cast<std::size_t>(nbColumn_);
  // A weight 0 times a non-finite deviation is NaN, not 0: by label only
  // when every centre of the column is finite.
  std::vector<unsigned char> byLabel(stride, 0);
  for (int jj = 0; jj < nbColumn_; ++jj) {
    bool finiteCentres = true;
    for (int k = 0; k < nbCluster_; ++k)
      finiteCentres = finiteCentres && std::isfinite(centre[k * stride + jj]);
    byLabel[jj] = (labelColumn(jj) || (byLabel_ && incomplete(jj))) && finiteCentres;
  }
  const int nbBlock = Parallel::nbBlocks(nbRow_);
  std::vector<double> p1(size * nbBlock), p2(size * nbBlock);
  // Accumulated in the thread's scratch, copied out once (see sums()).
  const std::size_t own = threadStride(2 * size);
  std::vector<double> scratch(own * Parallel::threadsFor(nbBlock));
  Parallel::forBlocks(nbBlock, [&](int b) {
    const int off = Parallel::blockBegin(b), n = Parallel::blockLength(b, nbRow_);
    const int* const z = byLabel_ ? &aids_.p_zi->elt(firstRow_) + off : nullptr;
    double* const a = scratch.data() + own * Parallel::threadIndex();
    std::fill(a, a + 2 * size, 0.0);
    std::vector<double> acc;  // the lanes of the sums by label
    for (int jj = 0; jj < nbColumn_; ++jj) {
      const double* const x = &data_.elt(firstRow_, firstColumn_ + jj) + off;
      const double* const c = centre.data() + jj;
      double* const q1 = a + jj;
      double* const q2 = a + size + jj;
      if (byLabel[jj]) {
        // In the lanes of the weighted sums (a row of weight 0 adds 0 there).
        const bool mask = incomplete(jj);
        const std::size_t laneSize = static_cast<std::size_t>(nbCluster_) * kLanes;
        acc.assign(2 * laneSize, 0.0);
        double* const l1 = acc.data();
        double* const l2 = l1 + laneSize;
        for (int r = 0; r < n; ++r) {
          const int k = z[r] - firstCluster_;
          const std::size_t o = static_cast<std::size_t>(k) * kLanes + r % kLanes;
          const double e0 = x[r] - c[static_cast<std::size_t>(k) * stride];
          const double e = mask ? observedOrZero(e0, e0 == e0) : e0;  // a NaN x: nothing added
          l1[o] += e;
          l2[o] += e * e;
        }
        for (int k = 0; k < nbCluster_; ++k) {
          const double* const p1 = l1 + k * kLanes;
          const double* const p2 = l2 + k * kLanes;
          q1[k * stride] = (p1[0] + p1[1]) + (p1[2] + p1[3]);
          q2[k * stride] = (p2[0] + p2[1]) + (p2[2] + p2[3]);
        }
        continue;
      }
      if (incomplete(jj)) {
        centredColumnOf<true>(nbCluster_, n, off, x, tikCols_.data(), c, stride, q1, q2);
      } else {
        centredColumnOf<false>(nbCluster_, n, off, x, tikCols_.data(), c, stride, q1, q2);
      }
    }
    std::copy(a, a + size, p1.begin() + size * b);
    std::copy(a + size, a + 2 * size, p2.begin() + size * b);
  });
  reduce(s1, p1, nbBlock);
  reduce(s2, p2, nbBlock);
  addIntervalCentredSums(centre);
  std::vector<double>* const totals[] = {&s1, &s2};
  Reduction::sum(totals, 2, p1);
}

}  // namespace hidden
}  // namespace ORB
