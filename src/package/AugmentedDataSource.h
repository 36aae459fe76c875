/* korv::AugmentedDataSource: where the package's ingredients take their data
 * sets from.
 *
 * A source reads each data set once and hands every ingredient that asks
 * for it (and every copy of one) the same read-only object: the data of a
 * call exist once, however many ingredients, clones and fresh copies refer
 * to them. The object lives as long as one of them holds it. Plain C++, so
 * that the ingredients can be built and tested without R; the R data
 * handler is the source of the routine.
 */
#ifndef KORV_AUGMENTEDDATASOURCE_H
#define KORV_AUGMENTEDDATASOURCE_H

#include <memory>
#include <string>
#include <vector>

#include "AugmentedData.h"
#include "arrays/Arrays.h"
#include "sdk/IDataHandler.h"

namespace korv {

class AugmentedDataSource {
 public:
  typedef AugmentedData<ORB::Array2D<double> > Data;

  virtual ~AugmentedDataSource() {}
  /** The data set `id`: its matrix (one column per variable, rows
   *  1..nbSample()) and its lists of partly known cells. */
  virtual std::shared_ptr<const Data> sharedData(const std::string& id) const = 0;
  /** The rows of the whole data this source serves (0-based, in order),
   *  empty when it serves them all: the lists of partly known cells name
   *  rows of the whole data. */
  virtual const std::vector<int>& servedRows() const = 0;
  /** Whether a variable of the data set `id` holds a missing value. */
  virtual bool hasMissing(const std::string& id) const = 0;
  /** A source of the same data sets that serves only the rows `rows`
   *  (0-based, each < the number of rows, in the order given); it is a data
   *  handler for a composer too. For estimating on a subsample. */
  virtual std::unique_ptr<ORB::IDataHandler> restrictedTo(std::vector<int> rows) const = 0;
};

}  // namespace korv

#endif  // KORV_AUGMENTEDDATASOURCE_H
