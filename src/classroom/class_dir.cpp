/*
 * Finds and reads a class's result files through one directory descriptor, held open for the life
 * of a ClassDirectory, so lookups stay in that directory even if its path is renamed. resultFiles
 * lists and filters, readLines cuts one listed file into lines, and readClass joins the two,
 * parsing and counting as the lines arrive. Trouble with a single file is reported through say and
 * the work goes on, while a directory that cannot be opened for listing throws Failure. A file may
 * change between listing and opening, so readLines checks again what it has opened.
 */
#include "classroom/class_dir.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "classroom/output.hpp"
#include "classroom/records.hpp"
#include "platform/cp437.hpp"
#include "platform/devices/files.hpp"
#include "platform/working_directory.hpp"

namespace kal::klasse {

namespace {

// No record comes near this; a longer line is damaged and is not kept.
constexpr std::size_t kLineLimit = 1024;
constexpr std::size_t kChunk = 1 << 16;

std::string shownName(const std::string& diskName) {
    return platform::cp437ToUtf8Name(platform::programFileName(diskName));
}

// The suffix is tested on the folded name, so "a.Erg" counts. The length test demands at least one
// character before the suffix.
bool isResultFileName(const std::string& diskName) {
    std::string folded = platform::foldedFileName(platform::programFileName(diskName));
    return folded.size() > 4 && folded.ends_with(".ERG");
}

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string classDirectoryFor(const std::string& argument) {
    if (!argument.empty()) return argument;
    return platform::resolveWorkingDirectory(platform::sourcesFromEnvironment()).path;
}

ClassDirectory::ClassDirectory(const std::string& path) : path_(path) {
    fd_ = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        throw Failure("Klassenverzeichnis »" + path + "« nicht lesbar: " + errorText(errno));
}

ClassDirectory::~ClassDirectory() {
    if (fd_ >= 0) close(fd_);
}

std::vector<ClassDirectory::Entry> ClassDirectory::resultFiles() const {
    // Listing needs a descriptor of its own: closedir closes the one fdopendir took over, while
    // fd_ must stay open for later lookups. A fresh open also starts at the first entry on every
    // call.
    int listFd = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd < 0 ? nullptr : fdopendir(listFd);
    if (!dir) {
        if (listFd >= 0) close(listFd);
        throw Failure("Klassenverzeichnis »" + path_ + "« nicht lesbar: " + errorText(errno));
    }
    std::vector<Entry> entries;
    while (dirent* d = readdir(dir)) {
        std::string name = d->d_name;
        if (name.starts_with(".") || !isResultFileName(name)) continue;
        struct stat st {};
        // Without AT_SYMLINK_NOFOLLOW the call would describe a link's target, and the link test
        // below could not succeed.
        if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            say(shownName(name) + ": nicht lesbar (" + errorText(errno) + ")");
            continue;
        }
        std::string problem;
        // The type tests come before the link count because a directory commonly has several links
        // and would otherwise get the wrong message.
        if (S_ISLNK(st.st_mode))
            problem = "ist eine Verknüpfung";
        else if (S_ISDIR(st.st_mode))
            problem = "ist ein Verzeichnis";
        else if (!S_ISREG(st.st_mode))
            problem = "ist keine gewöhnliche Datei";
        else if (st.st_nlink != 1)
            problem = "hat mehrere Namen (harte Verknüpfung)";
        if (!problem.empty()) {
            say(shownName(name) + ": " + problem + ", übersprungen");
            continue;
        }
        entries.push_back({name, shownName(name), st.st_size});
    }
    closedir(dir);
    // Names that fold alike are ordered by their bytes on disk, which keeps the order independent
    // of readdir: "A.ERG" comes before "a.erg".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        auto fa = platform::foldedFileName(platform::programFileName(a.diskName));
        auto fb = platform::foldedFileName(platform::programFileName(b.diskName));
        return fa != fb ? fa < fb : a.diskName < b.diskName;
    });
    return entries;
}

