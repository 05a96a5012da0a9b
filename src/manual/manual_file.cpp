#include "manual/manual_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/devices/files.hpp"
#include "screen/failure.hpp"
#include "screen/globals.hpp"

namespace kal {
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
    std::string bytes;
    bool ok = fd >= 0;
    char block[4096];
    for (ssize_t got = 0; ok && (got = ::read(fd, block, sizeof block)) != 0;) {
        if (got < 0 && errno != EINTR) ok = false;
        if (got > 0) bytes.append(block, static_cast<std::size_t>(got));
    }
    int error = errno;
    if (fd >= 0) ::close(fd);
    if (!ok) {
        handleFailure(errorNumberForErrno(error));
        ioErrorFlag = 0;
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
