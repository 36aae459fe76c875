/* IFunction: a real function of one real variable with its domain, for the
 * root finders of RootFinding.h.
 *
 * Static interface (curiously recurring template): a concrete class derives
 * from IFunction<Concrete> and provides
 *   double fImpl(double x) const;   // the value f(x)
 *   double xminImpl() const;        // lower end of the domain
 *   double xmaxImpl() const;        // upper end of the domain
 * Calls go through operator(), xmin() and xmax() without virtual dispatch.
 */
#ifndef ORB_STATISTICS_IFUNCTION_H
#define ORB_STATISTICS_IFUNCTION_H

namespace ORB {

template <class Function>
class IFunction {
 public:
  double operator()(const double& x) const { return function().fImpl(x); }
  double xmin() const { return function().xminImpl(); }
  double xmax() const { return function().xmaxImpl(); }

 protected:
  IFunction() = default;
  ~IFunction() = default;

 private:
  const Function& function() const { return static_cast<const Function&>(*this); }
};

}  // namespace ORB

#endif  // ORB_STATISTICS_IFUNCTION_H
