/*
 * Holds the tool's ways of writing: messages through say, a progress bar on stderr, and output
 * files that are replaced as a whole. A MessageCapture alive on the current thread collects the
 * messages instead, and a Progress made under it draws nothing. writeOutputFile refuses the
 * class's own files, fills a temporary file beside the target and renames it into place, so a
 * failed write leaves the old file as it was.
 */
#include "classroom/output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/cp437.hpp"
#include "platform/devices/files.hpp"

namespace kal::klasse {

namespace {

// The innermost capture of this thread. Each one remembers the one before it in `outer_`, so
// captures must end in the reverse order of their making.
thread_local MessageCapture* capture = nullptr;

constexpr auto kProgressDelay = std::chrono::milliseconds(300);
constexpr int kBarWidth = 30;

// write may take only part of the bytes or be interrupted by a signal, hence the loop. On failure
// errno holds the reason; a write of 0 bytes sets none, so EIO stands in.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string baseNameOf(std::string_view path) {
    auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// "a.csv" gives ".", "/a.csv" gives "/" and "out/a.csv" gives "out".
std::string directoryOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

MessageCapture::MessageCapture() : outer_(capture) {
    capture = this;
}

MessageCapture::~MessageCapture() {
    capture = outer_;
}

void say(std::string_view utf8) {
    if (capture) {
        capture->lines_.emplace_back(utf8);
        return;
    }
    std::string line = std::string(kProgramName) + ": " + std::string(utf8) + "\n";
    // Empties the buffered standard output first, so that both streams keep their order when they
    // share a terminal.
    std::fflush(stdout);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string errorText(int e) {
    switch (e) {
        case ENOENT:
            return "nicht vorhanden";
        case EACCES:
        case EPERM:
            return "Zugriff verweigert";
        case ENOTDIR:
            return "kein Verzeichnis";
        case EISDIR:
            return "ist ein Verzeichnis";
        case ELOOP:
            return "ist eine Verknüpfung";
        case ENOSPC:
        case EDQUOT:
            return "Datenträger voll";
        case EFBIG:
            return "Datei zu groß";
        case EROFS:
            return "schreibgeschützter Datenträger";
        case EIO:
            return "Ein-/Ausgabefehler";
        case EEXIST:
            return "bereits vorhanden";
        case ENAMETOOLONG:
            return "Name zu lang";
        default:
            return "Fehler " + std::to_string(e) + " (" + std::strerror(e) + ")";
    }
}

bool stderrIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

Progress::Progress(std::string label, std::size_t total)
    : label_(std::move(label)),
      total_(total),
      enabled_(!capture && stderrIsTerminal()),
      start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
    finish();
}

void Progress::advance(std::size_t units) {
    // Capped because a file may have grown since its size was added to the total; the bar then
    // stays at 100 %.
    done_ = std::min(total_, done_ + units);
    if (enabled_) draw();
}

void Progress::draw() {
    // Work done within 300 ms shows no bar at all. Once a bar is shown, the delay no longer
    // matters.
    if (!shown_ && std::chrono::steady_clock::now() - start_ < kProgressDelay) return;
    int percent = total_ == 0 ? 100 : static_cast<int>(done_ * 100 / total_);
    // Redraws only when the whole percentage changes, however often advance is called.
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    shown_ = true;
    // Rounds down: 50 % fills 15 of 30 places and 99 % fills 29, so a full bar means 100 %.
    int filled = percent * kBarWidth / 100;
    std::string bar = "\r" + label_ + " [";
    for (int i = 0; i < kBarWidth; ++i) bar += i < filled ? "#" : " ";
    bar += "] " + std::to_string(percent) + " %";
    std::fwrite(bar.data(), 1, bar.size(), stderr);
    std::fflush(stderr);
}

void Progress::finish() {
    // Makes repeated calls harmless, such as the destructor's after an explicit one. A later
    // advance may draw the bar again, and resetting `lastPercent_` lets it do so even at the same
    // percentage.
    if (!shown_) return;
    shown_ = false;
    lastPercent_ = -1;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

// Only the last part of the path counts, so such a name is refused in any directory. Unlike the
// listing of result files, a bare ".erg" matches too.
bool isClassFileName(std::string_view path) {
    std::string name = platform::foldedFileName(platform::programFileName(baseNameOf(path)));
    return name == "KALVIREN.DOC" || name == "KALVIREN.HINWEISE" ||
           (name.size() >= 4 && name.ends_with(".ERG"));
}

void writeOutputFile(const std::string& path, std::string_view bytes) {
    if (path == "-") {
        // The bytes go straight to the descriptor, so text still buffered in stdout must leave
        // first.
        std::fflush(stdout);
        if (!writeAll(STDOUT_FILENO, bytes))
            throw Failure("Ausgabe nicht geschrieben: " + errorText(errno));
        return;
    }
    writeOutputFile(path, [&](int fd) { return writeAll(fd, bytes) ? 0 : errno; });
}

void writeOutputFile(const std::string& path, const std::function<int(int fd)>& write) {
    if (path.empty() || path.back() == '/') throw Failure("»" + path + "« ist kein Dateiname");
    if (isClassFileName(path))
        throw Failure("»" + path + "« ist eine Datei der Klasse und wird nicht überschrieben");
    struct stat st {};
    // lstat sees a link itself, so one is refused even if it points to a regular file. A target
    // that does not exist yet passes.
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw Failure("»" + path + "« ist keine gewöhnliche Datei und wird nicht überschrieben");
    // Lies in the target's directory because rename cannot cross file systems: "out/a.csv" is
    // first written as "out/.a.csv." plus six characters that mkostemp fills in. The leading dot
    // keeps it out of resultFiles.
    std::string temp = directoryOf(path) + "/." + baseNameOf(path) + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throw Failure("»" + path + "« nicht geschrieben: " + errorText(errno));
    int error = 0;
    try {
        error = write(fd);
    } catch (...) {
        close(fd);
        unlink(temp.c_str());
        throw;
    }
    // close can be the first to report a failed write, so it is checked before the rename. An
    // earlier error from the callback is kept.
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        unlink(temp.c_str());
        throw Failure("»" + path + "« nicht geschrieben: " + errorText(error));
    }
}

}  // namespace kal::klasse
