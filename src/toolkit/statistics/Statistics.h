/* Umbrella header of the toolkit's numerics: random generator, special
 * functions (ORB::Funct), root finding (ORB::Algo), probability laws
 * (ORB::Law) and descriptive statistics (ORB::Stat). */
#ifndef ORB_STATISTICS_STATISTICS_H
#define ORB_STATISTICS_STATISTICS_H

#include "Categorical.h"
#include "DescriptiveStatistics.h"
#include "Exponential.h"
#include "FunctAuxiliary.h"
#include "FunctTables.h"
#include "Gamma.h"
#include "GammaFunctions.h"
#include "GammaRatio.h"
#include "GeneratorRegistry.h"
#include "IFunction.h"
#include "ILawBase.h"
#include "IUnivLaw.h"
#include "IntervalLaws.h"
#include "LawStreams.h"
#include "Normal.h"
#include "PoissonFunctions.h"
#include "Psi.h"
#include "RandomGenerator.h"
#include "RootFinding.h"
#include "Uniform.h"

#endif  // ORB_STATISTICS_STATISTICS_H
