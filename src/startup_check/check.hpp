#pragma once
#include <string>

namespace kal {

// What the start-up check looks at besides the working directory's manual file.
struct ProgramFiles {
    std::string program = "kalviren";  // the program file it measures
    std::string unreachableDirectory;  // the working directory when it could not be entered
};

// Ends the program when the program file or the manual file is missing;
// warns when the program file's length differs from the recorded one.
void checkProgramFiles(const std::string& baseName, const ProgramFiles& files = {});

}  // namespace kal
