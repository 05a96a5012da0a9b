/*
 * Reads the manual file for display and handles the length record near its start. The text passes
 * block by block through a collector that can stop the reading early, so a huge file isn't loaded
 * whole. Reading from disk and splitting bytes in memory share this collector and therefore give
 * the same lines.
 */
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

// 84h is the CP437 code of ä.
const std::string kRecordStart = "L\x84nge=";

// Collects the manual text from the file's bytes as they come, keeping no
// more than the lines it shows: the two records are skipped, every line is
// cut to 78 characters, and it is full after 360 lines.
class ManualLines {
  public:
    // False once nothing more is wanted (the text is full or a 1Ah ended it).
    bool add(std::string_view bytes) {
        for (char c : bytes) {
            if (done_) return false;
            if (c == '\x1a') {
                // Text before the 1Ah counts as a last line even without a line end.
                if (!line_.empty()) endLine();
                done_ = true;
            } else if (c == '\n') {
                endLine();
            } else if (line_.size() <= static_cast<std::size_t>(kManualLineWidth)) {
                line_.push_back(c);  // one more than shown, for a CR before the LF
            }
        }
        return !done_;
    }
    std::vector<std::string> finish() {
        if (!done_ && !line_.empty()) endLine();
        done_ = true;
        return std::move(lines_);
    }

  private:
    void endLine() {
        // The CR goes before the cut: 78 characters and a CR are stored as 79 and end as 78, while
        // a 79th character of text is cut off.
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        if (line_.size() > static_cast<std::size_t>(kManualLineWidth))
            line_.resize(kManualLineWidth);
        // The first two lines are counted but not kept, so they don't use up the line limit.
        if (records_ < 2)
            ++records_;
        else
            lines_.push_back(line_);
        line_.clear();
        if (static_cast<int>(lines_.size()) >= kManualMaxLines) done_ = true;
    }

    std::vector<std::string> lines_;
    std::string line_;
    int records_ = 0;
    bool done_ = false;
};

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
    ManualLines lines;
    lines.add(bytes);
    return lines.finish();
}

std::vector<std::string> readManualText() {
    int fd = platform::openRegularFile(manualFilePath(), O_RDONLY);
    ManualLines lines;
    bool ok = fd >= 0;
    std::string block;
    for (off_t at = 0; ok;) {
        ok = platform::readAt(fd, block, 65536, at);
        // An empty block is the end of the file.
        if (!ok || block.empty() || !lines.add(block)) break;
        at += static_cast<off_t>(block.size());
    }
    // Saved before close(), which may change errno.
    int error = errno;
    if (fd >= 0) ::close(fd);
    if (!ok) {
        handleFailure(errorNumberForErrno(error));
        // The failure has been dealt with here, so the flag must not reach later code.
        screenState().ioErrorFlag = 0;
        return {};
    }
    return lines.finish();
}

std::optional<LengthRecord> findLengthRecord(std::string_view head) {
    head = head.substr(0, std::min(head.size(), kLengthRecordArea));
    for (std::size_t start = 0; start < head.size();) {
        if (head.substr(start).starts_with(kRecordStart)) {
            LengthRecord record;
            record.fieldOffset = start + kRecordStart.size();
            auto field = head.substr(record.fieldOffset);
            // find_first_not_of() gives npos when the field runs to the end of the data; min()
            // turns that into its size.
            std::size_t blanks = std::min(field.size(), field.find_first_not_of(' '));
            std::size_t digits =
                std::min(field.size(), field.find_first_not_of("0123456789", blanks));
            record.fieldWidth = digits;
            std::uint64_t value = 0;
            auto [end, error] =
                std::from_chars(field.data() + blanks, field.data() + digits, value);
            // For "Länge=   1234" the offset is 6, blanks is 3, the width 7 and the value 1234. A
            // field without digits or with a number beyond 64 bits still reports its place and
            // width, but no value is stored.
            if (digits > blanks && error == std::errc() && end == field.data() + digits)
                record.length = value;
            return record;
        }
        auto lineEnd = head.find('\n', start);
        if (lineEnd == std::string_view::npos) break;
        // The record counts only at the start of a line, so the search moves from line to line.
        start = lineEnd + 1;
    }
    return std::nullopt;
}

std::optional<std::string> lengthFieldText(std::uint64_t length, std::size_t width) {
    std::string digits = std::to_string(length);
    // The field's width is fixed: 1234 in width 7 gets three leading blanks, while a number with
    // more digits than the width is refused, not cut.
    if (digits.size() > width) return std::nullopt;
    return std::string(width - digits.size(), ' ') + digits;
}

}  // namespace kal
