#pragma once
#include <string>
#include <vector>

namespace kal {

// Main-menu entry 2: the list of result files and the records of one.
void showStatistics();
// Shows the records of one file; returns "" when the viewer must close (after F5).
std::string showResultDetails(const std::string& fileName);
void deleteResultFile(const std::string& fileName);

// The list entries of the result files of the current directory: at most 100,
// sorted by their upper-case names, "  1·Max-must" for MAX-MUST.ERG.
std::vector<std::string> resultListEntries();

}  // namespace kal
