#pragma once
// The statistics printout and the page header it shares with the worksheet.
#include <string>
#include <vector>

#include "results/result_file.hpp"

namespace kal {

// The NUL probe and the three header lines (rule, title line, rule) of a
// printed page, within the open printer job. When the probe fails, or
// ioErrorFlag is already set, nothing more is sent and the flag stays set for
// the caller to clear.
void printPageHeader(const std::string& margin, const std::string& title);

// Prints the records, 18 to a page, as one printer job; ioErrorFlag is clear afterwards.
void printResultStatistics(const ResultRecords& records);
void printResultStatistics(const std::vector<ResultRecord>& records);

}  // namespace kal
