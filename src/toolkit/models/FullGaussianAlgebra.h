/* The dense linear algebra of the full-covariance Gaussian models
 * (Gaussian_Ck, Gaussian_C): small d x d matrices stored column major in
 * plain arrays, entry (j, l) at j + l d (0-based).
 *
 *   cholesky           Sigma = L L', L lower triangular (the upper part set to 0);
 *                      false when a pivot is not a positive finite number
 *                      (Sigma not positive definite);
 *   invertLower        U = L^{-1}, lower triangular, so that the squared
 *                      Mahalanobis distance is |U (x - mu)|^2;
 *   observedLnDensity  the log-density of a row's observed cells under
 *                      N(mu, Sigma): the law of the observed sub-vector,
 *                      whose covariance is the sub-matrix of Sigma; with
 *                      `fill`, also the conditional means of the missing cells
 *                      given the observed ones, mu_M + Sigma_MO Sigma_OO^{-1}
 *                      (x_O - mu_O), and their conditional covariance
 *                      Sigma_MM - Sigma_MO Sigma_OO^{-1} Sigma_OM (the E-step
 *                      of EM for the multivariate normal with missing values,
 *                      Little and Rubin 2002, chapter 11).
 *
 * Nothing here allocates: the callers hand the scratch (ObservedScratch).
 */
