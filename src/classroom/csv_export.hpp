#pragma once
// Result records as CSV that a spreadsheet opens as it is: UTF-8 with a
// byte-order mark, one header row with German column names, CR LF line ends.
#include <string>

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
// One field, quoted when it holds the separator, a quote or a line end.
std::string csvField(CsvFormat format, const std::string& utf8);

}  // namespace kal::klasse
