/* LawStreams: the generators that a model's random draws come from.
 *
 * A model never picks a generator: the step that asks it for draws (a
 * random start, the sampling of its missing cells) hands it one of these,
 * and the model draws from nothing else. The composer hands in the
 * generators of the law modules (sharedLawStreams()), so a run draws what
 * it always drew, in the same order; a step over row blocks would hand each
 * block streams of its own instead, which keeps its draws independent of
 * the threads (see RandomGenerator.h on the generators the process shares).
 *
 * Built with ORB_NO_SHARED_GENERATORS, the toolkit's headers leave out
 * every declaration that reaches a generator the process shares
 * (sharedLawStreams() included): the models' code is compiled so by the
 * C++ tests, which proves that it draws only from what it is handed.
 */
#ifndef ORB_STATISTICS_LAWSTREAMS_H
#define ORB_STATISTICS_LAWSTREAMS_H

#include <cstdint>

#include "RandomGenerator.h"

namespace ORB {

struct LawStreams {
  /** Uniform draws (Law::Uniform): rows of the random starts, missing
   *  levels and counts. */
  RandomGenerator& uniform;
  /** Exponential draws (Law::Exponential), Law::Gamma's of shape 1 too. */
  RandomGenerator& exponential;
  /** Law::Gamma's other draws. */
  RandomGenerator& gamma;
  /** Normal draws (Law::Normal). */
  RandomGenerator& normal;
  /** The rows a random start draws among, when the data set handed to the
   *  model holds only some of them (rows spread over processes, see
   *  sdk/Reduction.h): `rowOffset` rows of the processes before this one
   *  come first, `nbRowTotal` in all. A negative total (the default): the
   *  data set's rows are all. */
  std::int64_t rowOffset = 0;
  std::int64_t nbRowTotal = -1;

  /** One generator for every law. */
  static LawStreams of(RandomGenerator& stream) {
    return LawStreams{stream, stream, stream, stream};
  }
};

#ifndef ORB_NO_SHARED_GENERATORS
/** The generators of the law modules Uniform, Exponential, Gamma and
 *  Normal, which the process shares: the draws the laws' static rand forms
 *  make without a stream. */
LawStreams sharedLawStreams();
#endif

}  // namespace ORB

#endif  // ORB_STATISTICS_LAWSTREAMS_H
