/* MixturePrior: the strengths of the weak conjugate prior under which the
 * models' M-steps give the maximum a posteriori (MAP) estimate instead of
 * the maximum-likelihood one.
 *
 * Every prior is centred on the pooled law of its column (all rows, every
 * process), so that it says no more than "a cluster looks, a little, like
 * the whole column":
 *
 *   Gaussian (Fraley and Raftery 2007, "Bayesian regularization for normal
 *   mixture estimation and model-based clustering", mclust's defaults):
 *   mu_kj | sigma_kj ~ N(m_j, sigma_kj^2 / shrinkage) and sigma_kj^2 ~
 *   inverse-Gamma(dof / 2, zeta_j^2 / 2), with m_j and v_j the column's
 *   mean and variance, and for a data set of d variables zeta_j^2 = scale *
 *   v_j / K^(2 / d): the spread of a cluster that takes 1 / K of the data's
 *   volume;
 *   Gamma, Poisson and categorical: the conjugate prior that is worth
 *   `rows` rows of the pooled column in all, rows / K in each cluster
 *   (for the Gamma law the exponential-family conjugate prior, for the
 *   Poisson rate a Gamma law, for the level probabilities a Dirichlet law
 *   whose pseudo-counts follow the pooled level frequencies).
 *
 *   The proportions: a Dirichlet law of `proportions` pseudo-rows per
 *   cluster (Dirichlet(c + 1, ..., c + 1)); at 0 they keep their
 *   maximum-likelihood estimate.
 *
 * Inactive (the
 * default of a bare record), the M-steps are the plain ones, to the bit.
 */
#ifndef ORB_CLUSTERING_MIXTUREPRIOR_H
#define ORB_CLUSTERING_MIXTUREPRIOR_H

namespace ORB {

struct MixturePrior {
  bool active = false;
  /** kappa: the weight of the prior mean of a Gaussian mean, in rows. */
  double shrinkage = 0.01;
  /** The degrees of freedom of the prior of each Gaussian variance. */
  double dof = 3.0;
  /** The factor of v_j / K^(2 / d) in the scale of that prior. */
  double scale = 1.0;
  /** Rows of the pooled column the other models' priors are worth in all. */
  double rows = 0.01;
  /** Pseudo-rows the proportions' Dirichlet prior adds to every cluster. */
  double proportions = 0.0;
};

}  // namespace ORB

#endif  // ORB_CLUSTERING_MIXTUREPRIOR_H
