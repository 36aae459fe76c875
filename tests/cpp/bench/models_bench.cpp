// One SEM iteration's steps (E, S, M) of a mixture model through the real
// composer, each timed beside a hand-written loop of the same arithmetic on
// raw arrays in the same run, and the ratio composer / hand loop.
//
// The composer drives the model through ModelIngredient, which forwards the
// slots as the package's bridge does. Each step is timed several times,
// alternating composer and hand loop, and the fastest run of each is kept;
// machines are shared and noisy, so only ratios from one run are compared.
//
// Case 5 times the E- and M-steps on data with 10% of the cells missing
// (Gaussian, Gamma, categorical and count models)
// beside the same steps on the complete data, interleaved (min and median).
//
// Case 4 times one SEM iteration of the categorical model beside one of the
// Gaussian model on data of the same size, interleaved, and prints the min
// and the median of each and the ratio categorical / Gaussian.
//
//   models_bench [repetitions [case]]   case 1 to 5 runs that case only
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "models/ModelIngredient.h"
#include "statistics/Statistics.h"

namespace {

using namespace ORB;
using Clock = std::chrono::steady_clock;

double seconds(const std::function<void()>& f) {
  const Clock::time_point start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

const int kBlock = 2048;  // rows per block of the hand-written E-step
const double kLowest = -1.7976931348623157e308;

/** Raw state of the hand-written loops: column-major arrays. */
struct Raw {
  int n, d, K;
  std::vector<double> x, lx;      // n x d data and its logarithms (Gamma)
  std::vector<double> tik;        // n x K
  std::vector<int> zi;            // n
  std::vector<double> pk;         // K
  std::vector<double> p1, p2, c;  // K x d parameters and constant
  std::vector<double> block;      // K x kBlock
  double lnLikelihood = 0.0;
  RandomGenerator gen{5489u};

  Raw(int n_, int d_, int K_)
      : n(n_),
        d(d_),
        K(K_),
        x(std::size_t(n_) * d_),
        tik(std::size_t(n_) * K_),
        zi(n_),
        pk(K_),
        p1(std::size_t(K_) * d_),
        p2(std::size_t(K_) * d_),
        c(std::size_t(K_) * d_),
        block(std::size_t(K_) * kBlock) {}
  double* col(std::vector<double>& v, int j) { return v.data() + std::size_t(j) * n; }

  /** Normalisation of one block of log-densities (the E-step's second half). */
  void normalise(int first, int m) {
    double* const c = block.data();
    double* const t = tik.data();
    const double* const p = pk.data();
    int* const z = zi.data();
    double sumLn = lnLikelihood;
    for (int r = 0; r < m; ++r) {
      double max = kLowest;
      int label = 1;
      for (int k = 0; k < K; ++k)
        if (c[std::size_t(k) * kBlock + r] > max) {
          max = c[std::size_t(k) * kBlock + r];
          label = k + 1;
        }
      z[first + r] = label;
      double sum = 0.0;
      for (int k = 0; k < K; ++k) {
        double& v = c[std::size_t(k) * kBlock + r];
        const double s = v - max;
        v = s < -745.2 ? 0.0 : std::exp(s);
        sum += v * p[k];
      }
      const double inverse = 1.0 / sum;
      for (int k = 0; k < K; ++k)
        t[std::size_t(k) * n + first + r] = c[std::size_t(k) * kBlock + r] * p[k] * inverse;
      sumLn = (std::log(sum) + max) + sumLn;
    }
    lnLikelihood = sumLn;
  }

  template <class Term>
  void eStep(Term term) {
    lnLikelihood = 0.0;
    for (int first = 0; first < n; first += kBlock) {
      const int m = std::min(kBlock, n - first);
      for (int k = 0; k < K; ++k) {
        double* o = block.data() + std::size_t(k) * kBlock;
        for (int r = 0; r < m; ++r) o[r] = 0.0;
        for (int j = 0; j < d; ++j) {
          const std::size_t p = std::size_t(k) * d + j;
          const double* xj = x.data() + std::size_t(j) * n + first;
          const double* lj = lx.empty() ? nullptr : lx.data() + std::size_t(j) * n + first;
          term(o, xj, lj, m, p1[p], p2[p], c[p]);
        }
      }
      normalise(first, m);
    }
  }

  void sStep() {
    for (int i = 0; i < n; ++i) {
      const double u = gen.uniformOpen();
      int label = K;
      double cumulated = 0.0;
      for (int k = 0; k < K - 1; ++k) {
        cumulated += tik[std::size_t(k) * n + i];
        if (cumulated >= u) {
          label = k + 1;
          break;
        }
      }
      zi[i] = label;
    }
    std::fill(tik.begin(), tik.end(), 0.0);
    for (int i = 0; i < n; ++i) tik[std::size_t(zi[i] - 1) * n + i] = 1.0;
    for (int k = 0; k < K; ++k) {
      double count = 0.0;
      for (int i = 0; i < n; ++i) count += tik[std::size_t(k) * n + i];
      if (count == 0.0) std::abort();
    }
    // proportions (pStep)
    for (int k = 0; k < K; ++k) {
      double s = 0.0;
      for (int i = 0; i < n; ++i) s += tik[std::size_t(k) * n + i];
      pk[k] = s / n;
    }
  }

  /** By-label sums of x (and ln x) per (k, j), then centred sums about the means. */
  void labelMoments(std::vector<double>& sw, std::vector<double>& mean,
                    std::vector<double>& meanLog, std::vector<double>& var) {
    const std::size_t size = std::size_t(K) * d;
    sw.assign(size, 0.0);
    std::vector<double> sx(size, 0.0), sl(size, 0.0), s1(size, 0.0), s2(size, 0.0);
    mean.resize(size);
    meanLog.resize(size);
    var.resize(size);
    for (int j = 0; j < d; ++j) {
      const double* xj = x.data() + std::size_t(j) * n;
      const double* lj = lx.empty() ? nullptr : lx.data() + std::size_t(j) * n;
      for (int i = 0; i < n; ++i) {
        const std::size_t o = std::size_t(zi[i] - 1) * d + j;
        sw[o] += 1.0;
        sx[o] += xj[i];
        if (lj) sl[o] += lj[i];
      }
    }
    for (std::size_t o = 0; o < size; ++o) {
      mean[o] = sx[o] / sw[o];
      meanLog[o] = sl[o] / sw[o];
    }
    for (int j = 0; j < d; ++j) {
      const double* xj = x.data() + std::size_t(j) * n;
      for (int i = 0; i < n; ++i) {
        const std::size_t o = std::size_t(zi[i] - 1) * d + j;
        const double e = xj[i] - mean[o];
        s1[o] += e;
        s2[o] += e * e;
      }
    }
    for (std::size_t o = 0; o < size; ++o) var[o] = (s2[o] - s1[o] * s1[o] / sw[o]) / sw[o];
  }
};

struct Ratios {
  std::string name;
  double composer[3], hand[3];
};

template <class Model, class Fill, class Term, class MStep>
Ratios run(const std::string& name, int n, int d, int K, int repetitions, Fill fill, Term term,
           MStep handM) {
  Array2D<double> data(Range(1, n), Range(1, d));
  Raw raw(n, d, K);
  fill(data);
  for (int j = 1; j <= d; ++j)
    for (int i = 1; i <= n; ++i) raw.x[std::size_t(j - 1) * n + i - 1] = data.elt(i, j);

  test::SizeHandler handler(n, d);
  MixtureComposer composer(K);
  composer.setDataHandler(&handler);
  auto* p_ingredient = new test::ModelIngredient<Model>("bench", K, data);
  composer.registerIngredient(p_ingredient);
  composer.setIngredientData();
  composer.initializeModel();
  // A start from a random partition; retried, since a draw may empty a cluster.
  for (int tries = 0;; ++tries) {
    try {
      composer.randomClassInit();
      break;
    } catch (Clust::exceptions) {
      if (tries > 20) std::abort();
    }
  }
  Array2D<double> first, second;
  for (int k = 1; k <= K; ++k) raw.pk[k - 1] = composer.p_pk()->elt(k);

  Ratios out{name, {1e300, 1e300, 1e300}, {1e300, 1e300, 1e300}};
  for (int rep = 0; rep < repetitions; ++rep) {
    // the hand loop starts from the composer's current parameters
    p_ingredient->model().exportParameters(first, second);
    term.setup(raw, first, second, data);
    // Which of the two goes first alternates, so that neither always finds
    // the caches warmed (or cooled) by the other.
    const bool composerFirst = rep % 2 == 0;
    auto timeBoth = [&](int s, const std::function<void()>& c, const std::function<void()>& h) {
      if (composerFirst) {
        out.composer[s] = std::min(out.composer[s], seconds(c));
        out.hand[s] = std::min(out.hand[s], seconds(h));
      } else {
        out.hand[s] = std::min(out.hand[s], seconds(h));
        out.composer[s] = std::min(out.composer[s], seconds(c));
      }
    };
    timeBoth(
        0, [&] { composer.eStep(); }, [&] { raw.eStep(term); });
    timeBoth(
        1,
        [&] {
          composer.sStep();
          composer.pStep();
        },
        [&] { raw.sStep(); });
    timeBoth(
        2, [&] { composer.mStep(); }, [&] { handM(raw); });
  }
  return out;
}

// ---- Gaussian_sjk: -(c + z^2/2), z = (x - mu) / sigma, c = ln sigma + ln sqrt(2 pi)
struct GaussianTerm {
  void setup(Raw& raw, const Array2D<double>& mu, const Array2D<double>& sigma,
             const Array2D<double>&) {
    for (int k = 0; k < raw.K; ++k)
      for (int j = 0; j < raw.d; ++j) {
        const std::size_t p = std::size_t(k) * raw.d + j;
        raw.p1[p] = mu.elt(k + 1, j + 1);
        raw.p2[p] = sigma.elt(k + 1, j + 1);
        raw.c[p] = std::log(raw.p2[p]) + 0.9189385332046728;
      }
  }
  void operator()(double* o, const double* x, const double*, int m, double mu, double sigma,
                  double c) const {
    for (int r = 0; r < m; ++r) {
      const double z = (x[r] - mu) / sigma;
      o[r] += -(c + 0.5 * z * z);
    }
  }
};

void gaussianM(Raw& raw) {
  std::vector<double> sw, mean, meanLog, var;
  raw.labelMoments(sw, mean, meanLog, var);
  for (std::size_t o = 0; o < var.size(); ++o) {
    raw.p1[o] = mean[o];
    raw.p2[o] = std::sqrt(var[o]);
    raw.c[o] = std::log(raw.p2[o]) + 0.9189385332046728;
  }
}

// ---- Gamma_ajk_bjk: (a - 1) ln x - x / b - (ln Gamma(a) + a ln b), ln x cached
struct GammaTerm {
  void setup(Raw& raw, const Array2D<double>& a, const Array2D<double>& b,
             const Array2D<double>& data) {
    if (raw.lx.empty()) {
      raw.lx.resize(raw.x.size());
      for (std::size_t q = 0; q < raw.x.size(); ++q) raw.lx[q] = std::log(raw.x[q]);
    }
    (void)data;
    for (int k = 0; k < raw.K; ++k)
      for (int j = 0; j < raw.d; ++j) {
        const std::size_t p = std::size_t(k) * raw.d + j;
        const double ak = a.elt(k + 1, j + 1), bk = b.elt(k + 1, j + 1);
        raw.p1[p] = ak - 1.0;
        raw.p2[p] = 1.0 / bk;
        raw.c[p] = Funct::gammaLn(ak) + ak * std::log(bk);
      }
  }
  void operator()(double* o, const double* x, const double* lx, int m, double am1, double invb,
                  double c) const {
    for (int r = 0; r < m; ++r) o[r] += am1 * lx[r] - x[r] * invb - c;
  }
};

void gammaM(Raw& raw) {
  std::vector<double> sw, mean, meanLog, var;
  raw.labelMoments(sw, mean, meanLog, var);
  for (std::size_t o = 0; o < var.size(); ++o) {
    const double m = mean[o], x0 = m * m / var[o];
    double x1 = raw.p1[o] + 1.0;
    if (std::abs(x1 - x0) <= 1e-8) x1 = 0.5 * x0;
    double a = Algo::findZero(hidden::dlgamma_ajk_bjk(m, meanLog[o]), x0, x1, 1e-8);
    if (!std::isfinite(a)) a = x0;
    const double b = m / a;
    raw.p1[o] = a - 1.0;
    raw.p2[o] = 1.0 / b;
    raw.c[o] = Funct::gammaLn(a) + a * std::log(b);
  }
}

void print(const Ratios& r) {
  const char* steps[3] = {"E", "S", "M"};
  for (int s = 0; s < 3; ++s) {
    std::printf("%-34s %s  composer %9.3f ms   hand loop %9.3f ms   ratio %5.2f\n", r.name.c_str(),
                steps[s], 1e3 * r.composer[s], 1e3 * r.hand[s], r.composer[s] / r.hand[s]);
  }
  const double c = r.composer[0] + r.composer[1] + r.composer[2];
  const double h = r.hand[0] + r.hand[1] + r.hand[2];
  std::printf("%-34s E+S+M composer %9.3f ms   hand loop %9.3f ms   ratio %5.2f\n\n",
              r.name.c_str(), 1e3 * c, 1e3 * h, c / h);
}

/** A composer of one ingredient of Model on data, started from a random partition. */
template <class Model>
struct OneIngredient {
  OneIngredient(const Array2D<double>& data, int K)
      : handler(data.sizeRows(), data.sizeCols()), composer(K) {
    composer.setDataHandler(&handler);
    composer.registerIngredient(new test::ModelIngredient<Model>("bench", K, data));
    composer.setIngredientData();
    composer.initializeModel();
    for (int tries = 0;; ++tries) {
      try {
        composer.randomClassInit();
        return;
      } catch (Clust::exceptions) {
        if (tries > 20) std::abort();
      }
    }
  }
  /** One SEM iteration: E-step, S-step with the proportions, M-step. */
  double iteration() {
    return seconds([this] {
      composer.eStep();
      composer.sStep();
      composer.pStep();
      composer.mStep();
    });
  }
  test::SizeHandler handler;
  MixtureComposer composer;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

void categoricalVersusGaussian(int n, int d, int K, int nbLevel, int repetitions) {
  Array2D<double> real(Range(1, n), Range(1, d)), levels(Range(1, n), Range(1, d));
  RandomGenerator g(13u);
  for (int j = 1; j <= d; ++j)
    for (int i = 1; i <= n; ++i) {
      real.elt(i, j) = g.normal(3.0 * (i % K) + 0.1 * j, 1.0);
      // the level of the row's group with probability 0.6, another otherwise
      const int own = (i % K + j) % nbLevel + 1;
      levels.elt(i, j) =
          g.uniformOpen() < 0.6 ? own : 1 + static_cast<int>(g.uniformOpen() * nbLevel);
    }
  OneIngredient<Gaussian_sjk<Array2D<double>>> gaussian(real, K);
  OneIngredient<Categorical_pjk<Array2D<double>>> categorical(levels, K);
  std::vector<double> tg, tc;
  for (int rep = 0; rep < repetitions; ++rep) {
    // alternate which goes first
    if (rep % 2 == 0) {
      tg.push_back(gaussian.iteration());
      tc.push_back(categorical.iteration());
    } else {
      tc.push_back(categorical.iteration());
      tg.push_back(gaussian.iteration());
    }
  }
  const double minG = *std::min_element(tg.begin(), tg.end());
  const double minC = *std::min_element(tc.begin(), tc.end());
  std::printf("SEM iteration n=%d d=%d K=%d (%d levels), %d interleaved runs\n", n, d, K, nbLevel,
              repetitions);
  std::printf("  Gaussian_sjk     min %9.3f ms   median %9.3f ms\n", 1e3 * minG, 1e3 * median(tg));
  std::printf("  Categorical_pjk  min %9.3f ms   median %9.3f ms\n", 1e3 * minC, 1e3 * median(tc));
  std::printf("  ratio categorical / Gaussian: min %5.2f   median %5.2f\n\n", minC / minG,
              median(tc) / median(tg));
}

/** Case 5: the E-step and the M-step (after an S-step, as in SEM, and after
 *  an E-step, as in EM) of Model on data, and on the same data with a
 *  fraction `rate` of its cells NaN (missing completely at random, left out
 *  of the likelihood), interleaved; min and median of each, and the ratios
 *  incomplete / complete. */
template <class Model, class Fill>
void missingVersusComplete(const char* name, int n, int d, int K, double rate, int repetitions,
                           Fill fill) {
  Array2D<double> complete(Range(1, n), Range(1, d));
  fill(complete);
  Array2D<double> incomplete(complete);
  RandomGenerator g(17u);
  for (int j = 1; j <= d; ++j)
    for (int i = 1; i <= n; ++i)
      if (g.uniformOpen() < rate) incomplete.elt(i, j) = std::numeric_limits<double>::quiet_NaN();
  OneIngredient<Model> full(complete, K), part(incomplete, K);
  // times[c][s]: c = complete / incomplete, s = E, M after S, M after E
  std::vector<double> times[2][3];
  auto once = [&](OneIngredient<Model>& one, std::vector<double>* t) {
    t[0].push_back(seconds([&] { one.composer.eStep(); }));
    one.composer.sStep();
    one.composer.pStep();
    t[1].push_back(seconds([&] { one.composer.mStep(); }));
    one.composer.eStep();
    t[2].push_back(seconds([&] { one.composer.mStep(); }));
  };
  for (int rep = 0; rep < repetitions; ++rep) {
    if (rep % 2 == 0) {
      once(full, times[0]);
      once(part, times[1]);
    } else {
      once(part, times[1]);
      once(full, times[0]);
    }
  }
  const char* steps[3] = {"E-step        ", "M-step after S", "M-step after E"};
  std::printf("%s, %.0f%% of the cells missing, %d interleaved runs\n", name, 100 * rate,
              repetitions);
  for (int st = 0; st < 3; ++st) {
    const double minC = *std::min_element(times[0][st].begin(), times[0][st].end());
    const double minI = *std::min_element(times[1][st].begin(), times[1][st].end());
    const double medC = median(times[0][st]), medI = median(times[1][st]);
    std::printf(
        "  %s complete min %8.3f median %8.3f ms   missing min %8.3f median %8.3f ms   "
        "ratio min %5.2f median %5.2f\n",
        steps[st], 1e3 * minC, 1e3 * medC, 1e3 * minI, 1e3 * medI, minI / minC, medI / medC);
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::atoi(argv[1]) : 7;
  const int only = argc > 2 ? std::atoi(argv[2]) : 0;
  auto gaussianData = [&](Array2D<double>& data) {
    RandomGenerator g(7u);
    for (int j = data.firstIdxCols(); j <= data.lastIdxCols(); ++j)
      for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i)
        data.elt(i, j) = g.normal(3.0 * (i % 5) + 0.1 * j, 1.0 + 0.1 * (i % 3));
  };
  auto gammaData = [&](Array2D<double>& data) {
    RandomGenerator g(11u);
    for (int j = data.firstIdxCols(); j <= data.lastIdxCols(); ++j)
      for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i) {
        // a Gamma(a, b) draw as a sum of a exponentials, a = 2..6 by cluster
        const int a = 2 + i % 5;
        double s = 0.0;
        for (int q = 0; q < a; ++q) s += g.exponential();
        data.elt(i, j) = s * (0.5 + 0.25 * (i % 3)) + 1e-12;
      }
  };
  std::printf(
      "One SEM iteration through the composer versus hand-written loops (best of %d runs)\n\n",
      repetitions);
  if (only == 0 || only == 1)
    print(run<Gaussian_sjk<Array2D<double>>>("Gaussian_sjk n=1e6 d=10 K=5", 1000000, 10, 5,
                                             repetitions, gaussianData, GaussianTerm(), gaussianM));
  if (only == 0 || only == 2)
    print(run<Gamma_ajk_bjk<Array2D<double>>>("Gamma_ajk_bjk n=1e6 d=10 K=5", 1000000, 10, 5,
                                              repetitions, gammaData, GammaTerm(), gammaM));
  if (only == 0 || only == 3)
    print(run<Gamma_ajk_bjk<Array2D<double>>>("Gamma_ajk_bjk n=1e4 d=1 K=2", 10000, 1, 2,
                                              20 * repetitions, gammaData, GammaTerm(), gammaM));
  if (only == 0 || only == 4) {
    categoricalVersusGaussian(1000000, 10, 5, 4, repetitions);
    categoricalVersusGaussian(100000, 3, 3, 5, 4 * repetitions);
  }
  if (only == 0 || only == 5) {
    missingVersusComplete<Gaussian_sjk<Array2D<double>>>("Gaussian_sjk n=1e6 d=10 K=5", 1000000, 10,
                                                         5, 0.1, repetitions, gaussianData);
    missingVersusComplete<Gamma_ajk_bjk<Array2D<double>>>("Gamma_ajk_bjk n=1e6 d=10 K=5", 1000000,
                                                          10, 5, 0.1, repetitions, gammaData);
    auto levelData = [&](Array2D<double>& data) {
      RandomGenerator g(13u);
      for (int j = data.firstIdxCols(); j <= data.lastIdxCols(); ++j)
        for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i) {
          const int own = (i % 5 + j) % 4 + 1;
          data.elt(i, j) = g.uniformOpen() < 0.6 ? own : 1 + static_cast<int>(g.uniformOpen() * 4);
        }
    };
    missingVersusComplete<Categorical_pjk<Array2D<double>>>(
        "Categorical_pjk n=1e6 d=10 K=5 (4 levels)", 1000000, 10, 5, 0.1, repetitions, levelData);
    auto countData = [&](Array2D<double>& data) {
      RandomGenerator g(19u);
      for (int j = data.firstIdxCols(); j <= data.lastIdxCols(); ++j)
        for (int i = data.firstIdxRows(); i <= data.lastIdxRows(); ++i) {
          // a Poisson(lambda) count by inversion, lambda = 2..10 by cluster
          const double lambda = 2.0 + 2.0 * (i % 5);
          double p = std::exp(-lambda), F = p, u = g.uniformOpen();
          int x = 0;
          while (u > F && x < 1000) {
            ++x;
            p *= lambda / x;
            F += p;
          }
          data.elt(i, j) = x;
        }
    };
    missingVersusComplete<Poisson_ljk<Array2D<double>>>("Poisson_ljk n=1e6 d=10 K=5", 1000000, 10,
                                                        5, 0.1, repetitions, countData);
  }
  return 0;
}
