#pragma once
// The command line of kalviren-klasse: its four commands and their help.
#include <string>
#include <vector>

namespace kal::klasse {

// Runs the command line (without the program name); the exit status.
int runCommandLine(const std::vector<std::string>& args);

}  // namespace kal::klasse
