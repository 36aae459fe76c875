/* GammaUtil: the weighted moments of the Gamma models (template parameter:
 * the component class), for every cluster k (column of tik) and variable j,
 * written into the cluster's record.
 *
 * initialMoments (robust, before the first estimation), per (k, j) in turn:
 *   (a NaN cell is unobserved: left out of every sum, weight included)
 *   m = sum t x~ / sum t with x~ = x if finite, else 0;
 *   l = sum t ln x' / sum t with x' = x if finite, else 1e-8 (zero or
 *       negative values are kept: their logarithm is -infinity or NaN);
 *   v = the weighted variance of x~ about its own weighted mean (NaN when
 *       sum t <= 0), as Stat::variance.
 *   m <= 0 or NaN, l NaN, v <= 0 or NaN throw Clust::estimationFail.
 *   The sums are over the rows of every process when they are spread
 *   (sdk/Reduction.h): the first estimate of all rows, whatever the split.
 * moments (plain, the M-step), per k: the means S / S_w, then the means of
 * the logarithms, then the biased variances about the new means
 * (S_2 - S_1^2 / S_w) / S_w, all with weights as they are (0 for a zero total
 * weight, NaN without rows). A non-finite moment, a mean <= 0 or a variance
 * <= 0 throws Clust::estimationFail after that point of the cluster was
 * written. The sums run over all clusters in one pass per data column for
 * m and l and one for v (ColumnSums), taking the logarithms from the
 * model's cache when it has one.
 *
 * mlShape: the root search of the shape equation (GammaShapeFunctions.h)
 * by Brent's method (Algo::BrentMethodFrom, tolerance 1e-8) on a bracket built from the moment
 * estimate x0 and the previous shape x1; x0 when the search fails.
 */
#ifndef ORB_MODELS_GAMMAUTIL_H
#define ORB_MODELS_GAMMAUTIL_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "ColumnSums.h"
#include "GaussianUtil.h"
#include "clustering/ClusteringVocabulary.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"
#include "sdk/Reduction.h"
#include "statistics/RootFinding.h"

namespace ORB {

namespace hidden {

/** Tolerance of the shape's root search. */
constexpr double kShapeTolerance = 1e-8;

/** The maximum-likelihood shape: the zero of the decreasing function f,
 *  searched by Brent's method (tolerance 1e-8) on a pair of
 *  points that brackets it. The pair is the moment estimate x0 and the
 *  previous shape x1 when f changes sign between them; otherwise x0 and the
 *  first of x0 2^m (or x0 2^-m) past the root. Started from x0 and x1
 *  without a sign change, the search falls back on the secant method, which
 *  in skewed clusters (shapes near 0.05) steps out of the domain or stalls,
 *  and two coinciding points end it at once: the moment estimate, up to 20
 *  times the root, would then be kept. Beyond 5e7 the tolerance is 8
 *  spacings of the doubles, 1e-8 being unreachable. Returns x0 when no root is found (a
 *  constant cluster, a NaN moment).
 *  @throw ORB::domain_error, as findZero, when x0 or x1 is outside
 *  [0, largest double]. */
template <class Function>
double mlShape(const IFunction<Function>& f, double x0, double x1) {
  if (x0 < f.xmin() || x0 > f.xmax() || x1 < f.xmin() || x1 > f.xmax()) {
    throw domain_error(
        errorMessage("BrentMethod", "An initial point is out of the domain", x0, x1));
  }
  const double f0 = f(x0);
  if (f0 == 0.0) return x0;
  if (!(std::abs(f0) < std::numeric_limits<double>::infinity())) return x0;
  // The values of f at the bracket's ends go to Brent's method with them:
  // each costs a digamma, a good part of the search.
  double lo = x0, hi = x1, flo = f0, fhi = f(x1);
  if (!(f0 * fhi < 0.0)) {
    // Geometric steps from x0 towards the root (f decreases): at most the
    // 2100 halvings or doublings that span the positive doubles.
    const double factor = (f0 > 0.0) ? 2.0 : 0.5;
    hi = x0;
    fhi = f0;
    bool bracketed = false;
    for (int step = 0; step < 2100 && !bracketed; ++step) {
      lo = hi;
      flo = fhi;
      hi = lo * factor;
      if (!(hi > 0.0) || hi > f.xmax()) break;
      fhi = f(hi);
      bracketed = f0 * fhi <= 0.0;
    }
    if (!bracketed) return x0;
  }
  // Above about 5e7 the doubles are further apart than 1e-8: Brent's test
  // could then only stop on an exact zero, and otherwise returns NaN after
  // its 1001 iterations. The tolerance is kept to a few spacings there.
  const double tol = std::max(kShapeTolerance, 8.0 * 2.220446049250313e-16 * std::max(lo, hi));
  const double a = Algo::BrentMethodFrom(f, lo, hi, flo, fhi, tol);
  return std::isfinite(a) ? a : x0;
}

}  // namespace hidden

template <class Component>
struct GammaUtil {
  template <class Components>
  static void initialMoments(Components& components, const Array2D<double>* p_tik) {
    if (components.empty()) return;
    const Array2D<double>& data = *components[components.firstIdx()]->p_data_;
    const Array2D<double>& tik = *p_tik;
    if (data.rows() != tik.rows()) {
      throw runtime_error(errorMessage("GammaUtil::initialMoments",
                                       "tik and data have different rows", tik.rows(),
                                       data.rows()));
    }
    const int firstRow = tik.firstIdxRows(), lastRow = tik.lastIdxRows();
    const int d = data.sizeCols();
    const std::size_t nbSum = static_cast<std::size_t>(tik.sizeCols()) * d;
    // Every (k, j)'s sums, then their totals over the rows of every process
    // when the rows are spread (Reduction::sum: nothing in one process, whose
    // sums keep their bits); the squared deviations likewise about the
    // means over every process.
    std::vector<double> totals(3 * nbSum, 0.0);
    for (int k = tik.firstIdxCols(), o = 0; k <= tik.lastIdxCols(); ++k) {
      for (int j = data.firstIdxCols(); j <= data.lastIdxCols(); ++j, ++o) {
        double sw = 0.0, s = 0.0, sl = 0.0;
        for (int i = firstRow; i <= lastRow; ++i) {
          const double x = data.elt(i, j);
          // An unobserved (NaN) cell is left out; other non-finite x replaced.
          const double t = std::isnan(x) ? 0.0 : tik.elt(i, k);
          const bool finite = std::isfinite(x);
          sw += t;
          s += (finite ? x : 0.0) * t;
          sl += t * std::log(finite ? x : 1e-8);
        }
        totals[3 * o] = sw;
        totals[3 * o + 1] = s;
        totals[3 * o + 2] = sl;
      }
    }
    Reduction::sum(totals.data(), static_cast<int>(totals.size()));
    std::vector<double> squares(nbSum, 0.0);
    for (int k = tik.firstIdxCols(), o = 0; k <= tik.lastIdxCols(); ++k) {
      for (int j = data.firstIdxCols(); j <= data.lastIdxCols(); ++j, ++o) {
        const double sw = totals[3 * o];
        if (!(sw > 0.0)) continue;
        // Stat::variance on the replaced values: weighted squared deviations
        // about their own weighted mean, over the rows of tik
        // (its own mean is m, the same sum divided by the same total).
        const double mw = totals[3 * o + 1] / sw;
        double sv = 0.0;
        for (int i = firstRow; i <= lastRow; ++i) {
          const double x = data.elt(i, j);
          if (std::isnan(x)) continue;
          const double e = (std::isfinite(x) ? x : 0.0) - mw;
          sv += tik.elt(i, k) * e * e;
        }
        squares[o] = sv;
      }
    }
    Reduction::sum(squares.data(), static_cast<int>(squares.size()));
    for (int k = tik.firstIdxCols(), o = 0; k <= tik.lastIdxCols(); ++k) {
      auto& P = *components[k]->p_param_;
      hidden::fitColumns(P.mean_, data.cols());
      hidden::fitColumns(P.meanLog_, data.cols());
      hidden::fitColumns(P.variance_, data.cols());
      for (int j = data.firstIdxCols(); j <= data.lastIdxCols(); ++j, ++o) {
        const double sw = totals[3 * o];
        const double m = totals[3 * o + 1] / sw;
        if (!(m > 0.0)) throw Clust::estimationFail;
        P.mean_.elt(j) = m;
        const double l = totals[3 * o + 2] / sw;
        if (std::isnan(l)) throw Clust::estimationFail;
        P.meanLog_.elt(j) = l;
        const double v = sw > 0.0 ? squares[o] / sw : std::numeric_limits<double>::quiet_NaN();
        if (!(v > 0.0)) throw Clust::estimationFail;
        P.variance_.elt(j) = v;
      }
    }
  }

