#include "LawStreams.h"

#include "Exponential.h"
#include "Gamma.h"
#include "Normal.h"
#include "Uniform.h"

namespace ORB {

LawStreams sharedLawStreams() {
  return LawStreams{Law::Uniform::sharedGenerator(), Law::Exponential::sharedGenerator(),
                    Law::Gamma::sharedGenerator(), Law::Normal::sharedGenerator()};
}

}  // namespace ORB
