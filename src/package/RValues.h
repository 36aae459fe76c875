/* Reading values out of R objects without running R code.
 *
 * Rcpp's conversions coerce with R's own functions: a coercion warning
 * (1e10 to integer, a complex number with an imaginary part) becomes an
 * error under options(warn = 2) and jumps over the C++ frames, leaking what
 * they own; a non-list given where a list is expected is passed to as.list,
 * which evaluates a quoted call. These readers check every value before
 * converting it, never call into R's evaluator, and fail with an Rcpp
 * exception (an R error) whose text keeps Rcpp's key words and says which
 * argument, slot or element it is about (`what`).
 */
#ifndef KORV_RVALUES_H
#define KORV_RVALUES_H

#include <Rcpp.h>

#include <string>

namespace korv {

/** One value of a logical, integer, double, complex (real) or raw vector as
 *  an int, a double truncated toward zero; NA (and NaN) give NA_INTEGER.
 *  Errors: length other than 1 ("expecting a single value"), another type
 *  ("not compatible with requested type"), a value beyond R's integers, a
 *  complex number with an imaginary part. */
int readInt(SEXP x, const std::string& what);

/** One string, not NA, translated to UTF-8 (so that equal texts in
 *  different encodings are the same id); a string marked "bytes", which has
 *  no UTF-8 form, is refused. */
std::string readString(SEXP x, const std::string& what);

/** A list, or a pairlist turned into one; anything else is refused. */
Rcpp::List readList(SEXP x, const std::string& what);

/** The entry `name` of `list` ("index out of bounds" when absent). */
SEXP listEntry(const Rcpp::List& list, const char* name, const std::string& what);

/** `x` as an S4 object ("not an S4 object" otherwise). */
Rcpp::S4 readS4(SEXP x, const std::string& what);

/** The slot `name` of `object` ("no such slot" when absent). */
SEXP readSlot(const Rcpp::S4& object, const char* name, const std::string& what);

/** The results object of `modelObject`, which a routine writes into: when
 *  R still refers to it from elsewhere (a variable, another model object,
 *  a class prototype), a copy of it, put in the model object's slot, so that
 *  the writes reach the model object alone. */
Rcpp::S4 unsharedResults(Rcpp::S4& modelObject);

/** R's name of the type of `x`, for messages. */
const char* typeName(SEXP x);

}  // namespace korv

#endif  // KORV_RVALUES_H
