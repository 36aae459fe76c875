/* The laws of the models restricted to a known set: the log-probability
 * of the set and the moments of the law truncated to it, for cells known
 * only to lie in an interval (a censored value, a value below a detection
 * limit) or to be one of a few values.
 *
 *   lnStandardNormalCdf(x)  ln Phi(x): log1p(-Phi(-x)) for x >= 0, ln Phi(x)
 *       down to x = -37 (Cody's Phi keeps its relative accuracy in the lower
 *       tail), and below the asymptotic series of the Mills ratio,
 *       ln Phi(x) = -x^2/2 - ln(-x) - ln sqrt(2 pi) + ln(1 - 1/x^2 + 3/x^4
 *       - 15/x^6 + 105/x^8), whose first omitted term is below 1e-15 there.
 *   normalInterval(a, b, mu, sigma)  with alpha = (a - mu) / sigma and
 *       beta = (b - mu) / sigma: ln P = ln(Phi(beta) - Phi(alpha)) taken
 *       from the upper tails when alpha >= 0, ln Q(alpha) + log1p(-Q(beta) /
 *       Q(alpha)), from the lower tails when beta <= 0, and as
 *       log1p(-(Phi(alpha) + Q(beta))) across the mean: no difference of
 *       two cdfs near 1 is ever formed. The moments of the truncated law
 *       (Johnson, Kotz and Balakrishnan 1994, section 10.1):
 *       E = mu + sigma (r_a - r_b), Var = sigma^2 (1 + alpha r_a - beta r_b
 *       - (r_a - r_b)^2), r = phi / P computed as exp(ln phi - ln P).
 *   gammaInterval(a, b, shape, scale)  ln P from the regularised incomplete
 *       gamma ratios of the toolkit, the upper ratios Q when a / scale is
 *       above the shape (the mean), the lower ratios P otherwise, combined in
 *       log space as above; E[X] = shape scale R(shape + 1) / R(shape) and
 *       E[X^2] = shape (shape + 1) scale^2 R(shape + 2) / R(shape), R(c) the
 *       probability of the interval under shape c. E[ln X] has no closed form
 *       on an interval: it is the ratio of int t g(t) dt and int g(t) dt over
 *       t = ln x, g(t) = exp(shape t - e^t / scale), both by the same
 *       composite 8-point Gauss-Legendre rule over the part of the
 *       interval where g is above e^-60 of its largest value there (g is
 *       log-concave: the part is found by bisection), on panels no wider
 *       than min(1, 1 / sqrt(shape)) nor than the e-folding length 1 / |h'|
 *       of ln g = h at the part's ends (at most 2000 panels). Against R's
 *       integrate() the relative error of E[ln X] is below 1e-9 on the
 *       reference table (shapes 0.3 to 200, intervals far in both tails).
 *   poissonIntervalLnProb(a, b, lambda), poissonInterval(a, b, lambda)  the
 *       counts lo = ceil(max(a, 0)) .. hi = floor(b): with P(X >= m) =
 *       P(m, lambda) and P(X <= m) = Q(m + 1, lambda), the regularised
 *       incomplete gamma ratios, ln P taken from the upper tails when lo >
 *       lambda, the lower tails when hi < lambda, and across the mean as
 *       above. The moments from the factorial identities x p(x) = lambda
 *       p(x - 1) and x (x - 1) p(x) = lambda^2 p(x - 2): E[X] = lambda
 *       P(lo - 1 .. hi - 1) / P(lo .. hi), E[X(X - 1)] = lambda^2 P(lo - 2 ..
 *       hi - 2) / P(lo .. hi). An interval without a whole number has
 *       probability 0; lambda = 0 puts the whole mass at 0.
 *   finiteSetMoments(values, lnDensity, n)  a cell known to be one of n
 *       values v (distinct), each with its log-density (or log-probability)
 *       ln f(v) under the law: ln P = ln sum_v f(v) (a sum of densities for a
 *       continuous law: the limit of the probability of small equal windows
 *       about the values, divided by their width, which changes no estimate),
 *       taken as max + ln sum e^(ln f - max); the moments are those of the
 *       discrete law w_v = f(v) / sum f, the conditional law of the cell
 *       given the set; meanLog is NaN unless every value of positive weight
 *       is > 0. All ln f = -infinity gives ln P = -infinity and NaN moments;
 *       a NaN or a ln f = +infinity gives NaN.
 *
 * NaN in, NaN out; a > b, sigma <= 0, shape <= 0, scale <= 0 or lambda < 0
 * are domain errors (NaN); for the continuous laws a == b has probability 0
 * (ln P = -infinity, moments NaN).
 */
#ifndef ORB_STATISTICS_INTERVALLAWS_H
#define ORB_STATISTICS_INTERVALLAWS_H

namespace ORB {
namespace Law {

/** ln P(a <= X <= b) and the moments of X truncated to [a, b]; meanLog is
 *  NaN for the normal law. */
struct IntervalMoments {
  double lnProb;
  double mean;
  double meanSquare;
  double meanLog;
  /** The variance of the truncated law (computed directly for the normal
   *  law, as meanSquare - mean^2 bounded below by 0 for the Gamma law). */
  double variance;
};

double lnStandardNormalCdf(double x);

double normalIntervalLnProb(double a, double b, double mu, double sigma);
IntervalMoments normalInterval(double a, double b, double mu, double sigma);

double gammaIntervalLnProb(double a, double b, double shape, double scale);
IntervalMoments gammaInterval(double a, double b, double shape, double scale);

double poissonIntervalLnProb(double a, double b, double lambda);
IntervalMoments poissonInterval(double a, double b, double lambda);

IntervalMoments finiteSetMoments(const double* values, const double* lnDensity, int n);

}  // namespace Law
}  // namespace ORB

#endif  // ORB_STATISTICS_INTERVALLAWS_H
