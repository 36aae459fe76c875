#include "RValues.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace korv {

const char* typeName(SEXP x) { return Rf_type2char(TYPEOF(x)); }

int readInt(SEXP x, const std::string& what) {
  const R_xlen_t length = Rf_xlength(x);
  const int type = TYPEOF(x);
  if (type != LGLSXP && type != INTSXP && type != REALSXP && type != CPLXSXP && type != RAWSXP) {
    Rcpp::stop("%s: not compatible with requested type [type=%s; target=integer]", what,
               typeName(x));
  }
  if (length != 1) {
    Rcpp::stop("%s: expecting a single value [extent=%.0f]", what, static_cast<double>(length));
  }
  double value = 0.0;
  switch (type) {
    case LGLSXP:
      return LOGICAL(x)[0] == NA_LOGICAL ? NA_INTEGER : LOGICAL(x)[0];
    case INTSXP:
      return INTEGER(x)[0];
    case RAWSXP:
      return RAW(x)[0];
    case CPLXSXP:
      if (COMPLEX(x)[0].i != 0.0 && !std::isnan(COMPLEX(x)[0].i)) {
        Rcpp::stop("%s: the complex value has an imaginary part, it is not an integer", what);
      }
      value = COMPLEX(x)[0].r;
      break;
    default:
      value = REAL(x)[0];
  }
  if (std::isnan(value)) return NA_INTEGER;
  const double truncated = std::trunc(value);
  // INT_MIN is R's NA: it is not an integer value either.
  if (std::isinf(value)) {
    // In R's spelling: printf's is "inf".
    Rcpp::stop("%s: %s is beyond the range of R's integers", what, value > 0 ? "Inf" : "-Inf");
  }
  if (!(truncated <= INT_MAX && truncated >= -INT_MAX)) {
    Rcpp::stop("%s: %g is beyond the range of R's integers", what, value);
  }
  return static_cast<int>(truncated);
}

std::string readString(SEXP x, const std::string& what) {
  if (TYPEOF(x) != STRSXP) {
    Rcpp::stop("%s: expecting a single string value [type=%s]", what, typeName(x));
  }
  if (Rf_xlength(x) != 1) {
    Rcpp::stop("%s: expecting a single string value [extent=%.0f]", what,
               static_cast<double>(Rf_xlength(x)));
  }
  SEXP value = STRING_ELT(x, 0);
  if (value == NA_STRING) Rcpp::stop("%s is NA", what);
  // A "bytes" string has no UTF-8 form: R's translation would raise an R
  // error, which jumps over the C++ frames and names nothing.
  if (Rf_getCharCE(value) == CE_BYTES) {
    Rcpp::stop(
        "%s: the string has the encoding \"bytes\", so it cannot be read as text; "
        "mark its encoding as \"UTF-8\" or \"latin1\" with Encoding()",
        what);
  }
  // Any other R condition of the translation unwinds the C++ frames first.
  const char* text = nullptr;
  Rcpp::unwindProtect([&]() -> SEXP {
    text = Rf_translateCharUTF8(value);
    return R_NilValue;
  });
  return text;
}

Rcpp::List readList(SEXP x, const std::string& what) {
  if (TYPEOF(x) == VECSXP) return Rcpp::List(x);
  if (TYPEOF(x) == LISTSXP || x == R_NilValue) return Rcpp::List(Rf_PairToVectorList(x));
  Rcpp::stop("%s must be a list, not an object of type %s", what, typeName(x));
}

SEXP listEntry(const Rcpp::List& list, const char* name, const std::string& what) {
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  if (names != R_NilValue) {
    const R_xlen_t n = Rf_xlength(list);
    for (R_xlen_t k = 0; k < n; ++k) {
      SEXP entry = STRING_ELT(names, k);
      // The names looked for are ASCII, whose bytes are the same in every
      // encoding R marks: no translation, which may fail ("bytes") with an
      // R error jumping over the C++ frames.
      if (entry != NA_STRING && std::strcmp(CHAR(entry), name) == 0) {
        return VECTOR_ELT(list, k);
      }
    }
  }
  Rcpp::stop("%s: index out of bounds: it has no entry named '%s'%s", what, name,
             names == R_NilValue ? " (its entries have no names)" : "");
}

Rcpp::S4 readS4(SEXP x, const std::string& what) {
  if (!Rf_isS4(x)) Rcpp::stop("%s is not an S4 object (type %s)", what, typeName(x));
  return Rcpp::S4(x);
}

SEXP readSlot(const Rcpp::S4& object, const char* name, const std::string& what) {
  if (!R_has_slot(object, Rf_install(name))) Rcpp::stop("%s has no such slot '%s'", what, name);
  return R_do_slot(object, Rf_install(name));
}

Rcpp::S4 unsharedResults(Rcpp::S4& modelObject) {
  SEXP results = readSlot(modelObject, "results", "the model object");
  readS4(results, "slot 'results' of the model object");
  if (!MAYBE_SHARED(results)) return Rcpp::S4(results);
  // A shallow copy copies the attribute cells the slots live in, and a slot
  // assignment replaces a cell's value: the other references keep theirs.
  Rcpp::S4 copy(Rf_shallow_duplicate(results));
  modelObject.slot("results") = copy;
  return copy;
}

}  // namespace korv
