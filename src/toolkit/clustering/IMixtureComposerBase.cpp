/* Steps of the composer base.
 *
 * The E-step uses the log-sum-exp form: for each sample the largest
 * component log-density m is subtracted before exponentiating, so that the
 * exponentials of a sample never all underflow to 0 when its log-densities
 * are large negative numbers, and log(sum) + m is added to the
 * log-likelihood. Its label is the cluster of largest component
 * log-density, proportions not included. The log-densities are asked for
 * in blocks of rows (lnComponentProbabilities), each row's arithmetic being
 * exactly that of the per-sample form. The block is then worked through
 * column by column (cluster by cluster), so that the exponentials and the
 * logarithms are taken over contiguous rows by the vector kernels of
 * VectorMath.h (within 2 ulp of std::exp and std::log; a row's sums are
 * added in cluster order as before).
 *
 * Every step over the samples runs on the fixed row blocks of RowBlocks.h,
 * shared among the threads: the log-likelihood and the column sums of the
 * proportions are summed in row order within a block, then over the blocks
 * in block order; the S-step takes exactly one uniform per sample from the
 * stream of its block, so the draws depend neither on tik nor on the
 * thread count.
 */
#include "IMixtureComposerBase.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ClusteringVocabulary.h"
#include "sdk/Reduction.h"
#include "sdk/RowBlocks.h"
#include "statistics/BlockStream.h"
#include "statistics/GeneratorRegistry.h"
#include "statistics/Statistics.h"
#include "statistics/VectorMath.h"

