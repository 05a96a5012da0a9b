#include "results/result_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "engine/numbers.hpp"
#include "exercise/run_state.hpp"
#include "platform/backend.hpp"
#include "platform/devices/files.hpp"
#include "screen/failure.hpp"
#include "screen/globals.hpp"

namespace kal {
namespace {

// A DOS end-of-file mark within this many closing bytes is overwritten.
constexpr off_t kMarkWindow = 256;
constexpr std::size_t kFieldCount = 9;
constexpr std::size_t kTextFieldLimit = 40;
// What is kept of a field while a line is read; a number needs no more.
constexpr std::size_t kFieldKept = 64;
// Records between two entries of the offset index.
constexpr std::size_t kIndexStep = 64;
// A file deleted between finding and locking it is looked up this often.
constexpr int kAppendAttempts = 20;

void report(int error) {
    handleFailure(errorNumberForErrno(error));
    screenState().ioErrorFlag = 0;
}

std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

ResultRecord currentRunRecord() {
    auto now = platform::backend().localNow();
    ResultRecord r;
    r.name = session().pupilName;
    r.level = session().levelName;
    r.date = twoDigits(now.day) + "." + twoDigits(now.month) + "." + twoDigits(now.year);
    r.from = exerciseRun().runStart.substr(0, 5);
    r.to = twoDigits(now.hour) + ":" + twoDigits(now.minute);
    r.total = exerciseRun().taskCount;
    r.correct = exerciseRun().correctCount;
    r.aborted = exerciseRun().abortedCount;
    r.percent = resultPercent(exerciseRun().taskCount, exerciseRun().correctCount);
    return r;
}

// One write call, so that an O_APPEND write lands whole even without a lock.
bool writeOnce(int fd, std::string_view bytes, off_t at, bool positioned) {
    for (;;) {
        ssize_t n = positioned ? pwrite(fd, bytes.data(), bytes.size(), at)
                               : write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n == static_cast<ssize_t>(bytes.size())) return true;
        if (n >= 0) errno = ENOSPC;  // a short write: the limit or the disk is reached
        return false;
    }
}

// Writes the line at the end of the file, or over its first 1Ah mark among the
// last 256 bytes. The end is left to O_APPEND, never taken from a size read
// earlier. Under a lock a failed write puts the old bytes back; without one
// the bytes behind ours may be another program's, so they are left alone.
bool appendLine(int fd, const std::string& line, bool locked) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    off_t size = st.st_size;
    off_t tailStart = std::max<off_t>(0, size - kMarkWindow);
    std::string tail;
    if (!platform::readAt(fd, tail, static_cast<std::size_t>(size - tailStart), tailStart))
        return false;
    auto mark = tail.find('\x1a');
    bool written;
    off_t at = size;
    if (mark == std::string::npos) {
        if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_APPEND) != 0) return false;
        written = writeOnce(fd, line, 0, false);
    } else {
        at = tailStart + static_cast<off_t>(mark);
        written = writeOnce(fd, line, at, true);
    }
    if (written || !locked) return written;
    int error = errno;
    if (at < size) {
        [[maybe_unused]] bool back = writeOnce(fd, std::string_view(tail).substr(mark), at, true);
    }
    [[maybe_unused]] int cut = ftruncate(fd, size);
    errno = error;
    return false;
}

bool deletedMeanwhile(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && st.st_nlink == 0;
}

// A file made for a record that could not be written goes again, unless
// another program has written to it meanwhile.
void removeIfStillEmpty(int fd, const std::string& diskName) {
    struct stat mine {
    }, named{};
    if (fstat(fd, &mine) != 0 || mine.st_size != 0) return;
    if (lstat(diskName.c_str(), &named) != 0) return;
    if (named.st_dev == mine.st_dev && named.st_ino == mine.st_ino) unlink(diskName.c_str());
}

// --- Reading -------------------------------------------------------------------

bool isLineEnd(unsigned char c) {
    return c == '\r' || c == '\n';
}

// The fields of one line, read byte by byte with a bounded amount kept: a
// field that begins with a quote runs to the next quote, and what follows it
// up to the comma is dropped; at most nine fields are kept.
class LineFields {
  public:
    void add(unsigned char c) {
        if (c > ' ') blank_ = false;
        if (field_ >= kFieldCount) return;
        switch (state_) {
            case State::Start:
                if (c == ' ') return;
                if (c == '"') {
                    state_ = State::Quoted;
                    return;
                }
                state_ = State::Plain;
                [[fallthrough]];
            case State::Plain:
                if (c == ',') return nextField(true);
                keep(c);
                return;
            case State::Quoted:
                if (c == '"')
                    state_ = State::AfterQuote;
                else
                    keep(c);
                return;
            case State::AfterQuote:
                if (c == ',') nextField(false);
                return;
        }
    }
    bool blank() const { return blank_; }
    // The fields of the line so far; the object is ready for the next line.
    std::array<std::string, kFieldCount> take() {
        if (field_ < kFieldCount) nextField(state_ == State::Plain);
        auto out = std::move(fields_);
        *this = LineFields();
        return out;
    }

