// The reference of make bench-peers: a hand-written loop of SEM or EM
// iterations of the diagonal Gaussian mixture (the arithmetic of
// Gaussian_sjk), on raw column-major arrays, threaded with OpenMP over
// blocks of 2048 rows like the package. Compiled by Rcpp::sourceCpp(), once
// with the flags R gives packages and once at -O3 as the toolkit's
// benchmarks are.
//
//   S-step  one uniform per sample from a SplitMix64 stream per block,
//           label = first k whose cumulated t_ik reaches it; tik := the
//           partition's indicator;
//   p-step  p_k = sum_i t_ik / n (partial sums per block);
//   M-step  SEM: by label (tik is 0/1); EM: weighted by every t_ik;
//           mu = S / S_w, then sigma^2 = (S_2 - S_1^2 / S_w) / S_w about mu
//           (partial sums per block, added in block order);
//   E-step  log-densities -(ln sigma + ln sqrt(2 pi) + z^2 / 2) per block,
//           log-sum-exp normalisation, log-likelihood.
#include <Rcpp.h>
#ifdef _OPENMP
#include <omp.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

const int kBlock = 2048;
const double kLowest = -1.7976931348623157e308;
const double kLnSqrt2Pi = 0.9189385332046728;  // ln sqrt(2 pi)

std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

int threadIndex() {
#ifdef _OPENMP
  return omp_get_thread_num();
#else
  return 0;
#endif
}

struct Loop {
  int n, d, K, nbBlock, threads;
  const double* x;          // n x d
  std::vector<double> tik;  // n x K
  std::vector<int> zi;      // n, 0-based
  std::vector<double> pk, mu, sigma, c, block, partial, blockLn;
  double lnLikelihood = 0.0;
  std::uint64_t key;

  Loop(const double* x_, int n_, int d_, int K_, int threads_, unsigned seed)
      : n(n_), d(d_), K(K_), nbBlock((n_ + kBlock - 1) / kBlock), threads(threads_), x(x_),
        tik(std::size_t(n_) * K_), zi(n_), pk(K_, 1.0 / K_), mu(std::size_t(K_) * d_),
        sigma(std::size_t(K_) * d_), c(std::size_t(K_) * d_),
        block(std::size_t(K_) * kBlock * threads_), partial(std::size_t(nbBlock) * K_ * d_ * 3),
        blockLn(nbBlock), key(mix(seed)) {}

  void indicator() {
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
    for (int b = 0; b < nbBlock; ++b) {
      const int first = b * kBlock, last = std::min(n, first + kBlock);
      for (int k = 0; k < K; ++k)
        for (int i = first; i < last; ++i) tik[std::size_t(k) * n + i] = zi[i] == k;
    }
  }

