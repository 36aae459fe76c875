// One EM iteration (E-step, proportions, M-step) of the full-covariance
// Gaussian model Gaussian_Ck through the composer, on one thread, with the
// conjugate prior as korvane() uses it: the time per iteration, the fastest
// of several (machines are shared and noisy). Compare with
// tools/bench-full-gaussian.R, which times mclust's meVVV on the same sizes.
//
//   full_gaussian_bench [n [d [K [iterations]]]]   (default 1e6 10 5 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "models/ModelIngredient.h"
#include "sdk/RowBlocks.h"
#include "statistics/Statistics.h"

int main(int argc, char** argv) {
  using namespace ORB;
  const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int d = argc > 2 ? std::atoi(argv[2]) : 10;
  const int K = argc > 3 ? std::atoi(argv[3]) : 5;
  const int iterations = argc > 4 ? std::atoi(argv[4]) : 5;
  Parallel::ThreadScope threads(1);
  RandomGenerator generator(static_cast<std::uint32_t>(5489u));
  Array2D<double> data(Range(1, n), Range(1, d));
  for (int i = 1; i <= n; ++i) {
    const int k = i % K;
    double previous = 0.0;
    for (int j = 1; j <= d; ++j) {
      previous = 0.6 * previous + generator.normal(0.0, 1.0);
      data.elt(i, j) = previous + 3.0 * k * (j % 2);
    }
  }
  test::SizeHandler handler(n, d);
  MixtureComposer composer(K);
  composer.setDataHandler(&handler);
  composer.registerIngredient(
      new test::ModelIngredient<Gaussian_Ck<Array2D<double>>>("bench", K, data));
  MixturePrior prior;
  prior.active = true;
  composer.setPrior(prior);
  composer.setIngredientData();
  composer.initializeModel();
  composer.randomClassInit();
  double best = 1e300, bestE = 1e300, bestM = 1e300;
  for (int it = 0; it < iterations; ++it) {
    const auto t0 = std::chrono::steady_clock::now();
    composer.eStep();
    const auto t1 = std::chrono::steady_clock::now();
    composer.pStep();
    composer.mStep();
    const auto t2 = std::chrono::steady_clock::now();
    bestE = std::min(bestE, std::chrono::duration<double>(t1 - t0).count());
    bestM = std::min(bestM, std::chrono::duration<double>(t2 - t1).count());
    best = std::min(best, std::chrono::duration<double>(t2 - t0).count());
  }
  std::printf(
      "Gaussian_Ck n = %d, d = %d, K = %d, one thread: EM iteration %.3f s (E-step %.3f s, M-step "
      "%.3f s), lnL %.6g\n",
      n, d, K, best, bestE, bestM, composer.lnLikelihood());
  return 0;
}
