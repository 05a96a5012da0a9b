#include "manual/manual_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/cp437.hpp"
#include "platform/devices/files.hpp"
#include "screen/failure.hpp"
#include "screen/frames.hpp"
#include "screen/globals.hpp"

namespace kal {

using namespace kal::literals;

namespace {

const std::string kRecordStart = "L\x84nge=";

// Splits off one line; `at` moves past its line end.
std::string_view nextLine(std::string_view bytes, std::size_t& at) {
    auto end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    auto line = bytes.substr(at, end - at);
    at = end < bytes.size() ? end + 1 : end;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

std::string manualFilePath() {
    return platform::pathForFile("kalviren.doc");
}

bool manualFilePresent() {
    if (!platform::findFile("kalviren.doc").empty()) return true;
    showNotice("  Die Datei KALVIREN.DOC fehlt ...  ---  Taste drücken  ---  "_cp,
               palette().palWhite, palette().palRed);
    return false;
}

std::vector<std::string> manualTextLines(std::string_view bytes) {
    bytes = bytes.substr(0, std::min(bytes.size(), bytes.find('\x1a')));
    std::size_t at = 0;
    for (int record = 0; record < 2 && at < bytes.size(); ++record) nextLine(bytes, at);
    std::vector<std::string> lines;
    while (at < bytes.size() && static_cast<int>(lines.size()) < kManualMaxLines) {
        auto line = nextLine(bytes, at);
        lines.emplace_back(line.substr(0, kManualLineWidth));
    }
    return lines;
}

std::vector<std::string> readManualText() {
    int fd = platform::openRegularFile(manualFilePath(), O_RDONLY);
    std::string bytes, block;
    bool ok = fd >= 0;
    while (ok) {
        ok = platform::readAt(fd, block, 65536, static_cast<off_t>(bytes.size()));
        bytes += block;
        if (block.empty()) break;
    }
    int error = errno;
    if (fd >= 0) ::close(fd);
    if (!ok) {
        handleFailure(errorNumberForErrno(error));
        screenState().ioErrorFlag = 0;
        return {};
    }
    return manualTextLines(bytes);
}

std::optional<LengthRecord> findLengthRecord(std::string_view head) {
    head = head.substr(0, std::min(head.size(), kLengthRecordArea));
    for (std::size_t start = 0; start < head.size();) {
        if (head.substr(start).starts_with(kRecordStart)) {
            LengthRecord record;
            record.fieldOffset = start + kRecordStart.size();
            auto field = head.substr(record.fieldOffset);
            std::size_t blanks = std::min(field.size(), field.find_first_not_of(' '));
            std::size_t digits =
                std::min(field.size(), field.find_first_not_of("0123456789", blanks));
            record.fieldWidth = digits;
            std::uint64_t value = 0;
            auto [end, error] =
                std::from_chars(field.data() + blanks, field.data() + digits, value);
            if (digits > blanks && error == std::errc() && end == field.data() + digits)
                record.length = value;
            return record;
        }
        auto lineEnd = head.find('\n', start);
        if (lineEnd == std::string_view::npos) break;
        start = lineEnd + 1;
    }
    return std::nullopt;
}

std::optional<std::string> lengthFieldText(std::uint64_t length, std::size_t width) {
    std::string digits = std::to_string(length);
    if (digits.size() > width) return std::nullopt;
    return std::string(width - digits.size(), ' ') + digits;
}

}  // namespace kal
