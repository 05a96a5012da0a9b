#pragma once
#include <string>
#include <vector>

namespace kal {

// Main-menu entry 2: the list of result files and the records of one.
void showStatistics();
// Shows the records of the file named `diskName` on disk (exactly that entry);
// returns "" when the viewer must close (after F5), else the name.
std::string showResultDetails(const std::string& diskName);
// Asks for the password and deletes exactly the entry `diskName`.
void deleteResultFile(const std::string& diskName);

struct ResultListEntry {
    std::string text;      // "  1·Max-must" for MAX-MUST.ERG
    std::string diskName;  // the directory entry it stands for
};
// The result files of the current directory: at most 100, sorted by their
// upper-case names. Names that differ only in case stay separate entries.
std::vector<ResultListEntry> resultListEntries();

}  // namespace kal