  template <class Components>
  static void moments(Components& components, const Array2D<double>* p_tik) {
    if (components.empty()) return;
    hidden::ColumnSums sums(*components[components.firstIdx()]->p_data_, *p_tik, EstimationAids(),
                            "GammaUtil::moments");
    moments(components, sums);
  }

  template <class Components>
  static void moments(Components& components, hidden::ColumnSums& sums) {
    if (components.empty()) return;
    const Array2D<double>& data = *components[components.firstIdx()]->p_data_;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const bool noRow = sums.nbRow() <= 0;
    sums.sums(true);
    std::vector<double> mean(sums.sw.size()), meanLog(sums.sw.size());
    for (std::size_t o = 0; o < sums.sw.size(); ++o) {
      const double sw = sums.sw[o];
      mean[o] = noRow ? nan : (sw != 0.0 ? sums.sx[o] / sw : 0.0);
      meanLog[o] = noRow ? nan : (sw != 0.0 ? sums.slx[o] / sw : 0.0);
    }
    sums.centredSums(mean);
    const Range J = data.cols();
    for (int k = sums.firstCluster(); k < sums.firstCluster() + sums.nbCluster(); ++k) {
      auto& P = *components[k]->p_param_;
      hidden::fitColumns(P.mean_, J);
      hidden::fitColumns(P.meanLog_, J);
      hidden::fitColumns(P.variance_, J);
      bool ok = true;
      for (int j = J.firstIdx(); j <= J.lastIdx(); ++j) {
        const double m = mean[sums.index(k, j)];
        P.mean_.elt(j) = m;
        ok = ok && std::isfinite(m) && m > 0.0;
      }
      if (!ok) throw Clust::estimationFail;
      for (int j = J.firstIdx(); j <= J.lastIdx(); ++j) {
        const double l = meanLog[sums.index(k, j)];
        P.meanLog_.elt(j) = l;
        ok = ok && std::isfinite(l);
      }
      if (!ok) throw Clust::estimationFail;
      for (int j = J.firstIdx(); j <= J.lastIdx(); ++j) {
        const std::size_t o = sums.index(k, j);
        const double sw = sums.sw[o], s1 = sums.s1[o], s2 = sums.s2[o];
        const double v = noRow ? nan : (sw != 0.0 ? (s2 - s1 * s1 / sw) / sw : 0.0);
        P.variance_.elt(j) = v;
        ok = ok && std::isfinite(v) && v > 0.0;
      }
      if (!ok) throw Clust::estimationFail;
    }
  }
};

}  // namespace ORB

#endif  // ORB_MODELS_GAMMAUTIL_H
