// Result files as they come from disk: any bytes.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "results/result_file.hpp"

namespace {

using kal::fuzz::require;

// Looks at the five text fields; a record with either character in one of them is left out of the
// read-back check in checkRecord.
bool hasQuoteOrComma(const kal::ResultRecord& r) {
    for (const std::string* text : {&r.name, &r.level, &r.date, &r.from, &r.to})
        if (text->find_first_of("\",") != std::string::npos) return true;
    return false;
}

void checkRecord(const kal::ResultRecord& r) {
    for (const std::string* text : {&r.name, &r.level, &r.date, &r.from, &r.to}) {
        require(text->size() <= 40, "a text field longer than 40 characters");
        for (char c : *text)
            require(static_cast<unsigned char>(c) >= 0x20, "a control character in a text field");
    }
    for (int n : {r.total, r.correct, r.aborted})
        require(n >= -32768 && n <= 32767, "a count outside 16 bits");
    // isfinite turns down infinities as well as NaN.
    require(std::isfinite(r.percent), "a percentage that is not a number");
    // What the program writes, it reads back the same.
    if (!hasQuoteOrComma(r)) {
        // One written line has to parse to exactly one record, equal to the one it came from.
        auto again = kal::parseResultRecords(kal::resultRecordLine(r));
        require(again.size() == 1 && again[0] == r, "a record that does not read back as written");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto records = kal::parseResultRecords(bytes);
    // Starts at 1 for a last line without an end. \r and \n count separately, so a\r\nb allows
    // three records though it has two lines: this is an upper bound, not the exact number.
    std::size_t lineEnds = 1;
    for (char c : bytes) lineEnds += c == '\n' || c == '\r';
    require(records.size() <= lineEnds, "more records than lines");
    for (const auto& r : records) checkRecord(r);

    kal::fuzz::InWorkDirectory here;
    kal::fuzz::answerNotices();
    kal::fuzz::writeFile("fuzz.erg", bytes);
    // The file was written as fuzz.erg, so this also needs a lookup that ignores the case of the
    // name.
    auto fromFile = kal::readResultFile("FUZZ.ERG");
    require(fromFile.has_value(), "a regular file that could not be read");
    require(*fromFile == records, "the file reads otherwise than its bytes");
    return 0;
}
