#include "ExportToCsv.h"

namespace ORB {

ExportToCsv::~ExportToCsv() = default;

}  // namespace ORB
