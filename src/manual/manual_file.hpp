#pragma once
// The manual file kalviren.doc: line 1 the length record, line 2 the password
// record, then the manual text; CP437, CR LF, a Ctrl-Z at the end.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kal {

constexpr int kManualMaxLines = 360;
constexpr int kManualLineWidth = 78;
// The length record lies within this many bytes at the start of the file.
constexpr std::size_t kLengthRecordArea = 80;

// The manual file as found in the current directory in any case, or "kalviren.doc".
std::string manualFilePath();

// True when kalviren.doc is in the current directory (any case); otherwise
// shows the missing-manual notice first.
bool manualFilePresent();

// The manual text of a file's bytes: lines 1 and 2 are skipped, a 1Ah ends
// the text, lines end with CR LF or LF. Longer texts are cut to 360 lines of
// 78 characters, so that no page can garble the screen.
std::vector<std::string> manualTextLines(std::string_view fileBytes);

// Reads the manual afresh, only as far as the lines it keeps. A file that
// cannot be read goes to the failure handler and gives no lines.
std::vector<std::string> readManualText();

// The length record: the first line of the first 80 bytes that begins with
// "Länge="; its field is the run of blanks and then digits after the "=".
struct LengthRecord {
    std::size_t fieldOffset = 0;
    std::size_t fieldWidth = 0;
    std::optional<std::uint64_t> length;  // none when the field holds no digits
};
std::optional<LengthRecord> findLengthRecord(std::string_view head);

// The field text for `length`, right-aligned in `width` (" 123456" for the
// usual width of 7); none when the digits do not fit.
std::optional<std::string> lengthFieldText(std::uint64_t length, std::size_t width);

}  // namespace kal
