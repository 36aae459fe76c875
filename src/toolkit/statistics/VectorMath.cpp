#include "VectorMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// One clone per instruction set where the loader can choose (GCC's ifunc
// on x86-64 Linux); the plain function elsewhere.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define KORV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KORV_VECTOR_CLONES
#endif

namespace ORB {
namespace VectorMath {

namespace {

inline double expCore(double x) {
  const double shift = 0x1.8p52;
  const double t = x * 1.4426950408889634 + shift;  // rounds x / ln 2 to an integer
  const double kd = t - shift;
  const double r = (x - kd * 6.93147180369123816490e-01) - kd * 1.90821492927058770002e-10;
  double p = 1.0 / 6227020800.0;  // 1/13!
  p = p * r + 1.0 / 479001600.0;
  p = p * r + 1.0 / 39916800.0;
  p = p * r + 1.0 / 3628800.0;
  p = p * r + 1.0 / 362880.0;
  p = p * r + 1.0 / 40320.0;
  p = p * r + 1.0 / 5040.0;
  p = p * r + 1.0 / 720.0;
  p = p * r + 1.0 / 120.0;
  p = p * r + 1.0 / 24.0;
  p = p * r + 1.0 / 6.0;
  p = p * r + 0.5;
  p = p * r + 1.0;
  p = p * r + 1.0;
  std::int64_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  const std::int64_t scaleBits = (bits - 0x4338000000000000LL + 1023) << 52;
  double scale;
  std::memcpy(&scale, &scaleBits, sizeof scale);
  return p * scale;
}

}  // namespace

KORV_VECTOR_CLONES
void exp(const double* x, double* y, int n) {
  int i = 0;
#if defined(__GNUC__)
  typedef double Lanes __attribute__((vector_size(4 * sizeof(double))));
  typedef long long Ints __attribute__((vector_size(4 * sizeof(long long))));
  const Lanes shift = {0x1.8p52, 0x1.8p52, 0x1.8p52, 0x1.8p52};
  for (; i + 4 <= n; i += 4) {
    Lanes v;
    std::memcpy(&v, x + i, sizeof v);
    const Ints inside = (v >= kExpLow) & (v <= kExpHigh);
    // Below -745.2 exp is 0 (half the smallest subnormal is exp(-745.13)).
    const Ints zero = v < -745.2;
    // The lanes outside (NaN included) compute on 0 and are redone below.
    const Lanes a = (Lanes)((Ints)v & inside);
    const Lanes t = a * 1.4426950408889634 + shift;
    const Lanes kd = t - shift;
    const Lanes r = (a - kd * 6.93147180369123816490e-01) - kd * 1.90821492927058770002e-10;
    Lanes p = r * (1.0 / 6227020800.0) + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    const Ints scaleBits = ((Ints)t - 0x4338000000000000LL + 1023) << 52;
    Lanes out = (Lanes)((Ints)(p * (Lanes)scaleBits) & ~zero);
    std::memcpy(y + i, &out, sizeof out);
    const Ints known = inside | zero;
    if (!(known[0] & known[1] & known[2] & known[3])) {
      for (int q = 0; q < 4; ++q) {
        if (!known[q]) y[i + q] = std::exp(v[q]);
      }
    }
  }
#endif
  for (; i < n; ++i) {
    const double v = x[i];
    y[i] = (v >= kExpLow && v <= kExpHigh) ? expCore(v) : v < -745.2 ? 0.0 : std::exp(v);
  }
}

namespace {

inline double logCore(double x) {
  std::int64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  // fdlibm's reduction on the high word: m in [sqrt(2)/2, sqrt(2)).
  const std::int64_t high = (bits >> 32) & 0x000fffff;
  const std::int64_t i = (high + 0x95f64) & 0x100000;
  const std::int64_t k = ((bits >> 52) - 1023) + (i >> 20);
  const std::int64_t mBits = ((high | (i ^ 0x3ff00000)) << 32) | (bits & 0xffffffffLL);
  double m;
  std::memcpy(&m, &mBits, sizeof m);
  const double f = m - 1.0;
  const double s = f / (2.0 + f);
  const double z = s * s, w = z * z;
  const double t1 = w * (3.999999999940941908e-01 +
                         w * (2.222219843214978396e-01 + w * 1.531383769920937332e-01));
  const double t2 = z * (6.666666666666735130e-01 +
                         w * (2.857142874366239149e-01 +
                              w * (1.818357216161805012e-01 + w * 1.479819860511658591e-01)));
  const double R = t2 + t1;
  const double hfsq = 0.5 * f * f;
  const double dk = static_cast<double>(k);
  return dk * 6.93147180369123816490e-01 -
         ((hfsq - (s * (hfsq + R) + dk * 1.90821492927058770002e-10)) - f);
}

}  // namespace

KORV_VECTOR_CLONES
void log(const double* x, double* y, int n) {
  int i = 0;
#if defined(__GNUC__)
  typedef double Lanes __attribute__((vector_size(4 * sizeof(double))));
  typedef long long Ints __attribute__((vector_size(4 * sizeof(long long))));
  typedef unsigned long long Words __attribute__((vector_size(4 * sizeof(long long))));
  const Lanes one = {1.0, 1.0, 1.0, 1.0};
  const Lanes kShift = {0x1.8p52, 0x1.8p52, 0x1.8p52, 0x1.8p52};
  for (; i + 4 <= n; i += 4) {
    Lanes v;
    std::memcpy(&v, x + i, sizeof v);
    // Positive, normal and finite (NaN fails both tests).
    const Ints inside = (v >= 2.2250738585072014e-308) & (v <= 1.7976931348623157e308);
    // Unsigned lanes: a logical shift is one instruction where an
    // arithmetic shift of 64-bit lanes is not (the values are positive).
    const Words bits = (Words)(((Ints)v & inside) | ((Ints)one & ~inside));
    const Words high = (bits >> 32) & 0x000fffffULL;
    const Words i20 = (high + 0x95f64ULL) & 0x100000ULL;
    const Ints k = (Ints)(bits >> 52) - 1023 + (Ints)(i20 >> 20);
    const Words mBits = ((high | (i20 ^ 0x3ff00000ULL)) << 32) | (bits & 0xffffffffULL);
    const Lanes m = (Lanes)mBits;
    const Lanes f = m - 1.0;
    const Lanes s = f / (2.0 + f);
    const Lanes z = s * s, w = z * z;
    const Lanes t1 = w * (3.999999999940941908e-01 +
                          w * (2.222219843214978396e-01 + w * 1.531383769920937332e-01));
    const Lanes t2 = z * (6.666666666666735130e-01 +
                          w * (2.857142874366239149e-01 +
                               w * (1.818357216161805012e-01 + w * 1.479819860511658591e-01)));
    const Lanes R = t2 + t1;
    const Lanes hfsq = 0.5 * f * f;
    // k as a double without a conversion instruction: |k| < 2^51.
    const Lanes dk = (Lanes)(k + (Ints)kShift) - kShift;
    Lanes out = dk * 6.93147180369123816490e-01 -
                ((hfsq - (s * (hfsq + R) + dk * 1.90821492927058770002e-10)) - f);
    std::memcpy(y + i, &out, sizeof out);
    if (!(inside[0] & inside[1] & inside[2] & inside[3])) {
      for (int q = 0; q < 4; ++q) {
        if (!inside[q]) y[i + q] = std::log(v[q]);
      }
    }
  }
#endif
  for (; i < n; ++i) {
    const double v = x[i];
    y[i] = (v >= 2.2250738585072014e-308 && v <= 1.7976931348623157e308) ? logCore(v) : std::log(v);
  }
}

// Both loops are bound by their arithmetic; the clones take four lanes per
// instruction where the processor has AVX2. The lanes spell out
// normalTerm()'s operations in its order (no FMA in either clone), so every
// value has its bits whatever the clone and wherever it falls in a block.
#if defined(__GNUC__)
typedef double Lanes4 __attribute__((vector_size(4 * sizeof(double))));
typedef long long Mask4 __attribute__((vector_size(4 * sizeof(long long))));
#endif

KORV_VECTOR_CLONES
void addNormalTerms(double* o, const double* x, int m, double mu, double inverseSigma, double c) {
  int r = 0;
#if defined(__GNUC__)
  const Lanes4 vmu = {mu, mu, mu, mu},
               vis = {inverseSigma, inverseSigma, inverseSigma, inverseSigma};
  const Lanes4 vc = {c, c, c, c}, half = {0.5, 0.5, 0.5, 0.5};
  for (; r + 4 <= m; r += 4) {
    Lanes4 vx, vo;
    std::memcpy(&vx, x + r, sizeof vx);  // no alignment assumed
    std::memcpy(&vo, o + r, sizeof vo);
    const Lanes4 z = (vx - vmu) * vis;
    vo += -(vc + half * z * z);
    std::memcpy(o + r, &vo, sizeof vo);
  }
#endif
  for (; r < m; ++r) o[r] += normalTerm(x[r], mu, inverseSigma, c);
}

KORV_VECTOR_CLONES
void addObservedNormalTerms(double* o, const double* x, int m, double mu, double inverseSigma,
                            double c) {
  int r = 0;
#if defined(__GNUC__)
  const Lanes4 vmu = {mu, mu, mu, mu},
               vis = {inverseSigma, inverseSigma, inverseSigma, inverseSigma};
  const Lanes4 vc = {c, c, c, c}, half = {0.5, 0.5, 0.5, 0.5};
  for (; r + 4 <= m; r += 4) {
    Lanes4 vx, vo;
    std::memcpy(&vx, x + r, sizeof vx);
    std::memcpy(&vo, o + r, sizeof vo);
    const Lanes4 z = (vx - vmu) * vis;
    const Lanes4 t = -(vc + half * z * z);
    const Mask4 seen = (Mask4)(vx == vx);  // a NaN lane adds +0
    vo += (Lanes4)((Mask4)t & seen);
    std::memcpy(o + r, &vo, sizeof vo);
  }
#endif
  for (; r < m; ++r) {
    if (x[r] == x[r]) o[r] += normalTerm(x[r], mu, inverseSigma, c);
  }
}

}  // namespace VectorMath
}  // namespace ORB
