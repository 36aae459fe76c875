// The static law functions, the special functions and the generator are
// called per observation by the models: they must not allocate. The global
// allocation functions of this test executable are replaced by counting ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "statistics/Statistics.h"

namespace {
long nbAllocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  ++nbAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(AllocationFree, HotFunctionsDoNotAllocate) {
  ORB::RandomGenerator gen(1u);
  double sink = 0.0;
  const long before = nbAllocations;
  for (int i = 0; i < 1000; ++i) {
    const double x = 0.1 + i * 0.01;
    sink += ORB::Law::Normal::lpdf(x, 0.5, 1.2) + ORB::Law::Normal::pdf(x, 0.5, 1.2);
    sink += ORB::Law::Gamma::lpdf(x, 2.7, 0.8) + ORB::Law::Gamma::pdf(x, 0.4, 2.0);
    sink += ORB::Law::Gamma::rand(0.3, 1.0) + ORB::Law::Gamma::rand(1.0, 1.0) +
            ORB::Law::Gamma::rand(7.5, 1.0);
    sink += ORB::Law::Normal::rand(0.0, 1.0) + ORB::Law::Uniform::rand(0.0, 1.0) +
            ORB::Law::Exponential::rand(2.0);
    sink += ORB::Funct::psi(x) + ORB::Funct::gammaRatio(3.5, x, true) + ORB::Funct::gammaLn(x);
    sink += gen.normal(0.0, 1.0) + gen.exponential();
  }
  EXPECT_EQ(nbAllocations, before);
  EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
