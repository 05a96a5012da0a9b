#pragma once
// The class at a glance: one line per pupil, as a table on the terminal or as
// an A4 printout with a small chart of each pupil's percentages.
#include <string>
#include <unordered_map>
#include <vector>

#include "classroom/class_dir.hpp"
#include "classroom/records.hpp"

namespace kal::klasse {

// Every intact record of the class, pupil by pupil, in `order`. With
// `fileOf`, also the result file (on-disk name) holding each pupil's records
// (the last one read, when several do), by pupilKey.
std::vector<PupilSummary> classOverview(
    const ClassDirectory& directory, SortOrder order,
    std::unordered_map<std::string, std::string>* fileOf = nullptr);

// The local time as "21.12.2026 10:42".
std::string localTimeText();

// The printout's heading (CP437): "Klasse PATH, Stand DATE TIME".
std::string overviewHeading(const ClassDirectory& directory);

// The aligned table, UTF-8, one line per pupil under a header line. Names
// longer than `nameWidth` are cut (0: as long as the longest).
std::string overviewTable(const std::vector<PupilSummary>& pupils, std::size_t nameWidth = 0);

// A percentage with one decimal and a decimal comma: "83,3".
std::string germanPercent(double percent);

// The printout as a printer stream (CP437): the table, then the pupils with
// a chart of their runs. `heading` names the class and the time of writing.
std::string overviewPrintout(const std::vector<PupilSummary>& pupils, const std::string& heading);

// The chart of a pupil's percentages: kChartRows rows of block characters
// (CP437), one column per run or, for many runs, per group of runs (their mean).
inline constexpr int kChartRows = 4;
inline constexpr int kChartColumns = 60;
std::vector<std::string> percentChart(const std::vector<float>& percents);
// The columns of such a chart: at most `columns` means of neighbouring runs,
// each within 0 to 100.
std::vector<double> percentColumns(const std::vector<float>& percents, std::size_t columns);

}  // namespace kal::klasse
