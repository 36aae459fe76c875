/* IModelBase: the counts every statistical model reports, whatever its data.
 *
 * A plain record without virtual functions: the number of samples and
 * variables, the log-likelihood of the current parameters and the number of
 * free parameters. The composers derive from it and write the fields
 * directly; everybody else reads them through the accessors.
 */
#ifndef ORB_CLUSTERING_IMODELBASE_H
#define ORB_CLUSTERING_IMODELBASE_H

#include <limits>

namespace ORB {

class IModelBase {
 public:
  int nbSample() const { return nbSample_; }
  int nbVariable() const { return nbVariable_; }
  double lnLikelihood() const { return lnLikelihood_; }
  int nbFreeParameter() const { return nbFreeParameter_; }

 protected:
  IModelBase()
      : nbSample_(0),
        nbVariable_(0),
        lnLikelihood_(-std::numeric_limits<double>::infinity()),
        nbFreeParameter_(0) {}
  IModelBase(const IModelBase&) = default;
  IModelBase& operator=(const IModelBase&) = default;
  // Not virtual: nothing is ever deleted through an IModelBase pointer.
  ~IModelBase() = default;

  int nbSample_;
  /** Informative only: no step of the estimation reads it. */
  int nbVariable_;
  /** Written by the E-step; -infinity until the first one. */
  double lnLikelihood_;
  int nbFreeParameter_;
};

}  // namespace ORB

#endif  // ORB_CLUSTERING_IMODELBASE_H
