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

// Up to four clusters per pass keep their accumulators in registers; each
// accumulator still adds its terms in row order.
const int kGroup = 4;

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

// The tik pointers t[g] point at row 0 of the columns; the rows summed are
// off..off + n - 1, x and lx point at row off.
// Mask: a NaN x is an unobserved cell and adds nothing (its weight times 0,
// value and logarithm taken as 0, without a branch); an observed cell adds
// exactly the terms of the unmasked loop (t * 1 is t).
template <int G, bool Log, bool Mask>
void weightedGroup(int n, int off, const double* x, const double* lx, const double* const* t,
                   double* sw, double* sx, double* slx, std::size_t stride) {
  double aw[G], ax[G], al[G];
  for (int g = 0; g < G; ++g) aw[g] = ax[g] = al[g] = 0.0;
  for (int r = 0; r < n; ++r) {
    // Every operand is loaded whatever the cell, then selected: no branch
    // on the (random) position of the unobserved cells.
    // The cell's 0/1 observation weight m multiplies t: one operation per
    // cluster, the selections once per row.
    const double x0 = x[r];
    const bool seen = !Mask || x0 == x0;
    const double xv = seen ? x0 : 0.0;
    const double l0 = Log ? lx[r] : 0.0;
    const double lv = seen ? l0 : 0.0;
    const double m = seen ? 1.0 : 0.0;
    for (int g = 0; g < G; ++g) {
      const double w = Mask ? t[g][off + r] * m : t[g][off + r];
      aw[g] += w;
      ax[g] += w * xv;
      if (Log) al[g] += w * lv;
    }
  }
  for (int g = 0; g < G; ++g) {
    sw[g * stride] = aw[g];
    sx[g * stride] = ax[g];
    if (Log) slx[g * stride] = al[g];
  }
}

template <int G, bool Mask>
void centredGroup(int n, int off, const double* x, const double* const* t, const double* c,
                  std::size_t stride, double* s1, double* s2) {
  double a1[G], a2[G], cg[G];
  for (int g = 0; g < G; ++g) {
    a1[g] = a2[g] = 0.0;
    cg[g] = c[g * stride];
  }
  for (int r = 0; r < n; ++r) {
    const double x0 = x[r];
    const bool seen = !Mask || x0 == x0;
    const double xv = seen ? x0 : 0.0;  // finite, so that m (x - c) is 0
    const double m = seen ? 1.0 : 0.0;
    for (int g = 0; g < G; ++g) {
      const double w = Mask ? t[g][off + r] * m : t[g][off + r];
      const double e = xv - cg[g];
      a1[g] += w * e;
      a2[g] += w * e * e;
    }
  }
  for (int g = 0; g < G; ++g) {
    s1[g * stride] = a1[g];
    s2[g * stride] = a2[g];
  }
}

template <bool Log, bool Mask>
void weightedColumn(int n, int off, int K, const double* x, const double* lx,
                    const double* const* t, double* sw, double* sx, double* slx,
                    std::size_t stride) {
  for (int k = 0; k < K; k += kGroup) {
    const std::size_t o = k * stride;
    switch (K - k < kGroup ? K - k : kGroup) {
      case 1: weightedGroup<1, Log, Mask>(n, off, x, lx, t + k, sw + o, sx + o, slx + o, stride); break;
      case 2: weightedGroup<2, Log, Mask>(n, off, x, lx, t + k, sw + o, sx + o, slx + o, stride); break;
      case 3: weightedGroup<3, Log, Mask>(n, off, x, lx, t + k, sw + o, sx + o, slx + o, stride); break;
      default: weightedGroup<4, Log, Mask>(n, off, x, lx, t + k, sw + o, sx + o, slx + o, stride); break;
    }
  }
}

// One group of up to kGroup clusters (left = the clusters from this one on).
template <bool Mask>
void centredColumn(int left, int n, int off, const double* x, const double* const* t,
                   const double* c, std::size_t stride, double* q1, double* q2) {
  switch (left < kGroup ? left : kGroup) {
    case 1: centredGroup<1, Mask>(n, off, x, t, c, stride, q1, q2); break;
    case 2: centredGroup<2, Mask>(n, off, x, t, c, stride, q1, q2); break;
    case 3: centredGroup<3, Mask>(n, off, x, t, c, stride, q1, q2); break;
    default: centredGroup<4, Mask>(n, off, x, t, c, stride, q1, q2); break;
  }
}

#if defined(__GNUC__)
typedef double PairLanes __attribute__((vector_size(2 * sizeof(double))));
#else
typedef double PairLanes[2];
#endif
// The count and the sum of x of one label (see labelSumsOfObserved).
struct ObservedPair {
  PairLanes lanes;
};

