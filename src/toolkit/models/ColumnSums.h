/* ColumnSums: the weighted sums of the M-steps, all clusters at once, one
 * pass per data column (the storage is column major).
 *
 * For every cluster k (a column of tik) and data column j, over the rows i
 * in increasing order, each accumulator of a (k, j) and quantity split in
 * four lanes (row r of a block adds to lane r mod 4; the lanes are added as
 * (l0 + l1) + (l2 + l3) at the block's end), so that four independent chains
 * of additions run side by side:
 *
 *   sums():        sw = sum t_ik, sx = sum t_ik x_ij, and with logarithms
 *                  slx = sum t_ik ln x_ij;
 *   centredSums(): s1 = sum t_ik (x_ij - c_kj), s2 = sum (t_ik (x_ij - c_kj)) (x_ij - c_kj).
 *
 * The rows are taken in the fixed blocks of RowBlocks.h, shared among the
 * threads: each block sums its rows in row order into partial sums of its
 * own, which are then added in block order, so the bits do not depend on
 * the number of threads. The sum of the weights, the same in every column
 * without unobserved cells, is taken once. When tik is the indicator of the
 * partition (every row one 1 at its label and 0 elsewhere: after a C- or
 * S-step) and a column holds only regular values, the sums are taken by label
 * instead, in the same lanes: the terms with weight 0 are exactly +-0 and
 * adding them changes no accumulator, while those with weight 1 are x
 * itself, so both forms give the same bits. The composer says
 * when tik is the indicator (EstimationAids::tikIsIndicator); nothing here
 * scans tik for it.
 *
 * When the rows are spread over several processes, the totals of each call
 * are then added across them in one reduction (sdk/Reduction.h).
 *
 * In a column flagged incomplete (EstimationAids::p_incomplete) a NaN cell is
 * unobserved: it adds nothing to any sum, so sw of (k, j) is the weight of the
 * observed cells of column j alone (by label: their count). The observed
 * cells add the very terms of the complete loops, and a column without the
 * flag is summed as before, bit for bit.
 *
 * Cells known only to lie in an interval (EstimationAids::p_intervals) add
 * their expected statistics under each cluster, weighted by t_ik, after the
 * data's sums: sw += t, sx += t E[x], slx += t E[ln x], s1 += t (E[x] - c),
 * s2 += t (Var + (E[x] - c)^2).
 *
 * Results are stored cluster-major: entry (k - firstCluster) * d + (j - firstCol).
 */
#ifndef ORB_MODELS_COLUMNSUMS_H
#define ORB_MODELS_COLUMNSUMS_H

#include <vector>

#include "MixtureModelImpl.h"
#include "arrays/Arrays.h"

namespace ORB {
namespace hidden {

/** Whether this processor runs the M-step sums in one AVX2 register of
 *  four lanes (x86-64 with GCC); they give the bits of the baseline form. */
bool wideLanesAvailable();
/** Takes the AVX2 form when `on` and available, the baseline form
 *  otherwise (for comparing the two); returns whether it was taken before.
 *  Not to be called while sums are being taken. */
bool useWideLanes(bool on);

/** flags[j - first column] := every cell of column j is finite (and, when
 *  positive, > 0): the columns whose sums may go by label. With
 *  p_incomplete, also (*p_incomplete)[j - first column] := column j holds
 *  NaN cells (unobserved) and every other cell is regular. One pass. */
void regularColumns(const Array2D<double>& data, bool positive, std::vector<unsigned char>& flags,
                    std::vector<unsigned char>* p_incomplete = nullptr);

class ColumnSums {
 public:
  /** The data and tik must have the same rows (ORB::runtime_error
   *  otherwise, where-text @p where). */
  ColumnSums(const Array2D<double>& data, const Array2D<double>& tik, const EstimationAids& aids,
             const char* where);

  /** sw, sx and, when withLog, slx (from aids.p_lnData when given). */
  void sums(bool withLog);
  /** s1, s2 about centre (cluster-major, K x d). */
  void centredSums(const std::vector<double>& centre);

  int nbCluster() const { return nbCluster_; }
  int nbColumn() const { return nbColumn_; }
  int nbRow() const { return nbRow_; }
  int firstCluster() const { return firstCluster_; }
  int firstColumn() const { return firstColumn_; }
  std::size_t index(int k, int j) const {
    return static_cast<std::size_t>(k - firstCluster_) * nbColumn_ + (j - firstColumn_);
  }
  bool byLabel() const { return byLabel_; }

  std::vector<double> sw, sx, slx, s1, s2;

 private:
  bool labelColumn(int jj) const { return byLabel_ && aids_.p_regular && aids_.p_regular[jj]; }
  bool incomplete(int jj) const { return aids_.p_incomplete && aids_.p_incomplete[jj]; }
  /** The sums of the n rows from row off (0-based) into one block's K x d
   *  partial sums; lbuffer holds n logarithms when they are not cached. */
  void blockSums(int off, int n, bool withLog, double* lbuffer, double* bw, double* bx,
                 double* bl) const;
  /** The expected statistics of the interval cells (aids.p_intervals), with
   *  weight t_ik, added to the totals after the data's sums. */
  void addIntervalSums(bool withLog);
  void addIntervalCentredSums(const std::vector<double>& centre);
  /** total[o] := the partial sums of o added in block order. */
  void reduce(std::vector<double>& total, const std::vector<double>& partial, int nbBlock) const;

  const Array2D<double>& data_;
  const Array2D<double>& tik_;
  EstimationAids aids_;
  int nbCluster_, nbColumn_, nbRow_;
  int firstCluster_, firstColumn_, firstRow_;
  bool byLabel_;
  std::vector<const double*> tikCols_;
};

}  // namespace hidden
}  // namespace ORB

#endif  // ORB_MODELS_COLUMNSUMS_H
