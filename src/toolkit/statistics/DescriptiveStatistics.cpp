#include "DescriptiveStatistics.h"

#include <cmath>
#include <limits>

#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"

namespace ORB {
namespace Stat {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline bool emptyRows(const Array2D<double>& V) { return V.rows().size() <= 0; }

// Runs after the empty-rows test in each caller, so a V without rows gives NaN instead of this
// exception, whatever the range of w.
void checkRanges(const Array2D<double>& V, const Array2DVector<double>& w) {
  if (V.rows().firstIdx() != w.range().firstIdx() || V.rows().lastIdx() != w.range().lastIdx()) {
    throw runtime_error(errorMessage("wmeanSafe", "V.range()!=w.range()"));
  }
}
}  // namespace

Array2DPoint<double> meanSafe(const Array2D<double>& V, const Array2DVector<double>& w) {
  Array2DPoint<double> result(V.cols());
  const Range I = V.rows();
  for (int j = V.cols().firstIdx(); j <= V.cols().lastIdx(); ++j) {
    if (emptyRows(V)) {
      result.elt(j) = kNaN;
      continue;
    }
    checkRanges(V, w);
    double sw = 0.0, s = 0.0;
    for (int i = I.firstIdx(); i <= I.lastIdx(); ++i) {
      const double x = V.elt(i, j), wi = w.elt(i);
      // A skipped row must leave both sums untouched, or its weight would still dilute the mean.
      // Values 1, NaN, 3 with weights 1, 5, -1 give sw = 2 and s = 4, hence a mean of 2.
      if (std::isnan(x) || std::isnan(wi)) continue;
      sw += std::abs(wi);
      s += std::abs(wi) * x;
    }
    result.elt(j) = (sw != 0.0) ? s / sw : 0.0;
  }
  return result;
}

Array2DPoint<double> varianceWithFixedMeanSafe(const Array2D<double>& V,
                                               const Array2DVector<double>& w,
                                               const Array2DPoint<double>& mu, bool unbiased) {
  Array2DPoint<double> result(V.cols());
  const Range I = V.rows();
  for (int j = V.cols().firstIdx(); j <= V.cols().lastIdx(); ++j) {
    if (emptyRows(V)) {
      result.elt(j) = kNaN;
      continue;
    }
    checkRanges(V, w);
    const double m = mu.elt(j);
    double sw = 0.0, s1 = 0.0, sww = 0.0, s2 = 0.0;
    for (int i = I.firstIdx(); i <= I.lastIdx(); ++i) {
      const double x = V.elt(i, j), wi = w.elt(i);
      if (std::isnan(x) || std::isnan(wi)) continue;
      const double a = std::abs(wi), e = x - m;
      sw += a;
      s1 += a * e;
      sww += a * a;
      s2 += a * e * e;
    }
    if (unbiased) {
      result.elt(j) = (sw * sw - sww > 0.0) ? (s2 - s1 * s1 / sw) / (sw - sww / sw) : 0.0;
    } else {
      result.elt(j) = (sw != 0.0) ? (s2 - s1 * s1 / sw) / sw : 0.0;
    }
  }
  return result;
}

Array2DPoint<double> mean(const Array2D<double>& V, const Array2DVector<double>& w) {
  Array2DPoint<double> result(V.cols());
  const Range I = V.rows();
  for (int j = V.cols().firstIdx(); j <= V.cols().lastIdx(); ++j) {
    if (emptyRows(V)) {
      result.elt(j) = kNaN;
      continue;
    }
    double sw = 0.0, s = 0.0;
    for (int i = I.firstIdx(); i <= I.lastIdx(); ++i) {
      // Signed weights may cancel, and a total of exactly 0 then gives 0 below. A NaN in a row
      // spreads to the column's result.
      sw += w.elt(i);
      s += w.elt(i) * V.elt(i, j);
    }
    result.elt(j) = (sw != 0.0) ? s / sw : 0.0;
  }
  return result;
}

Array2DPoint<double> varianceWithFixedMean(const Array2D<double>& V, const Array2DVector<double>& w,
                                           const Array2DPoint<double>& mu) {
  Array2DPoint<double> result(V.cols());
  const Range I = V.rows();
  for (int j = V.cols().firstIdx(); j <= V.cols().lastIdx(); ++j) {
    if (emptyRows(V)) {
      result.elt(j) = kNaN;
      continue;
    }
    const double m = mu.elt(j);
    double sw = 0.0, s1 = 0.0, s2 = 0.0;
    for (int i = I.firstIdx(); i <= I.lastIdx(); ++i) {
      const double e = V.elt(i, j) - m;
      sw += w.elt(i);
      s1 += w.elt(i) * e;
      s2 += w.elt(i) * e * e;
    }
    // The offset correction keeps this equal, up to rounding, to the variance about the weighted
    // mean even when mu differs from it.
    result.elt(j) = (sw != 0.0) ? (s2 - s1 * s1 / sw) / sw : 0.0;
  }
  return result;
}

double variance(const Array2DVector<double>& x, const Array2DVector<double>& w) {
  const int first = w.firstIdx(), last = w.lastIdx();
  double sw = 0.0;
  for (int i = first; i <= last; ++i) sw += w.elt(i);
  // Written as a negation so that a NaN total also returns NaN here.
  if (!(sw > 0.0)) return kNaN;
  double s = 0.0;
  // The loops follow the indices of w, so x must hold a value at each of them.
  for (int i = first; i <= last; ++i) s += x.elt(i) * w.elt(i);
  const double m = s / sw;
  double v = 0.0;
  for (int i = first; i <= last; ++i) {
    const double e = x.elt(i) - m;
    v += w.elt(i) * e * e;
  }
  return v / sw;
}

double meanSafe(const Array2DVector<double>& x) {
  int c = 0;
  double s = 0.0;
  for (int i = x.firstIdx(); i <= x.lastIdx(); ++i) {
    if (std::isfinite(x.elt(i))) {
      ++c;
      s += x.elt(i);
    }
  }
  return (c < 1) ? kNaN : s / c;
}

double varianceSafe(const Array2DVector<double>& x) {
  int c = 0;
  for (int i = x.firstIdx(); i <= x.lastIdx(); ++i) {
    if (std::isfinite(x.elt(i))) ++c;
  }
  // Returns before the final division, which would otherwise have a zero count.
  if (c < 1) return kNaN;
  const double m = meanSafe(x);
  double s = 0.0;
  for (int i = x.firstIdx(); i <= x.lastIdx(); ++i) {
    const double e = x.elt(i) - m;
    const double term = e * e;
    // An infinite or NaN x gives a term that is not finite, so this test drops the values that the
    // count above left out.
    if (std::isfinite(term)) s += term;
  }
  return s / c;
}

Array2DPoint<double> sum(const Array2D<double>& V) {
  Array2DPoint<double> result(V.cols());
  for (int j = V.cols().firstIdx(); j <= V.cols().lastIdx(); ++j) {
    double s = 0.0;
    for (int i = V.rows().firstIdx(); i <= V.rows().lastIdx(); ++i) s += V.elt(i, j);
    result.elt(j) = s;
  }
  return result;
}

Array2DPoint<double> mean(const Array2D<double>& V) {
  Array2DPoint<double> result(sum(V));
  const int n = V.rows().size();
  for (int j = V.cols().firstIdx(); j <= V.cols().lastIdx(); ++j) {
    // n counts all rows, including those holding NaN, which make the column's mean NaN.
    result.elt(j) = (n > 0) ? result.elt(j) / n : kNaN;
  }
  return result;
}

}  // namespace Stat
}  // namespace ORB
