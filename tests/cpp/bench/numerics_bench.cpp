// Cost per call of the generator's primitives and of the hot numerical
// functions of the models (log-densities, digamma of the shape equation).
#include <benchmark/benchmark.h>

#include "statistics/Statistics.h"

namespace {

void BM_NextWord(benchmark::State& state) {
  ORB::RandomGenerator gen(5489u);
  for (auto _ : state) benchmark::DoNotOptimize(gen.nextWord());
}
BENCHMARK(BM_NextWord);

void BM_UniformOpen(benchmark::State& state) {
  ORB::RandomGenerator gen(5489u);
  for (auto _ : state) benchmark::DoNotOptimize(gen.uniformOpen());
}
BENCHMARK(BM_UniformOpen);

void BM_Normal(benchmark::State& state) {
  ORB::RandomGenerator gen(5489u);
  for (auto _ : state) benchmark::DoNotOptimize(gen.normal(0.0, 1.0));
}
BENCHMARK(BM_Normal);

void BM_NormalLpdf(benchmark::State& state) {
  double x = 0.3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ORB::Law::Normal::lpdf(x, 0.1, 1.7));
    x += 1e-9;
  }
}
BENCHMARK(BM_NormalLpdf);

// shape 2.7 (non-integer: Stirling error through gammaLn) and 7.5 (half-integer: table)
void BM_GammaLpdf(benchmark::State& state) {
  const double a = state.range(0) / 10.0;
  double x = 1.3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ORB::Law::Gamma::lpdf(x, a, 0.8));
    x += 1e-9;
  }
}
BENCHMARK(BM_GammaLpdf)->Arg(27)->Arg(75)->Arg(400);

void BM_Psi(benchmark::State& state) {
  double x = state.range(0) / 10.0 + 0.01;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ORB::Funct::psi(x));
    x += 1e-9;
  }
}
BENCHMARK(BM_Psi)->Arg(5)->Arg(35)->Arg(500);

void BM_GammaRatio(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ORB::Funct::gammaRatio(7.5, 6.0, true));
}
BENCHMARK(BM_GammaRatio);

}  // namespace

BENCHMARK_MAIN();
