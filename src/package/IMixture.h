/* korv::IMixture: the base of every ingredient the package layer builds.
 *
 * It is the toolkit's ingredient contract, plus what the driver needs to hand
 * an ingredient's data and parameters back to R: the data matrix the
 * ingredient fetched (checked before estimation) and its parameters as two
 * cluster-by-variable tables.
 */
#ifndef KORV_IMIXTURE_H
#define KORV_IMIXTURE_H

#include <string>
#include <utility>
#include <vector>

#include "arrays/Arrays.h"
#include "clustering/IMixture.h"

namespace korv {

class IMixture : public ORB::IMixture {
 public:
  virtual ~IMixture() {}

  /** The matrix of the data set, as fetched by the last setData(). */
  virtual const ORB::Array2D<double>& dataMatrix() const = 0;
  /** The model's name, as the toolkit's name table spells it. */
  virtual std::string modelName() const = 0;
  /** The parameters: K rows by d columns each, resized by the call. */
  virtual void exportParameters(ORB::Array2D<double>& first,
                                ORB::Array2D<double>& second) const = 0;
  /** Sets the parameters from two tables of the form exportParameters()
   *  gives (K rows by d columns, the model's first and second parameter):
   *  a start estimated elsewhere, on a subsample of the rows for instance. */
  virtual void importParameters(const ORB::Array2D<double>& first,
                                const ORB::Array2D<double>& second) = 0;
  /** Sets the parameters to exactly those of two tables that
   *  exportParameters() gave for this data set (an estimate taken up
   *  again), where importParameters() may move a start off its values. */
  virtual void restoreParameters(const ORB::Array2D<double>& first,
                                 const ORB::Array2D<double>& second) = 0;
  /** Frees the ingredient's copy of the data once the estimation is over,
   *  before the results are written into R: the copy, the posterior
   *  probabilities and their R matrix are then never held at the same time.
   *  Afterwards only the parameters can be read; no step may run. */
  virtual void releaseData() = 0;
  /** The value a missing cell (i, j) of the data matrix is expected to have
   *  under the fitted mixture and the current tik. */
  virtual double expectedValue(int i, int j) const = 0;
  /** The missing cells (row, column) of the data matrix that the ingredient
   *  fills and draws itself (the sampling policy: dataMatrix() holds their
   *  current values); null when it leaves them out of the likelihood. */
  virtual const std::vector<std::pair<int, int> >* drawnCells() const = 0;
  /** The rows of the data matrix that hold a partly known cell: one known
   *  only to lie in an interval or to be one of a finite set of values (one
   *  entry per cell, in order of rows). */
  virtual std::vector<int> intervalRows() const = 0;

 protected:
  IMixture(const std::string& id, int nbCluster) : ORB::IMixture(id, nbCluster) {}
  IMixture(const IMixture& other) : ORB::IMixture(other) {}
};

}  // namespace korv

#endif  // KORV_IMIXTURE_H
