#include "worksheet/worksheet.hpp"

namespace kal {

void worksheetScreen(const std::string&) {}

}  // namespace kal
