#pragma once
// Worksheets for a whole class: a different set of tasks on every sheet, each
// sheet with its solution page, laid out as the worksheet printout lays out one.
#include <string>
#include <vector>

#include "engine/task.hpp"
#include "worksheet/worksheet.hpp"

namespace kal::klasse {

inline constexpr int kMaxSheets = 500;

// `count` sheets of `tasks` tasks of `level`; no task appears twice among
// them while the level has tasks enough.
std::vector<WorksheetTable> composeSheets(int count, int level, int tasks, Random& random);

// The printer stream: per sheet its task page and its solution page, both
// marked "Bogen k von N".
std::string sheetsPrintout(const std::vector<WorksheetTable>& sheets, int tasks);

// The printer stream of `count` sheets freshly drawn from a random seed.
std::string freshSheetsPrintout(int count, int level, int tasks);

}  // namespace kal::klasse
