#include "Categorical.h"

#include <cmath>
#include <limits>

#include "RandomGenerator.h"
#include "sdk/ErrorMessage.h"
#include "sdk/Exceptions.h"

namespace ORB {
namespace Law {

namespace {
// Shared by all Categorical objects, so a draw from one law moves the sequence that the others
// read.
RandomGenerator defaultGenerator(GeneratorModule::categorical);
}  // namespace

Categorical::Categorical(const Array2DVector<double>& probabilities)
    : IUnivLaw<int>("Categorical"), prob_(probabilities.range()), cumProb_() {
  for (int i = probabilities.firstIdx(); i <= probabilities.lastIdx(); ++i)
    prob_.elt(i) = probabilities.elt(i);
  computeCumProb();
}

Categorical::Categorical(const Array2DPoint<double>& probabilities)
    : IUnivLaw<int>("Categorical"), prob_(probabilities.range()), cumProb_() {
  for (int i = probabilities.firstIdx(); i <= probabilities.lastIdx(); ++i)
    prob_.elt(i) = probabilities.elt(i);
  computeCumProb();
}

void Categorical::computeCumProb() {
  cumProb_.resize(prob_.range());
  double sum = 0.0;
  for (int i = prob_.firstIdx(); i <= prob_.lastIdx(); ++i) {
    sum += prob_.elt(i);
    cumProb_.elt(i) = sum;
  }
  const double total = (prob_.size() > 0) ? cumProb_.elt(prob_.lastIdx()) : 0.0;
  if (total == 0.0) {
    throw invalid_argument(
        errorMessage("Categorical::computeCumProb", "sum of the probabilities is zero"));
  }
  const double inverse = 1.0 / total;
  for (int i = prob_.firstIdx(); i <= prob_.lastIdx(); ++i) {
    cumProb_.elt(i) *= inverse;
    prob_.elt(i) *= inverse;
  }
}

int Categorical::search(double u) const {
  const int last = prob_.lastIdx();
  for (int i = prob_.firstIdx(); i < last; ++i) {
    if (u <= cumProb_.elt(i)) return i;
  }
  // The last cumulative value is not compared, because rounding may leave it just below 1 and a u
  // above it must still get an index.
  return last;
}

int Categorical::rand() const { return search(defaultGenerator.uniformOpen()); }

// A label outside the law's support has probability 0 (and is never read
// outside the table).
double Categorical::pdf(const int& k) const {
  return (k < prob_.firstIdx() || k > prob_.lastIdx()) ? 0.0 : prob_.elt(k);
}

double Categorical::lpdf(const int& k) const {
  const double p = pdf(k);
  return (p == 0.0) ? -std::numeric_limits<double>::infinity() : std::log(p);
}

double Categorical::cdf(const double& t) const {
  if (std::isnan(t)) return t;  // no index to look up
  if (t < prob_.firstIdx()) return 0.0;
  if (t >= prob_.lastIdx()) return 1.0;
  // Here first <= t < last, so the floor is a valid index; NaN had to leave earlier, since it
  // fails both comparisons and cannot be cast to int.
  return cumProb_.elt(static_cast<int>(std::floor(t)));
}

int Categorical::icdf(const double& p) const {
  if (p < 0.0) throw domain_error(errorMessage("Categorical::icdf", "prob must be >= 0", p));
  if (p > 1.0) throw domain_error(errorMessage("Categorical::icdf", "prob must be <= 1", p));
  return search(p);
}

}  // namespace Law
}  // namespace ORB
