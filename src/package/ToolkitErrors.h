/* Translation of the toolkit's failures into R errors.
 *
 * The toolkit's exceptions do not derive from std::exception, so Rcpp's
 * forwarding would show R users only "c++ exception (unknown reason)". The
 * package runs toolkit code through runWithToolkitErrors(), which rethrows
 * them as Rcpp exceptions carrying the toolkit's own text, reworded as an R
 * error message. Standard-library
 * and Rcpp exceptions pass through untouched.
 */
#ifndef KORV_TOOLKITERRORS_H
#define KORV_TOOLKITERRORS_H

#include <Rcpp.h>

#include <string>

#include "clustering/ClusteringVocabulary.h"
#include "sdk/Exceptions.h"

namespace korv {

/** The toolkit's "Error in <where>(<args>)\nWhat: <what>" as an R error
 *  text: R puts "Error" in front of it already, so it reads
 *  "<what> [in <where>(<args>)]". A text of another form is kept. */
inline std::string toolkitErrorText(const std::string& message) {
  const std::string head = "Error in ", separator = "\nWhat: ";
  const std::size_t at = message.find(separator);
  if (message.compare(0, head.size(), head) != 0 || at == std::string::npos) return message;
  return message.substr(at + separator.size()) + " [in " +
         message.substr(head.size(), at - head.size()) + "]";
}

template <class Function>
void runWithToolkitErrors(Function&& function) {
  try {
    function();
  } catch (const ORB::Exception& error) {
    throw Rcpp::exception(toolkitErrorText(error.message()).c_str(), false);
  } catch (const ORB::Clust::exceptions& code) {
    throw Rcpp::exception(ORB::Clust::exceptionToString(code).c_str(), false);
  }
}

}  // namespace korv

#endif  // KORV_TOOLKITERRORS_H