  private:
    enum class State { Start, Plain, Quoted, AfterQuote };
    void keep(unsigned char c) {
        if (fields_[field_].size() < kFieldKept) fields_[field_].push_back(static_cast<char>(c));
    }
    void nextField(bool trim) {
        auto& f = fields_[field_];
        if (trim)
            while (!f.empty() && f.back() == ' ') f.pop_back();
        ++field_;
        state_ = State::Start;
    }

    std::array<std::string, kFieldCount> fields_;
    std::size_t field_ = 0;
    State state_ = State::Start;
    bool blank_ = true;
};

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

ResultRecord recordOf(const std::array<std::string, kFieldCount>& fields) {
    ResultRecord r;
    std::string* texts[] = {&r.name, &r.level, &r.date, &r.from, &r.to};
    for (int i = 0; i < 5; ++i) *texts[i] = cleanText(fields[i]);
    r.total = shortValue(fields[5]);
    r.correct = shortValue(fields[6]);
    r.aborted = shortValue(fields[7]);
    r.percent = floatValue(fields[8]);
    return r;
}

// Bytes of a file from an offset, read in blocks; a 1Ah ends them.
class ByteStream {
  public:
    ByteStream(int fd, off_t at) : fd_(fd), next_(at) {}
    // The next byte, or -1 at the end (or after a read error: failed() tells).
    int get() {
        if (at_ == have_ && !refill()) return -1;
        auto c = static_cast<unsigned char>(buffer_[at_++]);
        if (c == 0x1a) {
            ended_ = true;
            at_ = have_ = 0;
            return -1;
        }
        return c;
    }
    // The offset of the byte get() gives next.
    off_t offset() const { return next_ - static_cast<off_t>(have_ - at_); }
    bool failed() const { return failed_; }

  private:
    bool refill() {
        if (ended_) return false;
        bool read = platform::readAt(fd_, buffer_, kBlockSize, next_);
        if (!read || buffer_.empty()) {
            failed_ = !read;
            ended_ = true;
            return false;
        }
        have_ = buffer_.size();
        at_ = 0;
        next_ += static_cast<off_t>(have_);
        return true;
    }

    static constexpr std::size_t kBlockSize = 65536;
    int fd_;
    off_t next_;
    std::string buffer_;
    std::size_t have_ = 0, at_ = 0;
    bool ended_ = false, failed_ = false;
};

// Reads the next record (the next line that is not blank); false at the end.
bool nextRecord(ByteStream& in, ResultRecord* out) {
    LineFields fields;
    for (;;) {
        int c = in.get();
        if (c < 0 || isLineEnd(static_cast<unsigned char>(c))) {
            bool blank = fields.blank();
            auto parts = fields.take();
            if (!blank) {
                if (out) *out = recordOf(parts);
                return true;
            }
            if (c < 0) return false;
            continue;
        }
        fields.add(static_cast<unsigned char>(c));
    }
}

}  // namespace

struct ResultRecords::File {
    int fd = -1;
    ~File() {
        if (fd >= 0) ::close(fd);
    }
};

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
    if (exerciseRun().taskCount <= 0) return;
    const std::string line = resultRecordLine(currentRunRecord());
    const std::string name = resultFileName(session().pupilName);
    for (int attempt = 1;; ++attempt) {
        std::string diskName;
        bool creating = false;
        int fd;
        {
            platform::DirectoryLock directory;
            diskName = platform::findFile(name);
            if (diskName.empty()) {
                diskName = platform::diskFileName(name);
                fd = platform::openPlainFile(diskName, O_RDWR | O_CREAT | O_EXCL);
                creating = true;
            } else {
                fd = platform::openPlainFile(diskName, O_RDWR);
            }
        }
        // Made by another program just now (where the directory gives no lock),
        // or deleted between finding and opening it: look again.
        bool retry = creating ? errno == EEXIST : errno == ENOENT;
        if (fd < 0 && retry && attempt < kAppendAttempts) continue;
        if (fd < 0) return report(errno);
        bool locked = platform::lockWholeFile(fd);
        if (locked && deletedMeanwhile(fd) && attempt < kAppendAttempts) {
            ::close(fd);
            continue;
        }
        bool written = appendLine(fd, line, locked);
        int error = errno;
        if (!written && creating && locked) removeIfStillEmpty(fd, diskName);
        if (close(fd) != 0 && written) {
            written = false;
            error = errno;
        }
        if (!written) report(error);
        return;
    }
}

