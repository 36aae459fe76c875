#include "ClusteringVocabulary.h"

namespace ORB {
namespace Clust {

std::string exceptionToString(const exceptions& code) {
  switch (code) {
    case randomInitFail:
      return "RandomInit fail";
    case estimationFail:
      return "Estimation fail";
    case initializeStepFail:
      return "initializeStep fail";
    case mStepFail:
      return "mStep fail";
    case eStepFail:
      return "eStep fail";
    case cStepFail:
      return "cStep fail";
    case sStepFail:
      return "sStep fail";
  }
  return "unknown exception";
}

}  // namespace Clust
}  // namespace ORB
