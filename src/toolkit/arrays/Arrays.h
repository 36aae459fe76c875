/* Umbrella header of the arrays: index ranges, storage blocks, the dense
 * one- and two-dimensional arrays and their read-only views, element-wise
 * expressions and reductions, and the typed variables (named columns of text cells). */
#ifndef ORB_ARRAYS_ARRAYS_H
#define ORB_ARRAYS_ARRAYS_H

#include "AllocatorBase.h"
#include "Array1D.h"
#include "Array2D.h"
#include "Array2DPoint.h"
#include "Array2DVector.h"
#include "BorrowedColumns.h"
#include "ConstView.h"
#include "ExprBase.h"
#include "Products.h"
#include "TRange.h"
#include "Variable.h"

#endif  // ORB_ARRAYS_ARRAYS_H
