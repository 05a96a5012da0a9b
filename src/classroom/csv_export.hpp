#pragma once
// Result records as CSV that a spreadsheet opens as it is: UTF-8 with a
// byte-order mark, one header row with German column names, CR LF line ends.
#include <string>

#include "classroom/class_dir.hpp"
#include "results/result_file.hpp"

namespace kal::klasse {

enum class CsvFormat {
    German,         // semicolons, decimal comma
    International,  // commas, decimal point
};

// The byte-order mark and the header row.
std::string csvHeader(CsvFormat format);
// One record of `fileName` (UTF-8) as a CSV row. A text that a spreadsheet
// would take for a formula (=, +, -, @ at its start) is written with a
// leading apostrophe.
std::string csvRow(CsvFormat format, const std::string& fileName, const ResultRecord& record);
// The whole export of a class: the header, then every intact record of
// every result file. `totals` tells what was read.
std::string classCsv(const ClassDirectory& directory, CsvFormat format, ReadTotals& totals);

// One field, quoted when it holds the separator, a quote or a line end.
std::string csvField(CsvFormat format, const std::string& utf8);

}  // namespace kal::klasse
