/* Helpers shared by the array tests. */
#ifndef ORB_TESTS_ARRAYS_ARRAYSTESTHELPERS_H
#define ORB_TESTS_ARRAYS_ARRAYSTESTHELPERS_H

#include <string>

#include "sdk/Exceptions.h"

namespace ORB_test {

/** The text of the exception of class Exc thrown by f, or a marker saying
 * that nothing, or something of another class, was thrown. */
template <class Exc, class F>
std::string thrownText(F&& f) {
  try {
    f();
  } catch (Exc const& e) {
    return e.message();
  } catch (...) {
    return "<exception of another class>";
  }
  return "<no exception>";
}

/** Column j of a 2D array as text "a,b,c", for compact expectations. */
template <class Array>
std::string columnText(Array const& a, int j) {
  std::string s;
  for (int i = a.firstIdxRows(); i <= a.lastIdxRows(); ++i) {
    if (i > a.firstIdxRows()) s += ",";
    s += std::to_string(a.elt(i, j));
  }
  return s;
}

}  // namespace ORB_test

#endif  // ORB_TESTS_ARRAYS_ARRAYSTESTHELPERS_H