bool removeResultFile(const std::string& diskName) {
    return removeResultFileAt(AT_FDCWD, diskName);
}

bool removeResultFileAt(int dirFd, const std::string& diskName) {
    // A read lock is enough to wait for appends, and needs no right to write.
    int fd = platform::openPlainFileAt(dirFd, diskName, O_RDONLY);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    while (fcntl(fd, F_SETLKW, &lock) != 0 && errno == EINTR) {
    }
    struct stat mine {
    }, named{};
    int error = 0;
    if (fstat(fd, &mine) != 0 || fstatat(dirFd, diskName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        error = errno;
    else if (named.st_dev != mine.st_dev || named.st_ino != mine.st_ino)
        error = EACCES;  // replaced meanwhile: not the file that was shown
    else if (unlinkat(dirFd, diskName.c_str(), 0) != 0)
        error = errno;
    ::close(fd);
    errno = error;
    return error == 0;
}

std::vector<ResultRecord> parseResultRecords(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\x1a'));
    std::vector<ResultRecord> records;
    LineFields fields;
    for (std::size_t at = 0; at <= bytes.size(); ++at) {
        if (at == bytes.size() || isLineEnd(static_cast<unsigned char>(bytes[at]))) {
            bool blank = fields.blank();
            auto parts = fields.take();
            if (!blank) records.push_back(recordOf(parts));
            continue;
        }
        fields.add(static_cast<unsigned char>(bytes[at]));
    }
    return records;
}

std::optional<ResultRecords> ResultRecords::open(const std::string& diskName) {
    auto records = openAt(AT_FDCWD, diskName);
    if (!records) report(errno);
    return records;
}

std::optional<ResultRecords> ResultRecords::openAt(int dirFd, const std::string& diskName) {
    int fd = platform::openPlainFileAt(dirFd, diskName, O_RDONLY);
    if (fd < 0) return std::nullopt;
    ResultRecords records;
    records.file_ = std::make_shared<File>();
    records.file_->fd = fd;
    ByteStream in(fd, 0);
    bool inLine = false, blank = true;
    off_t lineStart = 0;
    auto endLine = [&] {
        if (inLine && !blank) {
            if (records.count_ % kIndexStep == 0) records.index_.push_back(lineStart);
            ++records.count_;
        }
        inLine = false;
        blank = true;
    };
    for (;;) {
        off_t at = in.offset();
        int c = in.get();
        if (c < 0) break;
        if (isLineEnd(static_cast<unsigned char>(c))) {
            endLine();
            continue;
        }
        if (!inLine) {
            inLine = true;
            lineStart = at;
        }
        if (c > ' ') blank = false;
    }
    endLine();
    if (in.failed()) {
        int error = errno;
        records.file_.reset();
        errno = error;
        return std::nullopt;
    }
    return records;
}

std::vector<ResultRecord> ResultRecords::read(std::size_t first, std::size_t count) const {
    std::vector<ResultRecord> out;
    if (first >= count_) return out;
    ByteStream in(file_->fd, static_cast<off_t>(index_[first / kIndexStep]));
    for (std::size_t skip = first % kIndexStep; skip > 0; --skip)
        if (!nextRecord(in, nullptr)) return out;
    ResultRecord record;
    while (out.size() < count && first + out.size() < count_ && nextRecord(in, &record))
        out.push_back(record);
    return out;
}

void ResultRecords::forEach(const std::function<bool(const ResultRecord&)>& visit) const {
    if (count_ == 0) return;
    ByteStream in(file_->fd, static_cast<off_t>(index_.front()));
    ResultRecord record;
    for (std::size_t i = 0; i < count_ && nextRecord(in, &record); ++i)
        if (!visit(record)) return;
}

std::optional<std::vector<ResultRecord>> readResultFile(const std::string& fileName) {
    auto records = ResultRecords::open(platform::pathForFile(fileName));
    if (!records) return std::nullopt;
    std::vector<ResultRecord> all;
    records->forEach([&](const ResultRecord& r) {
        all.push_back(r);
        return true;
    });
    return all;
}

}  // namespace kal