#ifndef ORB_MODELS_FULLGAUSSIANALGEBRA_H
#define ORB_MODELS_FULLGAUSSIANALGEBRA_H

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace ORB {
namespace hidden {

/** ln(2 pi) / 2. */
const double kLnSqrt2Pi = 0.9189385332046728;

/** L with L L' = A (d x d, column major), the strict upper part of L set to
 *  0; false (L partial) when A is not numerically positive definite. With
 *  p_pivot, the 0-based index of the first failing pivot (d when none). */
inline bool cholesky(const double* A, int d, double* L, int* p_pivot = nullptr) {
  for (int l = 0; l < d; ++l)
    for (int j = 0; j < l; ++j) L[j + static_cast<std::size_t>(l) * d] = 0.0;
  for (int j = 0; j < d; ++j) {
    double s = A[j + static_cast<std::size_t>(j) * d];
    for (int l = 0; l < j; ++l) {
      const double v = L[j + static_cast<std::size_t>(l) * d];
      s -= v * v;
    }
    if (!(s > 0.0) || !std::isfinite(s)) {
      if (p_pivot) *p_pivot = j;
      return false;
    }
    const double pivot = std::sqrt(s);
    L[j + static_cast<std::size_t>(j) * d] = pivot;
    for (int i = j + 1; i < d; ++i) {
      double t = A[i + static_cast<std::size_t>(j) * d];
      for (int l = 0; l < j; ++l)
        t -= L[i + static_cast<std::size_t>(l) * d] * L[j + static_cast<std::size_t>(l) * d];
      L[i + static_cast<std::size_t>(j) * d] = t / pivot;
    }
  }
  if (p_pivot) *p_pivot = d;
  return true;
}

/** U = L^{-1} for a lower triangular L with a nonzero diagonal (column by
 *  column forward substitution); the strict upper part of U set to 0. */
inline void invertLower(const double* L, int d, double* U) {
  for (std::size_t o = 0; o < static_cast<std::size_t>(d) * d; ++o) U[o] = 0.0;
  for (int c = 0; c < d; ++c) {
    U[c + static_cast<std::size_t>(c) * d] = 1.0 / L[c + static_cast<std::size_t>(c) * d];
    for (int i = c + 1; i < d; ++i) {
      double s = 0.0;
      for (int l = c; l < i; ++l)
        s -= L[i + static_cast<std::size_t>(l) * d] * U[l + static_cast<std::size_t>(c) * d];
      U[i + static_cast<std::size_t>(c) * d] = s / L[i + static_cast<std::size_t>(i) * d];
    }
  }
}

/** sum_j ln L_jj: half the log-determinant of L L'. */
inline double halfLnDet(const double* L, int d) {
  double s = 0.0;
  for (int j = 0; j < d; ++j) s += std::log(L[j + static_cast<std::size_t>(j) * d]);
  return s;
}

/** The scratch of observedLnDensity for data sets of up to d variables,
 *  sized once (never in a loop over the rows). */
struct ObservedScratch {
  std::vector<double> values;
  std::vector<int> index;
  void reserve(int d) {
    const std::size_t dd = static_cast<std::size_t>(d > 0 ? d : 0);
    if (values.size() < 2 * dd * dd + 3 * dd) values.resize(2 * dd * dd + 3 * dd);
    if (index.size() < 2 * dd) index.resize(2 * dd);
  }
};

/** ln f(x_O) of the observed (non-NaN) cells x_O of the row x (d cells,
 *  `stride` apart) under N(mu, Sigma): 0 when no cell is observed, -infinity
 *  when Sigma_OO is not positive definite. With `fill` (d values) the row
 *  with its missing cells replaced by their conditional means, and with
 *  `condCov` (d x d) the conditional covariance of the missing cells in their
 *  rows and columns, 0 elsewhere. `scratch` must be reserved for d. */
inline double observedLnDensity(const double* x, std::size_t stride, const double* mu,
                                const double* sigma, int d, ObservedScratch& scratch,
                                double* fill = nullptr, double* condCov = nullptr) {
  int* const obs = scratch.index.data();
  int* const mis = obs + d;
  int nbObs = 0, nbMis = 0;
  for (int j = 0; j < d; ++j) {
    const double v = x[j * stride];
    if (v == v)
      obs[nbObs++] = j;
    else
      mis[nbMis++] = j;
  }
  double* const S = scratch.values.data();                // Sigma_OO, then L
  double* const L = S + static_cast<std::size_t>(d) * d;  // its factor
  double* const e = L + static_cast<std::size_t>(d) * d;  // x_O - mu_O, solved
  double* const v = e + d;                                // one column of Sigma_OM
  for (int b = 0; b < nbObs; ++b)
    for (int a = 0; a < nbObs; ++a)
      S[a + static_cast<std::size_t>(b) * nbObs] =
          sigma[obs[a] + static_cast<std::size_t>(obs[b]) * d];
  if (condCov) {
    for (std::size_t o = 0; o < static_cast<std::size_t>(d) * d; ++o) condCov[o] = 0.0;
  }
  if (nbObs > 0 && !cholesky(S, nbObs, L)) {
    if (fill) {
      for (int j = 0; j < d; ++j) fill[j] = std::numeric_limits<double>::quiet_NaN();
    }
    return -std::numeric_limits<double>::infinity();
  }
  // e := L^{-1} (x_O - mu_O); the quadratic form is |e|^2.
  double quad = 0.0;
  for (int a = 0; a < nbObs; ++a) {
    double t = x[obs[a] * stride] - mu[obs[a]];
    for (int b = 0; b < a; ++b) t -= L[a + static_cast<std::size_t>(b) * nbObs] * e[b];
    e[a] = t / L[a + static_cast<std::size_t>(a) * nbObs];
    quad += e[a] * e[a];
  }
  const double lnDensity = -0.5 * quad - halfLnDet(L, nbObs) - nbObs * kLnSqrt2Pi;
  if (!fill) return lnDensity;
  for (int a = 0; a < nbObs; ++a) fill[obs[a]] = x[obs[a] * stride];
  // With w_m := L^{-1} Sigma_Om, the conditional mean of cell m is
  // mu_m + w_m' e and the conditional covariance of (m, m') is
  // Sigma_mm' - w_m' w_m'. The w_m are kept in the columns of S (no longer
  // needed) when the covariance is asked for.
  double* const W = S;
  for (int c = 0; c < nbMis; ++c) {
    const int m = mis[c];
    double* const w = condCov ? W + static_cast<std::size_t>(c) * (nbObs > 0 ? nbObs : 1) : v;
    double mean = mu[m];
    for (int a = 0; a < nbObs; ++a) {
      double t = sigma[obs[a] + static_cast<std::size_t>(m) * d];
      for (int b = 0; b < a; ++b) t -= L[a + static_cast<std::size_t>(b) * nbObs] * w[b];
      w[a] = t / L[a + static_cast<std::size_t>(a) * nbObs];
      mean += w[a] * e[a];
    }
    fill[m] = mean;
  }
  if (condCov) {
    for (int c = 0; c < nbMis; ++c)
      for (int c2 = 0; c2 <= c; ++c2) {
        const double* const w = W + static_cast<std::size_t>(c) * (nbObs > 0 ? nbObs : 1);
        const double* const w2 = W + static_cast<std::size_t>(c2) * (nbObs > 0 ? nbObs : 1);
        double s = sigma[mis[c] + static_cast<std::size_t>(mis[c2]) * d];
        for (int a = 0; a < nbObs; ++a) s -= w[a] * w2[a];
        condCov[mis[c] + static_cast<std::size_t>(mis[c2]) * d] = s;
        condCov[mis[c2] + static_cast<std::size_t>(mis[c]) * d] = s;
      }
  }
  return lnDensity;
}

}  // namespace hidden
}  // namespace ORB

#endif  // ORB_MODELS_FULLGAUSSIANALGEBRA_H
