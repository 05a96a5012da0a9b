// The manual file as it comes from disk: any bytes, read as the viewer, the
// start-up check and the password code read it.
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "manual/manual_file.hpp"
#include "results/password.hpp"

using kal::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto lines = kal::manualTextLines(bytes);
    require(lines.size() <= static_cast<std::size_t>(kal::kManualMaxLines), "more than 360 lines");
    for (const auto& line : lines)
        require(line.size() <= static_cast<std::size_t>(kal::kManualLineWidth),
                "a line wider than 78 columns");

    // An input need not have a length record, but one that is found must lie wholly within the
    // first 80 bytes, or within the input when that is shorter.
    if (auto record = kal::findLengthRecord(bytes)) {
        std::size_t head = std::min(bytes.size(), kal::kLengthRecordArea);
        require(record->fieldOffset + record->fieldWidth <= head,
                "a length field beyond the first 80 bytes");
        // A missing length is tried as 0. There may be no text for a number, but one that comes
        // back has to fill the field exactly.
        if (auto text = kal::lengthFieldText(record->length.value_or(0), record->fieldWidth))
            require(text->size() == record->fieldWidth, "a length text of another width");
    }

    // Has to come before writeFile, which writes to the current directory; the destructor goes
    // back to the previous one.
    kal::fuzz::InWorkDirectory here;
    kal::fuzz::answerNotices();
    kal::fuzz::writeFile("kalviren.doc", bytes);
    // Reading from disk has to give the same lines as parsing the bytes directly.
    require(kal::readManualText() == lines, "the file reads otherwise than its bytes");
    std::string stored = kal::readStoredPassword();
    require(stored.find('\n') == std::string::npos, "a password record with a line end");
    return 0;
}
