/* Compile-time description of arrays and expressions.
 *
 * Every array and expression class specialises hidden::Traits with its
 * element type (Type) and its shape (structure_). The shape selects
 * behaviour at compile time: one-dimensional access for vectors and points,
 * and the rules by which assignment resizes the destination.
 */
#ifndef ORB_ARRAYS_ARRAYTRAITS_H
#define ORB_ARRAYS_ARRAYTRAITS_H

namespace ORB {
namespace Arrays {

/** Shape tags. Column vector and row point have the fixed values 5 and 6. */
enum Structure { array2D_ = 1, vector_ = 5, point_ = 6 };

}  // namespace Arrays

namespace hidden {

template <class Derived>
struct Traits;

}  // namespace hidden
}  // namespace ORB

#endif  // ORB_ARRAYS_ARRAYTRAITS_H
