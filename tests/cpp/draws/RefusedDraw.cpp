/* One draw, chosen by DRAW, as a model's code might write it. Variant 0
 * draws from the streams it is handed; every other one reaches a generator
 * the process shares, or makes one of its own. refused-draws.sh compiles
 * all at once (DRAW undefined) as ordinary code, then each alone with
 * ORB_NO_SHARED_GENERATORS, where only variant 0 may compile. */
#include "clustering/IMixture.h"
#include "statistics/Statistics.h"

using namespace ORB;

#if !defined(DRAW) || DRAW == 0
double draw0([[maybe_unused]] const LawStreams& streams) {
  return Law::Uniform::rand(streams.uniform, 0.0, 1.0) +
         Law::Exponential::rand(streams.exponential, 1.0) +
         Law::Gamma::rand(streams.gamma, streams.exponential, 2.0, 1.0) +
         Law::Normal::rand(streams.normal, 0.0, 1.0);
}
#endif

#if !defined(DRAW) || DRAW == 1
double draw1([[maybe_unused]] const LawStreams& streams) { return Law::Uniform::rand(0.0, 1.0); }
#endif

#if !defined(DRAW) || DRAW == 2
double draw2([[maybe_unused]] const LawStreams& streams) { return Law::Exponential::rand(1.0); }
#endif

#if !defined(DRAW) || DRAW == 3
double draw3([[maybe_unused]] const LawStreams& streams) { return Law::Gamma::rand(2.0, 1.0); }
#endif

#if !defined(DRAW) || DRAW == 4
double draw4([[maybe_unused]] const LawStreams& streams) { return Law::Normal::rand(0.0, 1.0); }
#endif

#if !defined(DRAW) || DRAW == 5
double draw5([[maybe_unused]] const LawStreams& streams) { return Law::Normal(0.0, 1.0).rand(); }
#endif

#if !defined(DRAW) || DRAW == 6
double draw6([[maybe_unused]] const LawStreams& streams) {
  const Law::IUnivLaw<double>& law = Law::Gamma(2.0, 1.0);
  return law.rand();
}
#endif

#if !defined(DRAW) || DRAW == 7
double draw7([[maybe_unused]] const LawStreams& streams) {
  return sharedLawStreams().normal.normal(0.0, 1.0);
}
#endif

#if !defined(DRAW) || DRAW == 8
double draw8([[maybe_unused]] const LawStreams& streams) {
  return Law::Uniform::sharedGenerator().uniformOpen();
}
#endif

#if !defined(DRAW) || DRAW == 9
double draw9([[maybe_unused]] const LawStreams& streams) {
  return IMixtureComposerBase::generator().uniformOpen();
}
#endif

#if !defined(DRAW) || DRAW == 10
double draw10([[maybe_unused]] const LawStreams& streams) {
  return hidden::generatorRegistry().front().p_generator->uniformOpen();
}
#endif

#if !defined(DRAW) || DRAW == 11
double draw11([[maybe_unused]] const LawStreams& streams) {
  static RandomGenerator own(7u);
  return own.uniformOpen();
}
#endif

#if !defined(DRAW) || DRAW == 12
double draw12([[maybe_unused]] const LawStreams& streams) {
  RandomGenerator own;
  return own.uniformOpen();
}
#endif
