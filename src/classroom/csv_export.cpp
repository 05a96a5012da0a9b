/*
 * Builds a class's CSV export as one string in memory: classCsv starts with the header and appends
 * a row whenever readClass calls back with an intact record. csvRow lists its fields in the order
 * of the header's names, so the two lists must change together. Record texts are decoded, then
 * guarded against being taken for formulas, and quoted last.
 */
#include "classroom/csv_export.hpp"

#include <algorithm>
#include <charconv>

#include "classroom/records.hpp"
#include "platform/cp437.hpp"

namespace kal::klasse {

namespace {

char separator(CsvFormat format) {
    return format == CsvFormat::German ? ';' : ',';
}

// Works on the bare text, so the apostrophe ends up inside any quotes: "=1;2" becomes '=1;2 here
// and is quoted by csvField afterwards.
std::string neutral(std::string utf8) {
    if (!utf8.empty() && std::string_view("=+-@").find(utf8.front()) != std::string_view::npos)
        utf8.insert(utf8.begin(), '\'');
    return utf8;
}

std::string text(const std::string& cp437) {
    return neutral(platform::cp437ToUtf8Name(cp437));
}

// to_chars ignores the locale and gives the shortest exact form, so 87.5 is written as 87.5, or as
// 87,5 in the German format.
std::string number(CsvFormat format, float value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string out(buffer, result.ptr);
    if (format == CsvFormat::German) std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

}  // namespace

std::string csvField(CsvFormat format, const std::string& utf8) {
    if (utf8.find_first_of(std::string(1, separator(format)) + "\"\r\n") == std::string::npos)
        return utf8;
    std::string out = "\"";
    for (char c : utf8) {
        // A quote inside the field is doubled: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string csvHeader(CsvFormat format) {
    const char* names[] = {"Datei", "Name",     "Stufe",   "Datum",       "von",
                           "bis",   "Aufgaben", "richtig", "abgebrochen", "Prozent"};
    std::string row = "\xef\xbb\xbf";
    for (const char* name : names) {
        if (name != names[0]) row += separator(format);
        row += name;
    }
    return row + "\r\n";
}

std::string csvRow(CsvFormat format, const std::string& fileName, const ResultRecord& r) {
    // A date that cannot be parsed is exported as it stands in the record, so the row is not lost.
    auto date = parseRecordDate(r.date);
    std::string fields[] = {
        neutral(fileName),
        text(r.name),
        text(r.level),
        date ? isoDate(*date) : text(r.date),
        text(r.from),
        text(r.to),
        std::to_string(r.total),
        std::to_string(r.correct),
        std::to_string(r.aborted),
        number(format, r.percent),
    };
    std::string row;
    for (const auto& field : fields) {
        // Compares addresses to find the first field, so the loop must run by reference, not over
        // copies.
        if (&field != fields) row += separator(format);
        row += csvField(format, field);
    }
    return row + "\r\n";
}

std::string classCsv(const ClassDirectory& directory, CsvFormat format, ReadTotals& totals) {
    std::string out = csvHeader(format);
    totals =
        readClass(directory, "Export", [&](const ClassDirectory::Entry& e, const ResultRecord& r) {
            out += csvRow(format, e.shownName, r);
        });
    return out;
}

}  // namespace kal::klasse
