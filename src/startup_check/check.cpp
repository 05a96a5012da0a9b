#include "startup_check/check.hpp"

namespace kal {

void checkProgramFiles(const std::string&) {}

}  // namespace kal
