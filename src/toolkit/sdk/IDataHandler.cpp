/*
 * Keeps one model name per data set id and prints the pairs.
 */
#include "IDataHandler.h"

namespace ORB {

IDataHandler::IDataHandler() {}
IDataHandler::~IDataHandler() {}

bool IDataHandler::addModelName(const std::string& id, const std::string& modelName) {
  // insert never overwrites: after ("a", "m1"), adding ("a", "m2") keeps "m1" and returns false,
  // while repeating "m1" returns true.
  const std::pair<ModelNames::iterator, bool> inserted =
      modelNames_.insert(ModelNames::value_type(id, modelName));
  return inserted.second || inserted.first->second == modelName;
}

void IDataHandler::writeModelNames(std::ostream& os) const {
  for (ModelNames::const_iterator it = modelNames_.begin(); it != modelNames_.end(); ++it) {
    os << "name: " << it->first << ", model: " << it->second << '\n';
  }
}

}  // namespace ORB