  void sStep() {
    key = mix(key + 1);
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
    for (int b = 0; b < nbBlock; ++b) {
      std::uint64_t state = mix(key + (b + 1) * 0xd1b54a32d192ed03ull);
      const int first = b * kBlock, last = std::min(n, first + kBlock);
      for (int i = first; i < last; ++i) {
        state += 0x9e3779b97f4a7c15ull;
        const double u = (static_cast<double>(mix(state) >> 11) + 0.5) * 1.1102230246251565e-16;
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
    }
    indicator();
  }

  void pStep() {
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
    for (int b = 0; b < nbBlock; ++b) {
      const int first = b * kBlock, last = std::min(n, first + kBlock);
      for (int k = 0; k < K; ++k) {
        double s = 0.0;
        for (int i = first; i < last; ++i) s += tik[std::size_t(k) * n + i];
        partial[std::size_t(b) * K + k] = s;
      }
    }
    for (int k = 0; k < K; ++k) {
      double s = 0.0;
      for (int b = 0; b < nbBlock; ++b) s += partial[std::size_t(b) * K + k];
      if (s == 0.0) Rcpp::stop("an empty cluster");
      pk[k] = s / n;
    }
  }

  // Sums of one block into q (sw, then sx or s1, then s2; K x d each).
  void blockSums(int b, bool byLabel, bool centred, double* q) const {
    const std::size_t size = std::size_t(K) * d;
    std::fill(q, q + 3 * size, 0.0);
    const int first = b * kBlock, last = std::min(n, first + kBlock);
    for (int j = 0; j < d; ++j) {
      const double* xj = x + std::size_t(j) * n;
      if (byLabel) {  // one pass per column, each row added to its label's sums
        for (int i = first; i < last; ++i) {
          const std::size_t o = std::size_t(zi[i]) * d + j;
          const double e = centred ? xj[i] - mu[o] : xj[i];
          q[o] += 1.0;
          q[size + o] += e;
          q[2 * size + o] += e * e;
        }
        continue;
      }
      for (int k = 0; k < K; ++k) {
        const std::size_t o = std::size_t(k) * d + j;
        const double m = mu[o];
        const double* t = tik.data() + std::size_t(k) * n;
        double a0 = 0.0, a1 = 0.0, a2 = 0.0;
        for (int i = first; i < last; ++i) {
          const double e = centred ? xj[i] - m : xj[i];
          a0 += t[i];
          a1 += t[i] * e;
          a2 += t[i] * e * e;
        }
        q[o] = a0;
        q[size + o] = a1;
        q[2 * size + o] = a2;
      }
    }
  }

  void sums(bool byLabel, bool centred, std::vector<double>& total) {
    const std::size_t size = std::size_t(K) * d;
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
    for (int b = 0; b < nbBlock; ++b) blockSums(b, byLabel, centred, partial.data() + 3 * size * b);
    total.assign(3 * size, 0.0);
    for (int b = 0; b < nbBlock; ++b)
      for (std::size_t o = 0; o < 3 * size; ++o) total[o] += partial[3 * size * b + o];
  }

  void mStep(bool byLabel) {
    const std::size_t size = std::size_t(K) * d;
    std::vector<double> s;
    sums(byLabel, false, s);
    for (std::size_t o = 0; o < size; ++o) mu[o] = s[size + o] / s[o];
    sums(byLabel, true, s);
    for (std::size_t o = 0; o < size; ++o) {
      sigma[o] = std::sqrt((s[2 * size + o] - s[size + o] * s[size + o] / s[o]) / s[o]);
      c[o] = std::log(sigma[o]) + kLnSqrt2Pi;
    }
  }

  void eStep() {
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
    for (int b = 0; b < nbBlock; ++b) {
      double* const blk = block.data() + std::size_t(K) * kBlock * threadIndex();
      const int first = b * kBlock, m = std::min(kBlock, n - first);
      for (int k = 0; k < K; ++k) {
        double* o = blk + std::size_t(k) * kBlock;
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
      double sumLn = 0.0;
      for (int r = 0; r < m; ++r) {
        double max = kLowest;
        for (int k = 0; k < K; ++k) max = std::max(max, blk[std::size_t(k) * kBlock + r]);
        double sum = 0.0;
        for (int k = 0; k < K; ++k) {
          double& v = blk[std::size_t(k) * kBlock + r];
          const double s = v - max;
          v = s < -745.2 ? 0.0 : std::exp(s);
          sum += v * pk[k];
        }
        const double inverse = 1.0 / sum;
        for (int k = 0; k < K; ++k)
          tik[std::size_t(k) * n + first + r] = blk[std::size_t(k) * kBlock + r] * pk[k] * inverse;
        sumLn += std::log(sum) + max;
      }
      blockLn[b] = sumLn;
    }
    double s = 0.0;
    for (int b = 0; b < nbBlock; ++b) s += blockLn[b];
    lnLikelihood = s;
  }
};

}  // namespace

//' nbIter SEM (em = FALSE) or EM iterations of the diagonal Gaussian mixture
//' from the labels z (1..K) on `threads` threads; returns the
//' log-likelihood and the proportions.
// [[Rcpp::export]]
Rcpp::List handLoop(Rcpp::NumericMatrix X, Rcpp::IntegerVector z, int K, int nbIter, int seed,
                    bool em, int threads) {
  const int n = X.nrow(), d = X.ncol();
  Loop loop(X.begin(), n, d, K, std::max(1, threads), static_cast<unsigned>(seed));
  for (int i = 0; i < n; ++i) loop.zi[i] = z[i] - 1;
  loop.indicator();
  loop.pStep();
  loop.mStep(true);
  loop.eStep();
  for (int iter = 0; iter < nbIter; ++iter) {
    if (!em) loop.sStep();
    loop.pStep();
    loop.mStep(!em);
    loop.eStep();
  }
  return Rcpp::List::create(Rcpp::Named("lnLikelihood") = loop.lnLikelihood,
                            Rcpp::Named("proportions") = loop.pk);
}