// An entry with the exact spelling wins whatever its type, so a caller must still check what it
// opens. The search in other spellings takes the first regular file that readdir yields. When
// nothing is found the exact name is returned, and opening it then reports the file as missing.
std::string ClassDirectory::manualFileName() const {
    const std::string exact = "kalviren.doc";
    struct stat st {};
    if (fstatat(fd_, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return exact;
    int listFd = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd < 0 ? nullptr : fdopendir(listFd);
    if (!dir) {
        if (listFd >= 0) close(listFd);
        return exact;
    }
    std::string found = exact;
    while (dirent* d = readdir(dir)) {
        std::string name = d->d_name;
        if (platform::foldedFileName(platform::programFileName(name)) == "KALVIREN.DOC" &&
            fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            found = name;
            break;
        }
    }
    closedir(dir);
    return found;
}

void ClassDirectory::removeResultFile(const std::string& diskName) const {
    // The directory is listed anew, so the name is judged by its present state. Listed names come
    // from readdir and hold no slash, so a path such as "../x.erg" cannot match.
    auto files = resultFiles();
    auto listed = std::find_if(files.begin(), files.end(),
                               [&](const Entry& e) { return e.diskName == diskName; });
    if (listed == files.end())
        throw Failure("»" + shownName(diskName) + "« ist keine Ergebnisdatei der Klasse");
    if (!removeResultFileAt(fd_, diskName))
        throw Failure(listed->shownName + " nicht gelöscht: " + errorText(errno));
}

bool ClassDirectory::readLines(const Entry& entry,
                               const std::function<void(std::string_view)>& line,
                               const std::function<void()>& overlong,
                               const std::function<void(std::size_t)>& bytesRead) const {
    // O_NOFOLLOW refuses a link put in place since the listing, and O_NONBLOCK keeps the open from
    // waiting for a writer if the name has become a FIFO.
    int fd = openat(fd_, entry.diskName.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        say(entry.shownName + ": nicht lesbar (" + errorText(errno) + "), übersprungen");
        return false;
    }
    struct stat st {};
    // Asks the open descriptor, not the name, so the file checked is the file read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        say(entry.shownName + ": ist keine gewöhnliche Datei mehr, übersprungen");
        close(fd);
        return false;
    }
    // `pending` and `tooLong` outlive a chunk, because a line may begin in one chunk and end in a
    // later one.
    std::string pending, buffer;
    bool tooLong = false, ended = false;
    auto endLine = [&] {
        if (tooLong)
            overlong();
        else
            line(pending);
        pending.clear();
        tooLong = false;
    };
    // The offset grows by what was really read, so a short read simply leads to another one; an
    // empty buffer is the end of the file.
    for (off_t at = 0; !ended; at += static_cast<off_t>(buffer.size())) {
        // Lines handed on before a read error stay delivered; an unfinished one is dropped.
        if (!platform::readAt(fd, buffer, kChunk, at)) {
            say(entry.shownName + ": Lesefehler (" + errorText(errno) + "), Rest übersprungen");
            close(fd);
            return false;
        }
        if (buffer.empty()) break;
        bytesRead(buffer.size());
        std::string_view chunk = buffer;
        // The mark also hides whatever follows it in the same chunk. `ended` stops further reads,
        // but the text before the mark is still cut into lines.
        if (auto mark = chunk.find('\x1a'); mark != std::string_view::npos) {
            chunk = chunk.substr(0, mark);
            ended = true;
        }
        while (!chunk.empty()) {
            // CR and LF each end a line, so "A\r\nB" gives "A", an empty line and, at the end of
            // the file, "B". Callers must therefore accept empty lines, as readClass does.
            auto end = chunk.find_first_of("\r\n");
            auto part = chunk.substr(0, end);
            if (!tooLong) {
                // With 1000 bytes pending, a part of 24 still fits and one of 25 makes the line
                // too long. Its remaining parts are then ignored up to the next line end, so
                // memory stays bounded.
                if (pending.size() + part.size() > kLineLimit)
                    tooLong = true, pending.clear();
                else
                    pending.append(part);
            }
            if (end == std::string_view::npos) break;
            endLine();
            chunk.remove_prefix(end + 1);
        }
    }
    close(fd);
    // A last line without a line end counts too. `tooLong` is tested as well because `pending` is
    // empty for an overlong line.
    if (!pending.empty() || tooLong) endLine();
    return true;
}

ReadTotals readClass(
    const ClassDirectory& directory, const std::string& label,
    const std::function<void(const ClassDirectory::Entry&, const ResultRecord&)>& record) {
    ReadTotals totals;
    auto entries = directory.resultFiles();
    std::size_t bytes = 0;
    // The sizes from the listing make up the bar's full length; readLines reports the bytes as it
    // reads them.
    for (const auto& e : entries) bytes += static_cast<std::size_t>(e.size);
    Progress progress(label, bytes);
    for (const auto& entry : entries) {
        std::size_t intact = 0, damaged = 0;
        auto onLine = [&](std::string_view text) {
            auto records = parseResultRecords(text);
            if (records.empty()) return;  // a blank line
            if (!isIntactRecord(records.front())) {
                ++damaged;
                return;
            }
            ++intact;
            record(entry, records.front());
        };
        bool read = directory.readLines(
            entry, onLine, [&] { ++damaged; }, [&](std::size_t n) { progress.advance(n); });
        // A skipped file adds nothing to the record and damage totals, which is why both are
        // counted per file first.
        if (!read) {
            ++totals.skippedFiles;
            continue;
        }
        ++totals.files;
        totals.records += intact;
        totals.damaged += damaged;
        // An empty file has neither intact nor damaged lines and passes without a message. A
        // foreign file is reported, yet still counted in `files`.
        if (intact == 0 && damaged > 0) {
            // Clears the bar first, or the message would be appended to its line.
            progress.finish();
            say(entry.shownName + ": keine Ergebnisdatei (" +
                plural(damaged, "unlesbare Zeile", "unlesbare Zeilen") + "), übersprungen");
        } else if (damaged > 0) {
            progress.finish();
            say(entry.shownName + ": " +
                plural(damaged, "beschädigte Zeile", "beschädigte Zeilen") + " übersprungen");
        }
    }
    progress.finish();
    return totals;
}

}  // namespace kal::klasse