// By label over an incomplete column: for each label k = 0..K-1 (z - first),
// the count of its observed cells and the sum of their x, and of their ln x
// when lx is given, in row order, an unobserved cell adding 0; written to
// w, sx and slx at entries k stride. The count and the sum of x of a label
// sit side by side and are added as one pair of lanes (the compiler's vector
// extension on GCC and clang, each lane doing the scalar addition), so that
// the count costs no read-modify-write of its own; the mask x == x takes the
// place of a branch. The counts are exact integers.
void labelSumsOfObserved(int n, int K, int first, const double* x, const double* lx, const int* z,
                         std::vector<ObservedPair>& pairs, double* w, double* sx, double* slx,
                         std::size_t stride) {
#if defined(__GNUC__)
  typedef long long Mask __attribute__((vector_size(2 * sizeof(long long))));
  pairs.assign(static_cast<std::size_t>(K), ObservedPair());
  ObservedPair* const a = pairs.data();
  for (int r = 0; r < n; ++r) {
    const double x0 = x[r];
    const PairLanes xx = {x0, x0}, term = {1.0, x0};
    const Mask seen = (Mask)(xx == xx);
    const int k = z[r] - first;
    a[k].lanes += (PairLanes)((Mask)term & seen);
    if (lx) slx[k * stride] += observedOrZero(lx[r], x0 == x0);
  }
  for (int k = 0; k < K; ++k) {
    w[k * stride] = a[k].lanes[0];
    sx[k * stride] = a[k].lanes[1];
  }
#else
  (void)pairs;
  for (int r = 0; r < n; ++r) {
    const double x0 = x[r];
    const bool seen = x0 == x0;
    const std::size_t o = static_cast<std::size_t>(z[r] - first) * stride;
    w[o] += observedOrZero(1.0, seen);
    sx[o] += observedOrZero(x0, seen);
    if (lx) slx[o] += observedOrZero(lx[r], seen);
  }
#endif
}

// The doubles of one thread's scratch: at least `size`, rounded up to whole
// cache lines (64 bytes) plus one, so that no two threads write one line.
std::size_t threadStride(std::size_t size) { return (size + 7) / 8 * 8 + 8; }

}  // namespace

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
    throw runtime_error(errorMessage(where, "tik and data have different rows", tik.rows(), data.rows()));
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
  const std::size_t logSize = aids_.p_lnData || !withLog ? 0 : static_cast<std::size_t>(Parallel::kBlockRows);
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
  // the others.
  int countColumn = -1;
  // The accumulators of the incomplete columns by label (sized at the first
  // such column: one allocation per block, none per row).
  std::vector<ObservedPair> pairs;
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
      labelSumsOfObserved(n, nbCluster_, firstCluster_, x, withLog ? lx : nullptr, z, pairs, pw, px,
                          pl, stride);
    } else if (incomplete(jj) && withLog) {
      weightedColumn<true, true>(n, off, nbCluster_, x, lx, tikCols_.data(), pw, px, pl, stride);
    } else if (incomplete(jj)) {
      weightedColumn<false, true>(n, off, nbCluster_, x, lx, tikCols_.data(), pw, px, pl, stride);
    } else if (labelColumn(jj) && countColumn < 0) {
      countColumn = jj;
      for (int r = 0; r < n; ++r) {
        const std::size_t o = static_cast<std::size_t>(z[r] - firstCluster_) * stride;
        pw[o] += 1.0;
        px[o] += x[r];
        if (withLog) pl[o] += lx[r];
      }
    } else if (labelColumn(jj)) {
      for (int k = 0; k < nbCluster_; ++k) pw[k * stride] = bw[k * stride + countColumn];
      if (withLog) {
        for (int r = 0; r < n; ++r) {
          const std::size_t o = static_cast<std::size_t>(z[r] - firstCluster_) * stride;
          px[o] += x[r];
          pl[o] += lx[r];
        }
      } else {
        for (int r = 0; r < n; ++r) px[static_cast<std::size_t>(z[r] - firstCluster_) * stride] += x[r];
      }
    } else if (withLog) {
      weightedColumn<true, false>(n, off, nbCluster_, x, lx, tikCols_.data(), pw, px, pl, stride);
    } else {
      weightedColumn<false, false>(n, off, nbCluster_, x, lx, tikCols_.data(), pw, px, pl, stride);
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
    for (int k = 0; k < nbCluster_; ++k) finiteCentres = finiteCentres && std::isfinite(centre[k * stride + jj]);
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
    for (int jj = 0; jj < nbColumn_; ++jj) {
      const double* const x = &data_.elt(firstRow_, firstColumn_ + jj) + off;
      const double* const c = centre.data() + jj;
      double* const q1 = a + jj;
      double* const q2 = a + size + jj;
      if (byLabel[jj]) {
        const bool mask = incomplete(jj);
        for (int r = 0; r < n; ++r) {
          const std::size_t o = static_cast<std::size_t>(z[r] - firstCluster_) * stride;
          const double e0 = x[r] - c[o];
          const double e = mask ? observedOrZero(e0, e0 == e0) : e0;  // a NaN x: nothing added
          q1[o] += e;
          q2[o] += e * e;
        }
        continue;
      }
      for (int k = 0; k < nbCluster_; k += kGroup) {
        const std::size_t o = k * stride;
        const double* const* t = tikCols_.data() + k;
        if (incomplete(jj)) {
          centredColumn<true>(nbCluster_ - k, n, off, x, t, c + o, stride, q1 + o, q2 + o);
        } else {
          centredColumn<false>(nbCluster_ - k, n, off, x, t, c + o, stride, q1 + o, q2 + o);
        }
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
