/* korv::RReduction: the toolkit's reduction carried out by an R function.
 *
 * The function takes a numeric vector and returns the element-wise sums of
 * that vector over every process, e.g.
 *   function(x) Rmpi::mpi.allreduce(x, type = 2, op = "sum", comm = comm)
 * so the package needs no MPI library of its own: the R binding of the
 * caller's choice does the communication. A call costs one R call and one
 * all-reduce of a few hundred numbers, a few times per iteration whatever
 * the number of rows. An R error in the function (a failed process)
 * reaches the caller as an Rcpp exception, which ends the estimation.
 */
#ifndef KORV_RREDUCTION_H
#define KORV_RREDUCTION_H

#include <Rcpp.h>

#include <algorithm>

#include "sdk/Reduction.h"

namespace korv {

class RReduction : public ORB::IReduction {
 public:
  explicit RReduction(Rcpp::Function function) : function_(function) {}

  virtual void sum(double* values, int n) override {
    Rcpp::NumericVector x(values, values + n);
    Rcpp::RObject value = function_(x);
    if (TYPEOF(value) != REALSXP || Rf_xlength(value) != n) {
      Rcpp::stop(
          "the reduction function must return the %d sums as a numeric vector of the same "
          "length",
          n);
    }
    const double* const sums = REAL(value);
    std::copy(sums, sums + n, values);
    ++nbCall_;
  }

  /** The calls made so far. */
  long nbCall() const { return nbCall_; }

 private:
  Rcpp::Function function_;
  long nbCall_ = 0;
};

}  // namespace korv

#endif  // KORV_RREDUCTION_H
