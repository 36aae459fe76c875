/* GammaKernel: the log-densities of a Gamma model with constants cached per
 * (cluster, variable) and the logarithms of the data cached per cell.
 *
 * ln f(x; a, b) = (a - 1) ln x - x / b - (ln Gamma(a) + a ln b). Three ways
 * to evaluate it, chosen per (k, j) when the parameters change:
 *
 *  - direct: (a - 1) ln x - x (1/b) - C with a - 1, 1/b and
 *    C = ln Gamma(a) + a ln b cached and ln x read from the model's cache:
 *    two multiplications and two subtractions per cell. Its rounding error is
 *    bounded by about 3 u S (u = 2^-53) with
 *    S = |a - 1| (|ln((a - 1) b)| + 1) + |C| + a + 1, the terms that cancel
 *    near the mode (|ln x| is taken as 710 when a <= 1); it is taken when
 *    S <= 1000, i.e. an error below 3.3e-13, within 1e-12 of the law's value;
 *  - saddle point, for large shapes where the direct form cancels: Loader's
 *    form of Law::Gamma::lpdf, -D(a - 1, x / b) - (E(a - 1) + ln sqrt(2 pi)
 *    + ln(a - 1) / 2 + ln b), D the deviance term and E the Stirling error
 *    (PoissonFunctions.h), the constant cached;
 *  - the law, Law::Gamma::lpdf itself, when column j holds a value that is
 *    not finite and positive (checked once per setData) or the parameters
 *    are not finite and positive, and for a < 1 with S > 1000 (extreme
 *    scales): the special cells then get the law's values exactly.
 *
 * In a column flagged incomplete (NaN cells, every other cell finite and
 * positive) a NaN cell is unobserved and contributes 0; the other cells take
 * the direct or saddle-point form as in a regular column.
 *
 * An x / b that overflows gives -infinity on the first two ways, as it should
 * (the law's saddle-point form turns it into NaN).
 *
 * lnDensities fills a block with one tight loop per (cluster, variable),
 * adding the variables in increasing order from 0.0 like lnDensity; nothing
 * is allocated there.
 */
#ifndef ORB_MODELS_GAMMAKERNEL_H
#define ORB_MODELS_GAMMAKERNEL_H

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#include "KernelBlock.h"
#include "arrays/Arrays.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"
#include "statistics/Gamma.h"
#include "statistics/GammaFunctions.h"
#include "statistics/PoissonFunctions.h"

namespace ORB {
namespace hidden {

class GammaKernel {
 public:
  enum Way : unsigned char { direct = 0, saddlePoint = 1, law = 2 };

  /** Bound on the direct form's cancelling terms (see above). */
  static constexpr double kDirectBound = 1000.0;

  /** Which columns hold only finite positive values, regular[j - first], and
   *  which hold NaN cells besides those, incomplete[j - first]. */
  void setData(Range const& cols, const std::vector<unsigned char>& regular,
               const std::vector<unsigned char>& incomplete) {
    cols_ = cols;
    regular_ = regular;
    incomplete_ = incomplete;
    incomplete_.resize(regular_.size(), 0);
  }

  /** Rebuilds the constants from shape(k, j) and scale(k, j), k = 1..K; a
   *  record not sized for the data columns leaves the kernel unusable. */
  template <class Shape, class Scale>
  void setParameters(int K, Range const& paramCols, Shape shape, Scale scale) {
    K_ = K;
    ready_ = (paramCols == cols_);
    if (!ready_) return;
    const std::size_t d = static_cast<std::size_t>(cols_.size() > 0 ? cols_.size() : 0);
    const std::size_t size = static_cast<std::size_t>(K > 0 ? K : 0) * d;
    way_.resize(size);
    p1_.resize(size);
    p2_.resize(size);
    p3_.resize(size);
    for (int k = 1; k <= K; ++k) {
      for (int j = cols_.firstIdx(); j <= cols_.lastIdx(); ++j) {
        const std::size_t o = (k - 1) * d + (j - cols_.firstIdx());
        const std::size_t jj = j - cols_.firstIdx();
        set(o, shape(k, j), scale(k, j), regular_[jj] != 0 || incomplete_[jj] != 0);
      }
    }
  }

  Way way(int k, int j) const {
    return static_cast<Way>(
        way_[(k - 1) * static_cast<std::size_t>(cols_.size()) + (j - cols_.firstIdx())]);
  }

  double lnDensity(const Array2D<double>& data, const Array2D<double>& lnData, int i, int k) const {
    checkReady();
    const std::size_t o = (k - 1) * static_cast<std::size_t>(cols_.size());
    double sum = 0.0;
    for (int j = cols_.firstIdx(), jj = 0; j <= cols_.lastIdx(); ++j, ++jj) {
      const std::size_t p = o + jj;
      const double x = data.elt(i, j);
      if (incomplete_[jj] && x != x) continue;
      switch (way_[p]) {
        case direct:
          sum += directTerm(x, lnData.elt(i, j), p1_[p], p2_[p], p3_[p]);
          break;
        case saddlePoint:
          sum += saddleTerm(x, p1_[p], p2_[p], p3_[p]);
          break;
        default:
          sum += Law::Gamma::lpdf(x, p1_[p], p2_[p]);
          break;
      }
    }
    return sum;
  }

