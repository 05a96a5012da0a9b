#include "results/result_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "exercise/numbers.hpp"
#include "exercise/run_state.hpp"
#include "platform/backend.hpp"
#include "platform/devices/files.hpp"
#include "screen/failure.hpp"
#include "screen/globals.hpp"

namespace kal {
namespace {

// A DOS end-of-file mark within this many closing bytes is overwritten.
constexpr off_t kMarkWindow = 256;
constexpr std::size_t kReadLimit = 32u << 20;
constexpr std::size_t kTextFieldLimit = 40;

void report(int error) {
    handleFailure(errorNumberForErrno(error));
    ioErrorFlag = 0;
}

std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

ResultRecord currentRunRecord() {
    auto now = platform::backend().localNow();
    ResultRecord r;
    r.name = pupilName;
    r.level = levelName;
    r.date = twoDigits(now.day) + "." + twoDigits(now.month) + "." + twoDigits(now.year);
    r.from = runStart.substr(0, 5);
    r.to = twoDigits(now.hour) + ":" + twoDigits(now.minute);
    r.total = taskCount;
    r.correct = correctCount;
    r.aborted = abortedCount;
    r.percent = resultPercent(taskCount, correctCount);
    return r;
}

bool writeAll(int fd, std::string_view bytes, off_t at, bool positioned) {
    while (!bytes.empty()) {
        ssize_t n = positioned ? pwrite(fd, bytes.data(), bytes.size(), at)
                               : write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
    return true;
}

bool readAt(int fd, std::string& out, std::size_t count, off_t at) {
    out.assign(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        ssize_t n = pread(fd, out.data() + got, count - got, at + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
}

// Writes the line at the end of a regular file, or over its first 1Ah mark
// among the last 256 bytes. A failed write puts the old bytes back.
bool appendToRegularFile(int fd, off_t size, const std::string& line) {
    off_t tailStart = std::max<off_t>(0, size - kMarkWindow);
    std::string tail;
    if (!readAt(fd, tail, static_cast<std::size_t>(size - tailStart), tailStart)) return false;
    auto mark = tail.find('\x1a');
    off_t at = mark == std::string::npos ? size : tailStart + static_cast<off_t>(mark);
    if (writeAll(fd, line, at, true)) return true;
    int error = errno;
    if (at < size) writeAll(fd, std::string_view(tail).substr(mark), at, true);
    bool truncated = ftruncate(fd, size) == 0;  // the old bytes are back in any case
    static_cast<void>(truncated);
    errno = error;
    return false;
}

bool appendLine(int fd, const std::string& line) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) return writeAll(fd, line, 0, false);
    return appendToRegularFile(fd, st.st_size, line);
}

// Splits a line at commas; a field that begins with a quote runs to the next
// quote, and what follows it up to the comma is dropped.
std::vector<std::string> splitFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (;;) {
        while (at < line.size() && line[at] == ' ') ++at;
        std::string_view value;
        if (at < line.size() && line[at] == '"') {
            auto close = line.find('"', at + 1);
            value = line.substr(at + 1, close == std::string_view::npos ? close : close - at - 1);
            at = close == std::string_view::npos ? line.size() : close + 1;
            at = std::min(line.size(), line.find(',', at));
        } else {
            auto comma = std::min(line.size(), line.find(',', at));
            value = line.substr(at, comma - at);
            while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
            at = comma;
        }
        fields.emplace_back(value);
        if (at >= line.size()) return fields;
        ++at;
    }
}

std::string cleanText(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    if (text.size() > kTextFieldLimit) text.resize(kTextFieldLimit);
    return text;
}

int shortValue(const std::string& field) {
    long double value = roundHalfEven(readNumber(field), 0);
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp<long double>(value, -32768, 32767));
}

float floatValue(const std::string& field) {
    long double value = readNumber(field);
    if (std::isnan(value)) return 0;
    return static_cast<float>(std::clamp<long double>(value, -FLT_MAX, FLT_MAX));
}

ResultRecord recordOf(std::vector<std::string> fields) {
    fields.resize(std::max<std::size_t>(fields.size(), 9));
    ResultRecord r;
    std::string* texts[] = {&r.name, &r.level, &r.date, &r.from, &r.to};
    for (int i = 0; i < 5; ++i) *texts[i] = cleanText(fields[i]);
    r.total = shortValue(fields[5]);
    r.correct = shortValue(fields[6]);
    r.aborted = shortValue(fields[7]);
    r.percent = floatValue(fields[8]);
    return r;
}

bool isBlankLine(std::string_view line) {
    return std::all_of(line.begin(), line.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

bool readWhole(int fd, std::string& bytes) {
    bytes.clear();
    char buffer[65536];
    while (bytes.size() < kReadLimit) {
        ssize_t n = read(fd, buffer, std::min(sizeof buffer, kReadLimit - bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.find('\x1a', bytes.size() - static_cast<std::size_t>(n)) != std::string::npos)
            break;
    }
    return true;
}

}  // namespace

std::string resultFileName(const std::string& pupil) {
    std::string name = pupil;
    std::replace(name.begin(), name.end(), ' ', '-');
    return name.substr(0, 8) + ".erg";
}

float resultPercent(int total, int correct) {
    if (total == 0) return 0;
    long double share = 100.0L / total * correct;
    return static_cast<float>(roundHalfEven(share, 1));
}

std::string resultRecordLine(const ResultRecord& r) {
    std::string line;
    for (const std::string* text : {&r.name, &r.level, &r.date, &r.from, &r.to})
        line += "\"" + *text + "\",";
    line += fileNumberText(r.total) + "," + fileNumberText(r.correct) + "," +
            fileNumberText(r.aborted) + "," + fileNumberText(static_cast<long double>(r.percent));
    return line + "\r\n";
}

void appendResultRecord() {
    if (taskCount <= 0) return;
    std::string line = resultRecordLine(currentRunRecord());
    std::string path = platform::pathForFile(resultFileName(pupilName));
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return report(errno);
    flock(fd, LOCK_EX);  // where locks are not supported the line is still written whole
    bool written = appendLine(fd, line);
    int error = errno;
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) report(error);
}

std::vector<ResultRecord> parseResultRecords(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\x1a'));
    std::vector<ResultRecord> records;
    std::size_t at = 0;
    while (at < bytes.size()) {
        auto end = std::min(bytes.size(), bytes.find_first_of("\r\n", at));
        auto line = bytes.substr(at, end - at);
        at = end;
        if (at < bytes.size() && bytes[at] == '\r') ++at;
        if (at < bytes.size() && bytes[at] == '\n') ++at;
        if (!isBlankLine(line)) records.push_back(recordOf(splitFields(line)));
    }
    return records;
}

std::optional<std::vector<ResultRecord>> readResultFile(const std::string& fileName) {
    std::string path = platform::pathForFile(fileName);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        report(errno);
        return std::nullopt;
    }
    struct stat st {};
    std::string bytes;
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = EIO;  // a device or pipe is no result file
    else if (!readWhole(fd, bytes))
        error = errno;
    close(fd);
    if (error != 0) {
        report(error);
        return std::nullopt;
    }
    return parseResultRecords(bytes);
}

}  // namespace kal
