/* Registers the package's .Call entry points with R when the library is
 * loaded, so that R finds them by name and no other symbol is searched. */
#include <R_ext/Rdynload.h>

#include "package/Routines.h"

extern "C" {

static const R_CallMethodDef callMethods[] = {
    {"RKorvane_korvaneCluster", (DL_FUNC)&RKorvane_korvaneCluster, 3},
    {"RKorvane_korvaneClusterQuiet", (DL_FUNC)&RKorvane_korvaneClusterQuiet, 3},
    {"RKorvane_korvaneMemberships", (DL_FUNC)&RKorvane_korvaneMemberships, 5},
    {"RKorvane_prepareData", (DL_FUNC)&RKorvane_prepareData, 2},
    {"RKorvane_releaseData", (DL_FUNC)&RKorvane_releaseData, 1},
    {"RKorvane_korvaneDistributed", (DL_FUNC)&RKorvane_korvaneDistributed, 6},
    {"RKorvane_readDataInternal", (DL_FUNC)&RKorvane_readDataInternal, 2},
    {"RKorvane_subsampleSize", (DL_FUNC)&RKorvane_subsampleSize, 1},
    {"RKorvane_releaseFreedMemory", (DL_FUNC)&RKorvane_releaseFreedMemory, 0},
    {"RKorvane_sumLogRowMaximum", (DL_FUNC)&RKorvane_sumLogRowMaximum, 1},
    {"RKorvane_unfilledMatrix", (DL_FUNC)&RKorvane_unfilledMatrix, 2},
    {"RKorvane_writeColumn", (DL_FUNC)&RKorvane_writeColumn, 3},
    {"RKorvane_standardiseColumns", (DL_FUNC)&RKorvane_standardiseColumns, 5},
    {"myPause", (DL_FUNC)&myPause, 0},
    {"top", (DL_FUNC)&top, 0},
    {NULL, NULL, 0}};

void R_init_RKorvane(DllInfo* dll) {
  R_registerRoutines(dll, NULL, callMethods, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
}

}  // extern "C"
