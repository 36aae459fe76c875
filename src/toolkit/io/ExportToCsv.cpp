#include "ExportToCsv.h"

namespace ORB {

ExportToCsv::~ExportToCsv() { delete p_data_; }

}  // namespace ORB
