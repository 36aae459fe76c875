/* Umbrella header of the toolkit's numerics: random generator, special
 * functions (ORB::Funct), root finding (ORB::Algo), probability laws
 * (ORB::Law) and descriptive statistics (ORB::Stat). */
#ifndef ORB_STATISTICS_STATISTICS_H
#define ORB_STATISTICS_STATISTICS_H

#include "RandomGenerator.h"
#include "GeneratorRegistry.h"
#include "LawStreams.h"

#include "FunctTables.h"
#include "GammaFunctions.h"
#include "PoissonFunctions.h"
#include "FunctAuxiliary.h"
#include "GammaRatio.h"
#include "Psi.h"

#include "IFunction.h"
#include "RootFinding.h"

#include "ILawBase.h"
#include "IUnivLaw.h"
#include "Normal.h"
#include "Gamma.h"
#include "Uniform.h"
#include "Exponential.h"
#include "Categorical.h"
#include "IntervalLaws.h"

#include "DescriptiveStatistics.h"

#endif  // ORB_STATISTICS_STATISTICS_H
