#pragma once
#include <string>

namespace kal {

// Ends the program when the program file or the manual file is missing;
// warns when the program file's length differs from the recorded one.
void checkProgramFiles(const std::string& baseName);

}  // namespace kal
