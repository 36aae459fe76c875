// Brent's and the secant method, their hand-over and their failure results.
#include "statistics/RootFinding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sdk/Exceptions.h"

namespace {

using ORB::Algo::BrentMethod;
using ORB::Algo::findZero;
using ORB::Algo::SecantMethod;
constexpr double kMax = 1.7976931348623157e308;

// f(x) = (x - root) * slope + offset g(x), counting its evaluations.
class Affine : public ORB::IFunction<Affine> {
 public:
  Affine(double root, double xmin = 0.0, double xmax = kMax)
      : root_(root), xmin_(xmin), xmax_(xmax) {}
  double fImpl(double x) const {
    ++nbCalls_;
    return x - root_;
  }
  double xminImpl() const { return xmin_; }
  double xmaxImpl() const { return xmax_; }
  mutable int nbCalls_ = 0;

 private:
  double root_, xmin_, xmax_;
};

// The Gamma shape equation ln(a) - psi(a) = c has its root where the models
// need it; here a smooth stand-in with the same shape: ln(x) - 1/(2x) - c.
class ShapeEquation : public ORB::IFunction<ShapeEquation> {
 public:
  explicit ShapeEquation(double c) : c_(c) {}
  double fImpl(double x) const { return std::log(x) - 0.5 / x - c_; }
  double xminImpl() const { return 0.0; }
  double xmaxImpl() const { return kMax; }

 private:
  double c_;
};

// f(x) = x^2 + 1: no zero; the secant steps run away or stall.
class NoZero : public ORB::IFunction<NoZero> {
 public:
  double fImpl(double x) const { return x * x + 1.0; }
  double xminImpl() const { return -10.0; }
  double xmaxImpl() const { return 10.0; }
};

// f(x) = exp(-x) - 0.5 * exp(-2): decreasing, root at 2 + ln 2, never bracketed from the right.
class Decreasing : public ORB::IFunction<Decreasing> {
 public:
  double fImpl(double x) const { return std::exp(-x) - 0.5 * std::exp(-2.0); }
  double xminImpl() const { return 0.0; }
  double xmaxImpl() const { return kMax; }
};

TEST(RootFinding, BracketedRootToTolerance) {
  Affine f(2.0);
  EXPECT_NEAR(findZero(f, 1.0, 3.0, 1e-8), 2.0, 1e-8);
  ShapeEquation g(1.0);
  const double root = findZero(g, 0.5, 10.0, 1e-12);
  EXPECT_NEAR(g(root), 0.0, 1e-11);
}

TEST(RootFinding, SecantHandsOverToBrentAndConverges) {
  // both points on the same side of the root: the secant method starts
  ShapeEquation g(1.0);
  const double root = findZero(g, 5.0, 8.0, 1e-12);
  EXPECT_NEAR(g(root), 0.0, 1e-11);
  Decreasing h;
  EXPECT_NEAR(findZero(h, 0.5, 1.0, 1e-12), 2.0 + std::log(2.0), 1e-10);
}

TEST(RootFinding, StartingValuesAreEvaluatedFirst) {
  Affine f(2.0);
  EXPECT_EQ(BrentMethod(f, 2.0, 2.0, 1e-8), 2.0);  // f(x0) = 0 returns x0 even if f(x1) = 0 too
  EXPECT_EQ(f.nbCalls_, 1);
  Affine g(0.0, -10.0, 10.0);
  EXPECT_EQ(findZero(g, 3.0, 0.0, 1e-8), 0.0);
  // x0 = x1 on the same side: the secant method returns x1 at once (|x1 - x0| = 0)
  EXPECT_EQ(BrentMethod(g, 5.0, 5.0, 1e-8), 5.0);
  // bracketing pair already within tol: returns b, the point of smaller |f|
  EXPECT_EQ(BrentMethod(g, -1e-9, 3e-9, 1e-8), -1e-9);
}

// f(x) = 1: equal values at distinct points make the secant step 0/0.
class Flat : public ORB::IFunction<Flat> {
 public:
  double fImpl(double) const { return 1.0; }
  double xminImpl() const { return 0.0; }
  double xmaxImpl() const { return 10.0; }
};

TEST(RootFinding, FailuresReturnNaN) {
  NoZero f;
  EXPECT_TRUE(std::isnan(SecantMethod(f, 1.0, 2.0, 1e-10)));
  // a NaN step ended the search instead of looping for ever
  Flat flat;
  EXPECT_TRUE(std::isnan(SecantMethod(flat, 1.0, 2.0, 1e-10)));
  // secant step leaving the domain [0, max]
  Affine g(-5.0);
  EXPECT_TRUE(std::isnan(findZero(g, 1.0, 2.0, 1e-10)));
}

TEST(RootFinding, StartingPointOutsideTheDomainThrows) {
  Affine f(2.0);
  const double inf = std::numeric_limits<double>::infinity();
  for (auto points : {std::make_pair(-1.0, 3.0), std::make_pair(1.0, inf)}) {
    try {
      findZero(f, points.first, points.second, 1e-8);
      FAIL() << "no exception";
    } catch (const ORB::domain_error& e) {
      EXPECT_EQ(e.message(),
                ORB::errorMessage("BrentMethod", "An initial point is out of the domain",
                                  points.first, points.second));
    }
  }
  try {
    findZero(f, -1.0, 3.0, 1e-8);
  } catch (const ORB::domain_error& e) {
    EXPECT_EQ(e.message(),
              "Error in BrentMethod(-1,3)\nWhat: An initial point is out of the domain");
  }
}

}  // namespace
