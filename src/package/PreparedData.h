/* korv::PreparedData: the data of a clustering over several K, read once.
 *
 * korvane() fits the same variables for every K and run. Rather than read
 * the R list, check the data sets and make the routine's standardised copy
 * of each again for every call, it prepares them once (RKorvane_prepareData)
 * and hands every call the same object, held by an external pointer: the
 * handler that read the list, the data checks already passed (per missing
 * mode, since the checks differ between them) and, when asked to hold
 * them, the data sets as the ingredients read them. Holding them saves a
 * pass over the data per call but keeps the copy through the writing of
 * each call's memberships, so the caller decides (korvane() holds them on
 * data of fewer than 1e6 cells).
 */
#ifndef KORV_PREPAREDDATA_H
#define KORV_PREPAREDDATA_H

#include <Rcpp.h>

#include "DataHandlerR.h"
#include "StrategySettings.h"

namespace korv {

class PreparedData {
 public:
  /** Reads `rList` (readDataSets(), with its checks); `holdData`: the data
   *  sets, once read by an ingredient, stay until this object goes. */
  void read(Rcpp::List rList, bool holdData) {
    readDataSets(handler_, rList);
    handler_.holdSharedData(holdData);
  }
  DataHandlerR& handler() { return handler_; }
  /** Whether the data checks of the missing mode `mode` have passed. */
  bool checked(MissingMode mode) const { return checked_[static_cast<int>(mode)]; }
  void setChecked(MissingMode mode) { checked_[static_cast<int>(mode)] = true; }

 private:
  DataHandlerR handler_;
  bool checked_[3] = {false, false, false};
};

}  // namespace korv

#endif  // KORV_PREPAREDDATA_H
