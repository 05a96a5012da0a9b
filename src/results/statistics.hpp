#pragma once
#include <string>

namespace kal {

// Main-menu entry 2: the list of result files and the records of one.
void showStatistics();
// Shows the records of one file; returns "" when the viewer must close (after F5).
std::string showResultDetails(const std::string& fileName);
void deleteResultFile(const std::string& fileName);

}  // namespace kal
