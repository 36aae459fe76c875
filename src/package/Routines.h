/* The .Call entry points of the package (defined in Routines.cpp,
 * registered with R in ../registration.cpp). */
#ifndef KORV_ROUTINES_H
#define KORV_ROUTINES_H

#ifndef R_NO_REMAP
#define R_NO_REMAP
#endif
#include <Rinternals.h>

extern "C" {
SEXP RKorvane_korvaneCluster(SEXP rList, SEXP modelObject, SEXP nbCluster);
SEXP RKorvane_korvaneClusterQuiet(SEXP rList, SEXP modelObject, SEXP nbCluster);
SEXP RKorvane_prepareData(SEXP rList, SEXP holdData);
SEXP RKorvane_releaseData(SEXP prepared);
SEXP RKorvane_korvaneMemberships(SEXP rList, SEXP modelObject, SEXP nbCluster, SEXP parameters,
                                 SEXP proportions);
SEXP RKorvane_korvaneDistributed(SEXP rList, SEXP modelObject, SEXP nbCluster, SEXP labels,
                                 SEXP nbSampleTotal, SEXP reduce);
SEXP RKorvane_releaseFreedMemory();
SEXP RKorvane_sumLogRowMaximum(SEXP proba);
SEXP RKorvane_unfilledMatrix(SEXP nbRow, SEXP columns);
SEXP RKorvane_writeColumn(SEXP x, SEXP column, SEXP values);
SEXP RKorvane_standardiseColumns(SEXP x, SEXP columns, SEXP factor, SEXP center, SEXP scale);
// Internal, for the package's tests only (see Routines.cpp).
SEXP RKorvane_readDataInternal(SEXP rList, SEXP ids);
/** .Call("RKorvane_subsampleSize", nbCluster): the rows of the subsample a
 *  start with nbCluster clusters is estimated on (SmallEMInit), which
 *  korvaneMPI() draws its start from too. */
SEXP RKorvane_subsampleSize(SEXP nbCluster);
SEXP myPause();
SEXP top();
}

#endif  // KORV_ROUTINES_H
