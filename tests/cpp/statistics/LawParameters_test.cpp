// The static forms of the laws (pdf, lpdf, cdf, icdf with the parameters as
// arguments) check the parameters as the constructors and rand do, and keep
// the boundary values the models rely on for valid parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include "sdk/Exceptions.h"
#include "statistics/Exponential.h"
#include "statistics/Gamma.h"
#include "statistics/Normal.h"
#include "statistics/Uniform.h"

namespace {

using ORB::Law::Exponential;
using ORB::Law::Gamma;
using ORB::Law::Normal;
using ORB::Law::Uniform;
constexpr double kInf = std::numeric_limits<double>::infinity();
// The case lambdas read kInf and kNaN without a capture, which works because both have namespace
// scope.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The call is stored rather than run, so a law throws inside the test body's try block and not
// while the case table is built.
struct ParameterCase {
  const char* name;
  std::function<double()> call;
  std::string message;  // of the ORB::domain_error (ORB::invalid_argument for Uniform)
  // GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
  // raw bytes of the struct.
  friend void PrintTo(ParameterCase const& c, std::ostream* os) { *os << c.name; }
};

class InvalidParameters : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(InvalidParameters, ThrowTheConstructorsError) {
  // This text stays if the call returns normally, so a missing check fails the comparison below
  // and shows up in the failure output.
  std::string text = "<no exception>";
  try {
    GetParam().call();
  } catch (ORB::domain_error const& e) {
    text = e.message();
  } catch (ORB::invalid_argument const& e) {
    // The prefix makes the exception type part of the compared text: a Uniform case that threw
    // domain_error with the same message would still fail.
    text = "invalid_argument: " + e.message();
  }
  EXPECT_EQ(text, GetParam().message);
}

// Messages are compared character by character. They list the arguments in call order, x first,
// with NaN written as "." and infinity as "inf". The last argument turns each case's name into the
// test name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidParameters,
    ::testing::Values(
        ParameterCase{"GammaPdfNegativeShape", [] { return Gamma::pdf(1.0, -1.0, 1.0); },
                      "Error in Gamma::pdf(1,-1,1)\nWhat: arguments not valid"},
        ParameterCase{"GammaLpdfZeroScale", [] { return Gamma::lpdf(1.0, 2.0, 0.0); },
                      "Error in Gamma::lpdf(1,2,0)\nWhat: arguments not valid"},
        ParameterCase{"GammaLpdfNaNShape", [] { return Gamma::lpdf(0.0, kNaN, 1.0); },
                      "Error in Gamma::lpdf(0,.,1)\nWhat: arguments not valid"},
        ParameterCase{"GammaCdfInfiniteScale", [] { return Gamma::cdf(1.0, 2.0, kInf); },
                      "Error in Gamma::cdf(1,2,inf)\nWhat: arguments not valid"},
        ParameterCase{"NormalPdfNegativeSigma", [] { return Normal::pdf(0.0, 0.0, -1.0); },
                      "Error in Normal::pdf(0,0,-1)\nWhat: invalid argument"},
        ParameterCase{"NormalLpdfNaNSigma", [] { return Normal::lpdf(0.0, 0.0, kNaN); },
                      "Error in Normal::lpdf(0,0,.)\nWhat: invalid argument"},
        ParameterCase{"NormalCdfInfiniteMu", [] { return Normal::cdf(0.0, kInf, 1.0); },
                      "Error in Normal::cdf(0,inf,1)\nWhat: invalid argument"},
        ParameterCase{"NormalIcdfNegativeSigma", [] { return Normal::icdf(0.3, 0.0, -2.0); },
                      "Error in Normal::icdf(0.3,0,-2)\nWhat: invalid argument"},
        ParameterCase{"ExponentialPdfZeroScale", [] { return Exponential::pdf(1.0, 0.0); },
                      "Error in Exponential::pdf(1,0)\nWhat: invalid argument"},
        ParameterCase{"ExponentialLpdfInfiniteScale", [] { return Exponential::lpdf(1.0, kInf); },
                      "Error in Exponential::lpdf(1,inf)\nWhat: invalid argument"},
        ParameterCase{"UniformPdfEmptyInterval", [] { return Uniform::pdf(1.0, 2.0, 1.0); },
                      "invalid_argument: Error in Uniform::pdf(1,2,1)\nWhat: invalid parameters"},
        ParameterCase{"UniformLpdfPoint", [] { return Uniform::lpdf(1.0, 1.0, 1.0); },
                      "invalid_argument: Error in Uniform::lpdf(1,1,1)\nWhat: invalid parameters"}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(ValidParameters, StaticFormsKeepTheirBoundaryValues) {
  // degenerate normal law: all of the mass at mu
  EXPECT_EQ(Normal::lpdf(2.0, 2.0, 0.0), 0.0);
  EXPECT_EQ(Normal::lpdf(2.5, 2.0, 0.0), -kInf);
  // A point mass, not a density: the value is exp(0) = 1, in step with the lpdf of 0 above.
  EXPECT_EQ(Normal::pdf(2.0, 2.0, 0.0), 1.0);
  // The cdf is a step that includes mu: 0 at 1.5, already 1 at 2.
  EXPECT_EQ(Normal::cdf(1.5, 2.0, 0.0), 0.0);
  EXPECT_EQ(Normal::cdf(2.0, 2.0, 0.0), 1.0);
  // Gamma at 0 for a < 1, = 1, > 1; below 0; NaN and infinite x
  EXPECT_EQ(Gamma::lpdf(0.0, 0.5, 2.0), kInf);
  // Shape 1 is the exponential law, whose density at 0 is 1 / scale = 1/2, hence -ln 2 here and
  // 0.5 from pdf.
  EXPECT_EQ(Gamma::lpdf(0.0, 1.0, 2.0), -std::log(2.0));
  EXPECT_EQ(Gamma::lpdf(0.0, 3.0, 2.0), -kInf);
  EXPECT_EQ(Gamma::pdf(0.0, 1.0, 2.0), 0.5);
  EXPECT_EQ(Gamma::lpdf(-1.0, 3.0, 2.0), -kInf);
  EXPECT_EQ(Gamma::pdf(-1.0, 0.5, 2.0), 0.0);
  // Evaluated term by term, (a - 1) ln x - x / b would be inf - inf = NaN, so the limit needs its
  // own treatment.
  EXPECT_EQ(Gamma::lpdf(kInf, 3.0, 2.0), -kInf);
  EXPECT_EQ(Gamma::cdf(kInf, 3.0, 2.0), 1.0);
  EXPECT_EQ(Gamma::cdf(0.0, 3.0, 2.0), 0.0);
  EXPECT_TRUE(std::isnan(Gamma::lpdf(kNaN, 3.0, 2.0)));
  // a NaN x gives NaN before any check of the parameters
  EXPECT_TRUE(std::isnan(Gamma::pdf(kNaN, -1.0, 1.0)));
  EXPECT_TRUE(std::isnan(Exponential::lpdf(kNaN, 0.0)));
  EXPECT_EQ(Exponential::lpdf(-1.0, 2.0), -kInf);
  // The parameter is a scale: the density at 0 is 1/2, where a rate of 2 would give 2.
  EXPECT_EQ(Exponential::pdf(0.0, 2.0), 0.5);
  // The bounds are reversed, yet nothing is thrown: a non-finite x returns before the parameters
  // are checked, while a finite x with such bounds throws in the cases above.
  EXPECT_EQ(Uniform::lpdf(kInf, 2.0, 1.0), kInf);  // non-finite x returned unchanged
  EXPECT_EQ(Uniform::pdf(0.5, 0.0, 2.0), 0.5);
}

}  // namespace
