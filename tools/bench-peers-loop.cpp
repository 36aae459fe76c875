// The reference of make bench-peers: a hand-written single-thread loop of
// one SEM iteration of the diagonal Gaussian mixture (the arithmetic of
// Gaussian_sjk), on raw column-major arrays, compiled by Rcpp::sourceCpp()
// with the same compiler flags R gives the package.
//
//   S-step  one uniform per sample, label = first k whose cumulated t_ik
//           reaches it; tik := the partition's indicator;
//   p-step  p_k = sum_i t_ik / n;
//   M-step  by label (tik is 0/1): mu = S / S_w, then
//           sigma^2 = (S_2 - S_1^2 / S_w) / S_w about mu;
//   E-step  log-densities -(ln sigma + ln sqrt(2 pi) + z^2 / 2) in blocks of
//           2048 rows, log-sum-exp normalisation, log-likelihood.
//
// The generator is the standard library's MT19937 (Matsumoto and Nishimura
// 1998), as the package's; the time of a call is all the reference needs.
#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

const int kBlock = 2048;
const double kLowest = -1.7976931348623157e308;
const double kLnSqrt2Pi = 0.9189385332046728;  // ln sqrt(2 pi)

struct Loop {
  int n, d, K;
  const double* x;          // n x d
  std::vector<double> tik;  // n x K
  std::vector<int> zi;      // n, 0-based
  std::vector<double> pk, mu, sigma, c, block;
  double lnLikelihood = 0.0;
  std::mt19937 gen;

  Loop(const double* x_, int n_, int d_, int K_, unsigned seed)
      : n(n_), d(d_), K(K_), x(x_), tik(std::size_t(n_) * K_), zi(n_), pk(K_, 1.0 / K_),
        mu(std::size_t(K_) * d_), sigma(std::size_t(K_) * d_), c(std::size_t(K_) * d_),
        block(std::size_t(K_) * kBlock), gen(seed) {}

  void indicator() {
    std::fill(tik.begin(), tik.end(), 0.0);
    for (int i = 0; i < n; ++i) tik[std::size_t(zi[i]) * n + i] = 1.0;
  }

  void sStep() {
    for (int i = 0; i < n; ++i) {
      // (0, 1) open at both ends from one 32-bit word, as the package draws it
      const double u = (static_cast<double>(gen()) + 0.5) * 2.3283064365386963e-10;  // 2^-32
      int label = K - 1;
      double cumulated = 0.0;
      for (int k = 0; k < K - 1; ++k) {
        cumulated += tik[std::size_t(k) * n + i];
        if (cumulated >= u) {
          label = k;
          break;
        }
      }
      zi[i] = label;
    }
    indicator();
  }

  void pStep() {
    for (int k = 0; k < K; ++k) {
      double s = 0.0;
      for (int i = 0; i < n; ++i) s += tik[std::size_t(k) * n + i];
      if (s == 0.0) Rcpp::stop("an empty cluster");
      pk[k] = s / n;
    }
  }

  void mStep() {
    const std::size_t size = std::size_t(K) * d;
    std::vector<double> sw(size, 0.0), sx(size, 0.0), s1(size, 0.0), s2(size, 0.0);
    for (int j = 0; j < d; ++j) {
      const double* xj = x + std::size_t(j) * n;
      for (int i = 0; i < n; ++i) {
        const std::size_t o = std::size_t(zi[i]) * d + j;
        sw[o] += 1.0;
        sx[o] += xj[i];
      }
    }
    for (std::size_t o = 0; o < size; ++o) mu[o] = sx[o] / sw[o];
    for (int j = 0; j < d; ++j) {
      const double* xj = x + std::size_t(j) * n;
      for (int i = 0; i < n; ++i) {
        const std::size_t o = std::size_t(zi[i]) * d + j;
        const double e = xj[i] - mu[o];
        s1[o] += e;
        s2[o] += e * e;
      }
    }
    for (std::size_t o = 0; o < size; ++o) {
      sigma[o] = std::sqrt((s2[o] - s1[o] * s1[o] / sw[o]) / sw[o]);
      c[o] = std::log(sigma[o]) + kLnSqrt2Pi;
    }
  }

  void eStep() {
    double sumLn = 0.0;
    for (int first = 0; first < n; first += kBlock) {
      const int m = std::min(kBlock, n - first);
      for (int k = 0; k < K; ++k) {
        double* o = block.data() + std::size_t(k) * kBlock;
        for (int r = 0; r < m; ++r) o[r] = 0.0;
        for (int j = 0; j < d; ++j) {
          const std::size_t p = std::size_t(k) * d + j;
          const double* xj = x + std::size_t(j) * n + first;
          const double mukj = mu[p], skj = sigma[p], ckj = c[p];
          for (int r = 0; r < m; ++r) {
            const double z = (xj[r] - mukj) / skj;
            o[r] += -(ckj + 0.5 * z * z);
          }
        }
      }
      for (int r = 0; r < m; ++r) {
        double max = kLowest;
        for (int k = 0; k < K; ++k) max = std::max(max, block[std::size_t(k) * kBlock + r]);
        double sum = 0.0;
        for (int k = 0; k < K; ++k) {
          double& v = block[std::size_t(k) * kBlock + r];
          const double s = v - max;
          v = s < -745.2 ? 0.0 : std::exp(s);
          sum += v * pk[k];
        }
        const double inverse = 1.0 / sum;
        for (int k = 0; k < K; ++k)
          tik[std::size_t(k) * n + first + r] = block[std::size_t(k) * kBlock + r] * pk[k] * inverse;
        sumLn += std::log(sum) + max;
      }
    }
    lnLikelihood = sumLn;
  }
};

}  // namespace

//' nbIter SEM iterations of the diagonal Gaussian mixture from the labels z
//' (1..K); returns the log-likelihood and the proportions.
// [[Rcpp::export]]
Rcpp::List handSem(Rcpp::NumericMatrix X, Rcpp::IntegerVector z, int K, int nbIter, int seed) {
  const int n = X.nrow(), d = X.ncol();
  Loop loop(X.begin(), n, d, K, static_cast<unsigned>(seed));
  for (int i = 0; i < n; ++i) loop.zi[i] = z[i] - 1;
  loop.indicator();
  loop.pStep();
  loop.mStep();
  loop.eStep();
  for (int iter = 0; iter < nbIter; ++iter) {
    loop.sStep();
    loop.pStep();
    loop.mStep();
    loop.eStep();
  }
  return Rcpp::List::create(Rcpp::Named("lnLikelihood") = loop.lnLikelihood,
                            Rcpp::Named("proportions") = loop.pk);
}