namespace ORB {

namespace {

// The generator of this module (see RandomGenerator.h): every composer's
// S-step draws from it.
RandomGenerator defaultGenerator(GeneratorModule::composer);

// Start value of every arg-max: the most negative finite double, so that a
// NaN or -infinity is never selected and ties keep the first cluster.
const double kLowest = -1.7976931348623157e308;

// The E-step's loops over the rows of a block, each row on its own (no sum
// across rows): in vector lanes wherever OpenMP's simd is compiled in, since
// R's -O2 leaves loops of a run-time length scalar.
#if defined(_OPENMP)
#define KORV_SIMD _Pragma("omp simd")
#else
#define KORV_SIMD
#endif

// One clone per instruction set where the loader can choose (GCC's ifunc
// on x86-64 Linux); the plain function elsewhere.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define KORV_BLOCK_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KORV_BLOCK_CLONES
#endif

// The E-step of one block of `length` rows from its K columns of
// log-densities c (leading dimension ld, each column made over): the
// labels of largest density z, t_ik (t[k] from row `offset`), the counts
// of the MAP labels, and the block's log-likelihood returned. rowMax,
// rowSum, rowLog, rowT and rowLabel are work space of ld values. Compiled
// for AVX2 too (as VectorMath's kernels, without FMA: the same operations
// lane by lane, so the same bits), taken where the processor runs it.
KORV_BLOCK_CLONES
double blockPosteriors(int K, int length, int ld, const double* pk, double* c, double* rowMax,
                       double* rowSum, double* rowLog, double* rowT, int* rowLabel, int* z,
                       int* counts, double* const* t, int offset) {
  // The arg max without a branch: on overlapping clusters a branch on
  // which cluster leads is mispredicted at random. The maximum first, then
  // the label of the first cluster that reaches it (the clusters taken
  // from the last, so that the first one's label stays), each a loop on
  // doubles only: one that selected an int label beside a double maximum
  // was left scalar by the compiler. The label is the one of the strict
  // comparison from the first cluster: 1 where no cluster rises above
  // kLowest (every density NaN or 0). rowSum holds the labels meanwhile.
  KORV_SIMD
  for (int r = 0; r < length; ++r) rowMax[r] = kLowest;
  for (int k = 0; k < K; ++k) {
    const double* const ck = c + static_cast<std::size_t>(k) * ld;
    KORV_SIMD
    for (int r = 0; r < length; ++r) rowMax[r] = ck[r] > rowMax[r] ? ck[r] : rowMax[r];
  }
  KORV_SIMD
  for (int r = 0; r < length; ++r) rowSum[r] = 1.0;
  for (int k = K - 1; k >= 0; --k) {
    const double* const ck = c + static_cast<std::size_t>(k) * ld;
    const double label = static_cast<double>(k + 1);
    KORV_SIMD
    for (int r = 0; r < length; ++r) {
      const bool first = (ck[r] == rowMax[r]) & (rowMax[r] > kLowest);
      rowSum[r] = first ? label : rowSum[r];
    }
  }
  KORV_SIMD
  for (int r = 0; r < length; ++r) {
    z[r] = static_cast<int>(rowSum[r]);
    rowSum[r] = 0.0;
  }
  for (int k = 0; k < K; ++k) {
    double* const ck = c + static_cast<std::size_t>(k) * ld;
    KORV_SIMD
    for (int r = 0; r < length; ++r) ck[r] -= rowMax[r];
    // exp(0) is exactly 1 at each row's maximum, and 0 where exp
    // underflows.
    VectorMath::exp(ck, ck, length);
    const double p = pk[k];
    KORV_SIMD
    for (int r = 0; r < length; ++r) rowSum[r] += ck[r] * p;
  }
  // No guard against a sum of 0 (every term 0): the row becomes NaN and
  // the log-likelihood -infinity, which the algorithms tolerate.
  KORV_SIMD
  for (int r = 0; r < length; ++r) {
    rowLog[r] = 1.0 / rowSum[r];  // the inverse, for now
    rowT[r] = -1.0;
  }
  for (int k = 0; k < K; ++k) {
    const double* const ck = c + static_cast<std::size_t>(k) * ld;
    double* const tk = t[k] + offset;
    const double p = pk[k];
    KORV_SIMD
    for (int r = 0; r < length; ++r) {
      const double value = ck[r] * p * rowLog[r];
      tk[r] = value;
      rowT[r] = value > rowT[r] ? value : rowT[r];
    }
  }
  // The MAP cluster of each row, the first of largest t_ik, as above (a
  // row of NaN, which never equals its -1, counts in the first cluster);
  // rowLog, no longer needed, holds the labels.
  KORV_SIMD
  for (int r = 0; r < length; ++r) rowLog[r] = 0.0;
  for (int k = K - 1; k >= 0; --k) {
    const double* const tk = t[k] + offset;
    const double label = static_cast<double>(k);
    KORV_SIMD
    for (int r = 0; r < length; ++r) rowLog[r] = tk[r] == rowT[r] ? label : rowLog[r];
  }
  KORV_SIMD
  for (int r = 0; r < length; ++r) rowLabel[r] = static_cast<int>(rowLog[r]);
  for (int r = 0; r < length; ++r) ++counts[rowLabel[r]];
  VectorMath::log(rowSum, rowLog, length);
  double sumLn = 0.0;
  for (int r = 0; r < length; ++r) sumLn = (rowLog[r] + rowMax[r]) + sumLn;
  return sumLn;
}

// Columns of tik summed together by pStep.
const int kSumGroup = 4;

template <int G>
void columnSums(int n, const double* const* t, double* sum) {
  double a[G];
  for (int q = 0; q < G; ++q) a[q] = 0.0;
  for (int r = 0; r < n; ++r)
    for (int q = 0; q < G; ++q) a[q] += t[q][r];
  for (int q = 0; q < G; ++q) sum[q] = a[q];
}

// The C-step of block b: columns k = 0..K-1 of tik (cols[k] at the first
// row) := the indicators of label firstCol + k, and the count of each into
// counts[b * K + k].
void indicatorBlock(int b, int nbRow, int K, int firstCol, double* const* cols, const int* zi,
                    int* counts) {
  const int offset = Parallel::blockBegin(b), length = Parallel::blockLength(b, nbRow);
  const int* const z = zi + offset;
  for (int k = 0; k < K; ++k) {
    double* const t = cols[k] + offset;
    const int label = firstCol + k;
    int count = 0;
    for (int r = 0; r < length; ++r) {
      const int member = z[r] == label;
      t[r] = static_cast<double>(member);  // no branch: labels are random
      count += member;
    }
    counts[static_cast<std::size_t>(b) * K + k] = count;
  }
}

// Whether a cluster has no row; with the rows spread over processes, over
// the rows of all of them (the counts, exact as doubles, are added across).
bool anyEmpty(const int* counts, int nbBlock, int K, std::vector<double>& totals) {
  totals.assign(static_cast<std::size_t>(K), 0.0);
  for (int k = 0; k < K; ++k) {
    int count = 0;
    for (int b = 0; b < nbBlock; ++b) count += counts[static_cast<std::size_t>(b) * K + k];
    totals[k] = static_cast<double>(count);
  }
  Reduction::sum(totals.data(), K);
  bool empty = false;
  for (int k = 0; k < K; ++k) empty = empty || totals[k] == 0.0;
  return empty;
}

}  // namespace

RandomGenerator& IMixtureComposerBase::generator() { return defaultGenerator; }

IMixtureComposerBase::IMixtureComposerBase(int nbCluster)
    : IModelBase(),
      nbCluster_(nbCluster),
      p_pk_(new Array2DPoint<double>(Range(1, nbCluster_), 1.0 / nbCluster_)),
      p_tik_(new Array2D<double>(Range(1, nbSample_), Range(1, nbCluster_), 1.0 / nbCluster_)),
      p_zi_(new Array2DVector<int>(Range(1, nbSample_), 1)),
      tikIsIndicator_(false),
      state_(Clust::stateCreated) {}

IMixtureComposerBase::IMixtureComposerBase(const IMixtureComposerBase& other)
    : IModelBase(other),
      nbCluster_(other.nbCluster_),
      p_pk_(new Array2DPoint<double>(*other.p_pk_)),
      p_tik_(new Array2D<double>(*other.p_tik_)),
      p_zi_(new Array2DVector<int>(*other.p_zi_)),
      tikIsIndicator_(other.tikIsIndicator_),
      state_(other.state_),
      nbEStep_(other.nbEStep_),
      streamBase_(other.streamBase_),
      proportionsPseudoRows_(other.proportionsPseudoRows_),
      spreadOffset_(other.spreadOffset_),
      spreadTotal_(other.spreadTotal_) {}

IMixtureComposerBase::~IMixtureComposerBase() {}

void IMixtureComposerBase::writeParameters(std::ostream&) const {}

void IMixtureComposerBase::initializeModel() {
  const double uniform = 1.0 / nbCluster_;
  if (p_pk_->sizeCols() != nbCluster_) {
    p_pk_->resize(Range(1, nbCluster_));
    p_pk_->setValue(uniform);
  }
  if (p_tik_->sizeRows() != nbSample_ || p_tik_->sizeCols() != nbCluster_) {
    p_tik_->resize(Range(1, nbSample_), Range(1, nbCluster_));
    p_tik_->setValue(uniform);
    tikIsIndicator_ = false;
  }
  if (p_zi_->sizeRows() != nbSample_) {
    p_zi_->resize(Range(1, nbSample_));
    p_zi_->setValue(1);
  }
  nbFreeParameter_ = computeNbFreeParameters();
  state_ = Clust::stateInitialized;
}

void IMixtureComposerBase::initializeStep() { mStep(); }

void IMixtureComposerBase::pStep() {
  const int firstRow = p_tik_->firstIdxRows(), lastRow = p_tik_->lastIdxRows();
  const int firstCol = p_tik_->firstIdxCols(), lastCol = p_tik_->lastIdxCols();
  const double nbRow = static_cast<double>(p_tik_->sizeRows());
  if (p_pk_->firstIdxCols() != firstCol || p_pk_->lastIdxCols() != lastCol) {
    p_pk_->resize(p_tik_->cols());
  }
  const int n = lastRow - firstRow + 1;
  const int K = lastCol - firstCol + 1;
  if (K <= 0) return;
  if (n <= 0) {
    for (int k = firstCol; k <= lastCol; ++k) p_pk_->elt(k) = 0.0 / nbRow;  // NaN without samples
    return;
  }
  const int nbBlock = Parallel::nbBlocks(n);
  blockSums_.resize(static_cast<std::size_t>(nbBlock) * K);
  tikCols_.resize(static_cast<std::size_t>(K));
  for (int k = 0; k < K; ++k) tikCols_[k] = &p_tik_->elt(firstRow, firstCol + k);
  double* const partial = blockSums_.data();
  double* const* const cols = tikCols_.data();
  // Each block sums up to four columns per pass, each column in row order
  // by its own accumulator: the chains of dependent additions (one per
  // column) overlap instead of following each other.
  Parallel::forBlocks(nbBlock, [=](int b) {
    const int offset = Parallel::blockBegin(b), length = Parallel::blockLength(b, n);
    for (int k = 0; k < K; k += kSumGroup) {
      const int g = std::min(kSumGroup, K - k);
      const double* t[kSumGroup];
      for (int q = 0; q < kSumGroup; ++q) t[q] = cols[k + std::min(q, g - 1)] + offset;
      double sum[kSumGroup] = {0.0, 0.0, 0.0, 0.0};
      switch (g) {
        case 1:
          columnSums<1>(length, t, sum);
          break;
        case 2:
          columnSums<2>(length, t, sum);
          break;
        case 3:
          columnSums<3>(length, t, sum);
          break;
        default:
          columnSums<4>(length, t, sum);
          break;
      }
      for (int q = 0; q < g; ++q) partial[static_cast<std::size_t>(b) * K + k + q] = sum[q];
    }
  });
  // The K column sums and the number of rows, added across the processes
  // in one reduction when the rows are spread over several.
  clusterTotals_.resize(static_cast<std::size_t>(K) + 1);
  for (int k = 0; k < K; ++k) {
    double sum = partial[k];
    for (int b = 1; b < nbBlock; ++b) sum += partial[static_cast<std::size_t>(b) * K + k];
    clusterTotals_[k] = sum;
  }
  clusterTotals_[K] = nbRow;
  Reduction::sum(clusterTotals_.data(), K + 1);
  if (proportionsPseudoRows_ > 0.0) {
    // The MAP estimate under Dirichlet(c + 1): c pseudo-rows in every
    // cluster, so that no proportion reaches 0 (and an emptied cluster's
    // log-proportion stays finite).
    const double c = proportionsPseudoRows_;
    const double total = clusterTotals_[K] + K * c;
    for (int k = 0; k < K; ++k) p_pk_->elt(firstCol + k) = (clusterTotals_[k] + c) / total;
    return;
  }
  for (int k = 0; k < K; ++k) p_pk_->elt(firstCol + k) = clusterTotals_[k] / clusterTotals_[K];
}

double IMixtureComposerBase::lnProportionsPrior() const {
  if (!(proportionsPseudoRows_ > 0.0)) return 0.0;
  const double c = proportionsPseudoRows_;
  const int K = p_pk_->sizeCols();
  // ln Gamma(K (c + 1)) - K ln Gamma(c + 1) + c sum_k ln p_k.
  double value = std::lgamma(K * (c + 1.0)) - K * std::lgamma(c + 1.0);
  for (int k = p_pk_->firstIdxCols(); k <= p_pk_->lastIdxCols(); ++k)
    value += c * std::log(p_pk_->elt(k));
  return value;
}

void IMixtureComposerBase::finalizeStep() {}
void IMixtureComposerBase::imputationStep() {}
void IMixtureComposerBase::samplingStep() {}

void IMixtureComposerBase::lnComponentProbabilities(int first, int last, double* out, int ld) {
  for (int k = 1; k <= nbCluster_; ++k) {
    double* const p_out = out + static_cast<std::ptrdiff_t>(k - 1) * ld;
    for (int i = first; i <= last; ++i) p_out[i - first] = lnComponentProbability(i, k);
  }
}

void IMixtureComposerBase::prepareLnComponentProbabilities(int, int) {}

void IMixtureComposerBase::eStep() {
  const int K = nbCluster_;
  Array2D<double>& tik = *p_tik_;
  tikIsIndicator_ = false;
  ++nbEStep_;
  const int firstRow = tik.firstIdxRows(), lastRow = tik.lastIdxRows();
  const int nbRow = lastRow - firstRow + 1;
  mapNbBlock_ = 0;
  if (nbRow <= 0 || K <= 0) {
    lnLikelihood_ = 0.0;
    return;
  }
  const int nbBlock = Parallel::nbBlocks(nbRow);
  const int nbThread = Parallel::threadsFor(nbBlock);
  mapBlockCounts_.resize(static_cast<std::size_t>(nbBlock) * K);
  mapNbBlock_ = nbBlock;
  int* const mapCounts = mapBlockCounts_.data();
  const int ld = std::min(nbRow, Parallel::kBlockRows);
  const std::size_t blockSize = static_cast<std::size_t>(K) * ld;
  const std::size_t perThread = blockSize + 4 * static_cast<std::size_t>(ld);
  // The models' cached constants are refreshed here, on this thread.
  prepareLnComponentProbabilities(nbThread, ld);
  // The copy constructor leaves the work space empty; it is sized here once.
  if (lnCompBlock_.size() < perThread * nbThread) lnCompBlock_.assign(perThread * nbThread, 0.0);
  if (labelBlock_.size() < static_cast<std::size_t>(ld) * nbThread) {
    labelBlock_.assign(static_cast<std::size_t>(ld) * nbThread, 0);
  }
  int* const labelWork = labelBlock_.data();
  pkBlock_.resize(static_cast<std::size_t>(K));
  tikCols_.resize(static_cast<std::size_t>(K));
  blockSums_.resize(static_cast<std::size_t>(nbBlock));
  for (int k = 1; k <= K; ++k) {
    pkBlock_[k - 1] = p_pk_->elt(k);
    tikCols_[k - 1] = &tik.elt(firstRow, k);
  }
  double* const work = lnCompBlock_.data();
  const double* const pk = pkBlock_.data();
  double* const* const t = tikCols_.data();
  double* const blockLn = blockSums_.data();
  int* const zi = &p_zi_->elt(firstRow);  // zi[i - firstRow]

  Parallel::forBlocks(nbBlock, [&, work, pk, t, blockLn, zi, mapCounts](int b) {
    double* const c = work + perThread * Parallel::threadIndex();
    // The row-wise quantities of the block after its K columns: maxima,
    // sums, their logarithms and the largest t_ik of each row.
    double* const rowMax = c + blockSize;
    double* const rowSum = rowMax + ld;
    double* const rowLog = rowSum + ld;
    double* const rowT = rowLog + ld;
    int* const rowLabel = labelWork + static_cast<std::size_t>(ld) * Parallel::threadIndex();
    const int offset = Parallel::blockBegin(b);
    const int length = Parallel::blockLength(b, nbRow);
    int* const counts = mapCounts + static_cast<std::size_t>(b) * K;
    for (int k = 0; k < K; ++k) counts[k] = 0;
    lnComponentProbabilities(firstRow + offset, firstRow + offset + length - 1, c, ld);
    blockLn[b] = blockPosteriors(K, length, ld, pk, c, rowMax, rowSum, rowLog, rowT, rowLabel,
                                 zi + offset, counts, t, offset);
  });
  double sumLn = blockLn[0];
  for (int b = 1; b < nbBlock; ++b) sumLn += blockLn[b];
  Reduction::sum(&sumLn, 1);
  lnLikelihood_ = sumLn;
}

const std::vector<double>& IMixtureComposerBase::mapCounts() {
  const int K = nbCluster_;
  mapCounts_.assign(static_cast<std::size_t>(K > 0 ? K : 0), 0.0);
  for (int k = 0; k < K; ++k) {
    int count = 0;
    for (int b = 0; b < mapNbBlock_; ++b)
      count += mapBlockCounts_[static_cast<std::size_t>(b) * K + k];
    mapCounts_[k] = static_cast<double>(count);
  }
  if (K > 0) Reduction::sum(mapCounts_.data(), K);
  return mapCounts_;
}

void IMixtureComposerBase::cStep() {
  Array2D<double>& tik = *p_tik_;
  // Every path below, a failing one too, leaves the partition's indicator.
  tikIsIndicator_ = true;
  const int firstRow = tik.firstIdxRows(), lastRow = tik.lastIdxRows();
  const int firstCol = tik.firstIdxCols(), lastCol = tik.lastIdxCols();
  const int nbRow = lastRow - firstRow + 1;
  if (nbRow <= 0 || lastCol < firstCol) {
    tik.setValue(0.0);
    if (lastCol >= firstCol) throw Clust::cStepFail;
    return;
  }
  // One pass that writes each column once from the labels (rather than
  // zeroing tik, scattering the ones and summing every column again): the
  // entries are those of the indicator, and a column holds a 1 exactly when
  // a label names it, which is what the column sums tested.
  const int K = lastCol - firstCol + 1;
  const int nbBlock = Parallel::nbBlocks(nbRow);
  const int* const zi = &p_zi_->elt(firstRow);
  tikCols_.resize(static_cast<std::size_t>(K));
  for (int k = 0; k < K; ++k) tikCols_[k] = &tik.elt(firstRow, firstCol + k);
  blockCounts_.resize(static_cast<std::size_t>(nbBlock) * K);
  double* const* const cols = tikCols_.data();
  int* const counts = blockCounts_.data();
  Parallel::forBlocks(nbBlock,
                      [=](int b) { indicatorBlock(b, nbRow, K, firstCol, cols, zi, counts); });
  if (anyEmpty(counts, nbBlock, K, clusterTotals_)) throw Clust::cStepFail;
}

void IMixtureComposerBase::sStep() {
  const int K = nbCluster_;
  const Array2D<double>& tik = *p_tik_;
  // The draws end in the C-step's indicator (fused below, or cStep()).
  tikIsIndicator_ = true;
  const int firstRow = p_zi_->firstIdxRows(), lastRow = p_zi_->lastIdxRows();
  const int nbRow = lastRow - firstRow + 1;
  // One key per step from the module's generator, drawn whatever the
  // number of rows; each block then draws from its own stream.
  const std::uint64_t high = defaultGenerator.nextWord();
  const std::uint64_t key = (high << 32) | defaultGenerator.nextWord();
  // Without rows or clusters, or with tik not of the partition's shape, the
  // C-step's own edge cases decide.
  const bool fused = nbRow > 0 && K > 0 && tik.rows() == p_zi_->rows() && tik.firstIdxCols() == 1 &&
                     tik.lastIdxCols() == K;
  if (nbRow > 0) {
    const int nbBlock = Parallel::nbBlocks(nbRow);
    tikCols_.resize(static_cast<std::size_t>(K > 0 ? K : 0));
    for (int k = 1; k <= K; ++k) tikCols_[k - 1] = &p_tik_->elt(firstRow, k);
    blockCounts_.resize(static_cast<std::size_t>(nbBlock) * (K > 0 ? K : 0));
    double* const* const cols = tikCols_.data();
    int* const counts = blockCounts_.data();
    int* const zi = &p_zi_->elt(firstRow);
    const std::uint64_t base = streamBase_;
    Parallel::forBlocks(nbBlock, [=](int b) {
      BlockStream stream(key, base + static_cast<std::uint64_t>(b));
      const int offset = Parallel::blockBegin(b), length = Parallel::blockLength(b, nbRow);
      for (int r = offset; r < offset + length; ++r) {
        const double u = stream.uniformOpen();
        // The first cluster whose cumulated probability reaches u; the last
        // cluster takes the mass the first K-1 leave, rounding included; a
        // NaN row fails every comparison and also ends there. All K-1 sums
        // are taken and the clusters before the first crossing counted,
        // instead of leaving the loop at it: where the loop ends is random,
        // and a mispredicted exit per sample cost more than the remaining
        // additions.
        int before = 0, reached = 0;
        double cumulated = 0.0;
        for (int k = 0; k < K - 1; ++k) {
          cumulated += cols[k][r];
          reached |= static_cast<int>(cumulated >= u);
          before += 1 - reached;
        }
        zi[r] = before + 1;
      }
      // The C-step of the block while its rows of tik are in the cache.
      if (fused) indicatorBlock(b, nbRow, K, 1, cols, zi, counts);
    });
    if (fused) {
      if (anyEmpty(counts, nbBlock, K, clusterTotals_)) throw Clust::cStepFail;
      return;
    }
  }
  cStep();
}

void IMixtureComposerBase::mapStep() {
  const Array2D<double>& tik = *p_tik_;
  const int lastRow = tik.lastIdxRows();
  for (int i = tik.firstIdxRows(); i <= lastRow; ++i) {
    double max = kLowest;
    int label = 1;
    for (int k = 1; k <= nbCluster_; ++k) {
      if (tik.elt(i, k) > max) {
        max = tik.elt(i, k);
        label = k;
      }
    }
    p_zi_->elt(i) = label;
  }
}

void IMixtureComposerBase::randomClassInit() {
  p_pk_->setValue(1.0 / nbCluster_);
  Law::Categorical law(*p_pk_);
  const int lastRow = p_zi_->lastIdxRows();
  const bool spread = spreadTotal_ >= 0;
  // (the other processes' rows draw their labels too, unused: the law's
  // draws come from its own module's generator)
  if (spread) {
    for (std::int64_t r = 0; r < spreadOffset_; ++r) law.rand();
  }
  for (int i = p_zi_->firstIdxRows(); i <= lastRow; ++i) p_zi_->elt(i) = law.rand();
  if (spread) {
    const std::int64_t after = spreadTotal_ - spreadOffset_ - p_zi_->sizeRows();
    for (std::int64_t r = 0; r < after; ++r) law.rand();
  }
  cStep();
  initializeStep();
  eStep();
}

void IMixtureComposerBase::randomFuzzyInit() {
  p_pk_->setValue(1.0 / nbCluster_);
  // A generator of its own, seeded from the system, independent of the
  // module's instance; in a reproducible run it is seeded from that
  // instance instead, so the run's seed decides it too.
  RandomGenerator generator;
  if (SeededRun::active()) generator.seed(defaultGenerator.nextWord());
  Array2D<double>& tik = *p_tik_;
  tikIsIndicator_ = false;
  const Array2DPoint<double>& pk = *p_pk_;
  const int lastRow = tik.lastIdxRows();
  // (the rows of the processes before this one take their draws, unused;
  // those after it draw from a generator of their own)
  for (std::int64_t r = 0; r < (spreadTotal_ >= 0 ? spreadOffset_ : 0); ++r) {
    for (int k = 1; k <= nbCluster_; ++k) generator.uniformOpen();
  }
  for (int i = tik.firstIdxRows(); i <= lastRow; ++i) {
    for (int k = 1; k <= nbCluster_; ++k) tik.elt(i, k) = generator.uniformOpen();
    double sum = 0.0;
    for (int k = 1; k <= nbCluster_; ++k) {
      tik.elt(i, k) = tik.elt(i, k) * pk.elt(k);
      sum += tik.elt(i, k);
    }
    const double inverse = 1.0 / sum;
    for (int k = 1; k <= nbCluster_; ++k) tik.elt(i, k) = tik.elt(i, k) * inverse;
  }
  initializeStep();
  eStep();
}

}  // namespace ORB