  void lnDensities(const Array2D<double>& data, const Array2D<double>& lnData, int first, int last,
                   double* out, int ld) const {
    checkReady();
    const int m = last - first + 1;
    if (m <= 0) return;
    forClusterColumns(K_, cols_, m, out, ld, [&](double* o, int j, std::size_t jj, std::size_t p) {
      const double c1 = p1_[p], c2 = p2_[p], c3 = p3_[p];
      const double* const x = &data.elt(first, j);
      if (incomplete_[jj]) {
        addObservedTerms(static_cast<Way>(way_[p]), o, x, &lnData.elt(first, j), m, c1, c2, c3);
        return;
      }
      switch (way_[p]) {
        case direct: {
          const double* const lx = &lnData.elt(first, j);
          for (int r = 0; r < m; ++r) o[r] += directTerm(x[r], lx[r], c1, c2, c3);
          break;
        }
        case saddlePoint:
          for (int r = 0; r < m; ++r) o[r] += saddleTerm(x[r], c1, c2, c3);
          break;
        default:
          for (int r = 0; r < m; ++r) o[r] += Law::Gamma::lpdf(x[r], c1, c2);
          break;
      }
    });
  }

 private:
  // direct: c1 = a - 1, c2 = 1/b, c3 = ln Gamma(a) + a ln b
  static double directTerm(double x, double lx, double am1, double invb, double c) {
    return am1 * lx - x * invb - c;
  }
  // saddle point: c1 = a - 1, c2 = b, c3 = E(a - 1) + ln sqrt(2 pi) + ln(a - 1)/2 + ln b
  static double saddleTerm(double x, double ap, double b, double c) {
    const double y = x / b;
    if (y > 1.7976931348623157e308) return -std::numeric_limits<double>::infinity();
    return -Funct::devianceTerm(ap, y) - c;
  }

  /** The terms of an incomplete column: a NaN x adds 0. */
  static void addObservedTerms(Way way, double* o, const double* x, const double* lx, int m,
                               double c1, double c2, double c3) {
    switch (way) {
      case direct:
        addObservedDirectTerms(o, x, lx, m, c1, c2, c3);
        break;
      case saddlePoint:
        for (int r = 0; r < m; ++r) {
          if (x[r] == x[r]) o[r] += saddleTerm(x[r], c1, c2, c3);
        }
        break;
      default:
        for (int r = 0; r < m; ++r) {
          if (x[r] == x[r]) o[r] += Law::Gamma::lpdf(x[r], c1, c2);
        }
        break;
    }
  }

  /** o[r] += directTerm(...) for the observed cells r < m, from the cached
   *  logarithms like a regular column. GCC turns the select of the scalar
   *  loop into a jump, taken at random, and vectorises neither: the lanes are
   *  spelled out with the compiler's vector extension (GCC, clang), each lane
   *  doing directTerm()'s operations in its order, and a NaN x (whose ln x is
   *  NaN too) clears its lane's term by the comparison mask x == x, as in
   *  GaussianKernel. Every value keeps its bits; other compilers take the
   *  scalar loop. */
  static void addObservedDirectTerms(double* o, const double* x, const double* lx, int m,
                                     double am1, double invb, double c) {
    int r = 0;
#if defined(__GNUC__)
    typedef double Lanes __attribute__((vector_size(4 * sizeof(double))));
    typedef long long Mask __attribute__((vector_size(4 * sizeof(long long))));
    const Lanes va = {am1, am1, am1, am1}, vb = {invb, invb, invb, invb}, vc = {c, c, c, c};
    for (; r + 4 <= m; r += 4) {
      Lanes vx, vl, vo;
      std::memcpy(&vx, x + r, sizeof vx);  // no alignment assumed
      std::memcpy(&vl, lx + r, sizeof vl);
      std::memcpy(&vo, o + r, sizeof vo);
      const Lanes t = va * vl - vx * vb - vc;
      const Mask seen = (Mask)(vx == vx);
      vo += (Lanes)((Mask)t & seen);
      std::memcpy(o + r, &vo, sizeof vo);
    }
#endif
    for (; r < m; ++r) {
      if (x[r] == x[r]) o[r] += directTerm(x[r], lx[r], am1, invb, c);
    }
  }

  void set(std::size_t o, double a, double b, bool regularColumn) {
    way_[o] = law;
    p1_[o] = a;
    p2_[o] = b;
    p3_[o] = 0.0;
    const bool valid = std::isfinite(a) && std::isfinite(b) && a > 0.0 && b > 0.0;
    if (!regularColumn || !valid) return;
    const double c = Funct::gammaLn(a) + a * std::log(b);
    const double lnMode = (a > 1.0) ? std::abs(std::log((a - 1.0) * b)) : 710.0;
    const double S = std::abs(a - 1.0) * (lnMode + 1.0) + std::abs(c) + a + 1.0;
    if (S <= kDirectBound) {
      way_[o] = direct;
      p1_[o] = a - 1.0;
      p2_[o] = 1.0 / b;
      p3_[o] = c;
    } else if (a > 1.0) {
      const double ap = a - 1.0;
      way_[o] = saddlePoint;
      p1_[o] = ap;
      p2_[o] = b;
      p3_[o] =
          Funct::gammaLnStirlingError(ap) + 0.9189385332046728 + 0.5 * std::log(ap) + std::log(b);
    }
  }
  void checkReady() const {
    if (!ready_) throwUnsizedKernel();
  }

  Range cols_;
  int K_ = 0;
  bool ready_ = false;
  std::vector<unsigned char> regular_, incomplete_;  // per data column
  // per (k, j), cluster-major: the way and its three constants
  std::vector<unsigned char> way_;
  std::vector<double> p1_, p2_, p3_;
};

}  // namespace hidden
}  // namespace ORB

#endif  // ORB_MODELS_GAMMAKERNEL_H
