/*
 * Checks, creates and repairs a class directory and its manual file. The set-up first examines
 * what exists, reads the template and gets the password, and only then changes the disk:
 * directory, group, mode, manual file. Up to the opening of the directory errors are thrown; after
 * that they are gathered as problems beside the list of what was done. The check changes nothing
 * and uses the same tests, so both judge owner and manual file alike. Work inside the directory
 * goes through its open descriptor, so it stays with that directory even if the path is renamed.
 */
#include "klasse/setup.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "klasse/cli.hpp"
#include "platform/cp437.hpp"
#include "platform/devices/files.hpp"
#include "platform/working_directory.hpp"
#include "results/password.hpp"

namespace kal::klasse {

namespace {

const std::string kManualName = "kalviren.doc";
// 4 MiB, the most that is asked for when the template is read.
constexpr std::size_t kTemplateLimit = 4u << 20;

std::string octal(mode_t mode) {
    char text[8];
    // The mask drops the file type and keeps the setuid, setgid and sticky bits: 0100644 prints as
    // 0644.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string userName(uid_t uid) {
    // An id without an account entry is shown as its number.
    if (const passwd* pw = getpwuid(uid)) return pw->pw_name;
    return std::to_string(uid);
}

std::string groupName(gid_t gid) {
    if (const group* gr = getgrgid(gid)) return gr->gr_name;
    return std::to_string(gid);
}

gid_t groupId(const std::string& name) {
    // A name wins over a number, so a group whose name consists of digits is found by that name. A
    // number must fill the whole string and belong to an existing group.
    if (const group* gr = getgrnam(name.c_str())) return gr->gr_gid;
    unsigned long value = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), value);
    if (ec == std::errc() && end == name.data() + name.size() &&
        getgrgid(static_cast<gid_t>(value)))
        return static_cast<gid_t>(value);
    throw Failure("die Gruppe »" + name + "« gibt es nicht");
}

std::string readTemplate(const std::string& path) {
    int fd = platform::openRegularFile(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure("die Vorlage " + path + " ist nicht lesbar: " + errorText(errno));
    std::string bytes;
    bool read = platform::readAt(fd, bytes, kTemplateLimit, 0);
    // close() may overwrite errno, so the read error is saved first.
    int error = errno;
    close(fd);
    if (!read) throw Failure("die Vorlage " + path + " ist nicht lesbar: " + errorText(error));
    return bytes;
}

// Other spellings of the manual file's name, which the program would not
// read while kalviren.doc is there.
std::vector<std::string> otherManualSpellings(int dirFd) {
    std::vector<std::string> names;
    // Opens the directory anew because closedir() also closes the descriptor given to fdopendir();
    // the caller's dirFd has to stay open, and its read position stays untouched.
    int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd < 0 ? nullptr : fdopendir(listFd);
    if (!dir) {
        if (listFd >= 0) close(listFd);
        return names;
    }
    while (dirent* d = readdir(dir)) {
        std::string name = d->d_name;
        if (name != kManualName &&
            platform::foldedFileName(platform::programFileName(name)) == "KALVIREN.DOC")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

// The owner of a directory may delete and replace every file in it, the
// sticky bit notwithstanding: only the teacher or root may own it.
bool ownerIsSafe(const struct stat& dir) {
    return dir.st_uid == geteuid() || dir.st_uid == 0;
}

std::string ownerConcern(const struct stat& dir) {
    return "das Klassenverzeichnis gehört " + userName(dir.st_uid) +
           ", der darin jede Datei löschen und ersetzen darf";
}

enum class ManualState { Missing, Safe, Unsafe };

// Judges the file's type, link count and owner, but not its mode, which the callers check from st.
// The caller must pass why empty, since an empty why is what means Safe. The first reason found is
// the only one reported.
ManualState manualState(int dirFd, struct stat& st, std::string& why) {
    // Looks at the entry itself, so a symbolic link is seen as a link and not as its target.
    if (fstatat(dirFd, kManualName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return ManualState::Missing;
        why = "ist nicht lesbar (" + errorText(errno) + ")";
        return ManualState::Unsafe;
    }
    if (S_ISLNK(st.st_mode))
        why = "ist eine Verknüpfung";
    else if (!S_ISREG(st.st_mode))
        why = "ist keine gewöhnliche Datei";
    else if (st.st_nlink != 1)
        why = "hat mehrere Namen (harte Verknüpfung)";
    else if (st.st_uid != geteuid())
        why = "gehört " + userName(st.st_uid) + ", nicht Ihnen";
    return why.empty() ? ManualState::Safe : ManualState::Unsafe;
}

// Moves an unsafe manual file out of the way under a free name.
std::string setAside(int dirFd) {
    for (int n = 1; n < 100; ++n) {
        // Tries kalviren.doc.alt, then kalviren.doc.alt-2 up to kalviren.doc.alt-99.
        std::string name = kManualName + ".alt" + (n > 1 ? "-" + std::to_string(n) : "");
        struct stat st {};
        // A name in use must be skipped, as renameat() would replace an existing file without a
        // word.
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
        if (renameat(dirFd, kManualName.c_str(), dirFd, name.c_str()) != 0)
            throw Failure("kalviren.doc läßt sich nicht beiseite legen: " + errorText(errno));
        return name;
    }
    throw Failure("kalviren.doc läßt sich nicht beiseite legen: zu viele alte Kopien");
}

void createManual(int dirFd, const std::string& bytes) {
    // O_EXCL makes this fail if the name exists in any form, even as a link; an old file has to be
    // set aside before.
    int fd = openat(dirFd, kManualName.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kManualFileMode);
    if (fd < 0) throw Failure("kalviren.doc nicht angelegt: " + errorText(errno));
    std::string_view rest = bytes;
    int error = 0;
    // write() may take only part of the bytes or be interrupted, so the loop goes on with the
    // rest. A result of 0 counts as EIO, or the loop might never end.
    while (!rest.empty() && error == 0) {
        ssize_t n = write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            error = n == 0 ? EIO : errno;
        else
            rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // The umask may have removed bits from the mode given to openat(), so it is set again
    // explicitly.
    if (error == 0 && fchmod(fd, kManualFileMode) != 0) error = errno;
    // A write error may show up only at close; an earlier error keeps precedence.
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        // A half-written manual file must not remain under the real name.
        unlinkat(dirFd, kManualName.c_str(), 0);
        throw Failure("kalviren.doc nicht angelegt: " + errorText(error));
    }
}

}  // namespace

std::string templateManualPath() {
    std::string path = platform::templateManualFile();
    if (path.empty()) throw Failure("die Vorlage kalviren.doc ist nicht installiert");
    return path;
}

std::string manualWithPassword(const std::string& bytes, const std::string& storedForm) {
    auto first = bytes.find('\n');
    // When there is no first line end, npos is passed on; npos + 1 would wrap to 0 and search from
    // the start.
    auto second = first == std::string::npos ? first : bytes.find('\n', first + 1);
    if (second == std::string::npos || bytes.find('\x1a') < second)
        throw Failure("die Vorlage hat keine Paßwortzeile");
    // Keeps the template's own line ending. In "A\r\nold\r\ntext" first is 2, second is 7 and end
    // is 6, so only "old" is replaced and its CR LF stays.
    std::size_t end = second > first + 1 && bytes[second - 1] == '\r' ? second - 1 : second;
    return bytes.substr(0, first + 1) + storedForm + bytes.substr(end);
}

std::vector<std::string> setupConcerns(int dirFd) {
    std::vector<std::string> concerns;
    struct stat dir {};
    if (fstat(dirFd, &dir) == 0) {
        if (!ownerIsSafe(dir)) concerns.push_back(ownerConcern(dir));
        // Write access for others is reported even with the sticky bit, since they could still add
        // files. Group write access is reported only without it: mode 3775 passes, 0775 does not.
        if ((dir.st_mode & S_IWOTH) != 0)
            concerns.push_back("jeder darf im Klassenverzeichnis Dateien anlegen (Rechte " +
                               octal(dir.st_mode) + ")");
        else if ((dir.st_mode & S_IWGRP) != 0 && (dir.st_mode & S_ISVTX) == 0)
            concerns.push_back(
                "die Gruppe darf im Klassenverzeichnis fremde Dateien ersetzen "
                "(Rechte " +
                octal(dir.st_mode) + ", kein Sticky-Bit)");
    }
    struct stat st {};
    std::string why;
    switch (manualState(dirFd, st, why)) {
        case ManualState::Missing:
            concerns.push_back("kalviren.doc fehlt");
            break;
        case ManualState::Unsafe:
            concerns.push_back("kalviren.doc " + why);
            break;
        case ManualState::Safe:
            // 0644 passes; 0664 and 0646 are reported.
            if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
                concerns.push_back("andere dürfen kalviren.doc ändern (Rechte " +
                                   octal(st.st_mode) + ")");
            break;
    }
    for (const auto& name : otherManualSpellings(dirFd))
        concerns.push_back("»" + platform::cp437ToUtf8Name(platform::programFileName(name)) +
                           "« liegt neben kalviren.doc");
    return concerns;
}

SetupOutcome setUpClassDirectory(const SetupRequest& request,
                                 const std::function<std::string()>& askPassword) {
    SetupOutcome out;
    const std::string& path = request.directory;
    std::optional<gid_t> gid;
    // Resolved at the start, so an unknown group stops the set-up before anything is touched.
    if (request.group) gid = groupId(*request.group);

    struct stat st {};
    bool exists = stat(path.c_str(), &st) == 0;
    // Only ENOENT means that the directory is to be created; any other error leaves its state
    // unknown.
    if (!exists && errno != ENOENT)
        throw Failure("»" + path + "« nicht erreichbar: " + errorText(errno));
    if (exists && !S_ISDIR(st.st_mode)) throw Failure("»" + path + "« ist kein Verzeichnis");

    // Everything that can fail without changing anything comes first.
    int dirFd = -1;
    ManualState manual = ManualState::Missing;
    struct stat manualStat {};
    std::string why;
    if (exists) {
        dirFd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0) throw Failure("»" + path + "« nicht lesbar: " + errorText(errno));
        manual = manualState(dirFd, manualStat, why);
    }
    std::string newManual;
    if (manual != ManualState::Safe) {
        std::string templateBytes = readTemplate(templateManualPath());
        // A trial run whose result is dropped: it throws if the template has no password line,
        // before anyone is asked for a password.
        manualWithPassword(templateBytes, std::string(kPasswordLength, 'x'));
        std::string password;
        try {
            password = askPassword();
        } catch (...) {
            // The directory may already be open when the password is refused, so it is closed
            // before the exception goes on.
            if (dirFd >= 0) close(dirFd);
            throw;
        }
        newManual = manualWithPassword(templateBytes, encodePassword(padPassword(password)));
    }

    if (!exists) {
        // Starts with access for the owner alone; the group and the wider mode follow once the
        // directory is open.
        if (mkdir(path.c_str(), 0700) != 0)
            throw Failure("»" + path + "« nicht angelegt: " + errorText(errno));
        // O_NOFOLLOW refuses a link that has taken the place of the new directory.
        dirFd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dirFd < 0) throw Failure("»" + path + "« nicht lesbar: " + errorText(errno));
        out.done.push_back("Klassenverzeichnis " + path + " angelegt");
    }
    try {
        fstat(dirFd, &st);
        if (!ownerIsSafe(st))
            out.problems.push_back(ownerConcern(st) + "; nur root kann das ändern (chown)");
        if (gid && st.st_gid != *gid) {
            // An owner of -1 leaves the owner as it is. The group comes before the mode because
            // the setgid bit can be set only by a member of the directory's group or a privileged
            // user.
            if (fchown(dirFd, static_cast<uid_t>(-1), *gid) == 0)
                out.done.push_back("Gruppe des Verzeichnisses: " + groupName(*gid) +
                                   (exists ? " (war " + groupName(st.st_gid) + ")" : ""));
            else
                out.problems.push_back("die Gruppe " + groupName(*gid) +
                                       " läßt sich nicht setzen: " + errorText(errno));
            fstat(dirFd, &st);
        }
        if ((st.st_mode & 07777) != kClassDirectoryMode) {
            if (fchmod(dirFd, kClassDirectoryMode) != 0)
                out.problems.push_back("die Rechte des Verzeichnisses (" + octal(st.st_mode) +
                                       ") lassen sich nicht ändern: " + errorText(errno));
            else if (exists)
                out.done.push_back("Rechte des Verzeichnisses von " + octal(st.st_mode) + " auf " +
                                   octal(kClassDirectoryMode) + " gesetzt");
            // fchmod() can succeed and still leave out the setgid bit, so the mode is read back.
            // The extra message appears only if no other problem has been noted yet.
            fstat(dirFd, &st);
            if ((st.st_mode & 07777) != kClassDirectoryMode && out.problems.empty())
                out.problems.push_back("das Verzeichnis behält die Rechte " + octal(st.st_mode) +
                                       " (das setgid-Bit setzt nur, wer zur Gruppe " +
                                       groupName(st.st_gid) + " gehört)");
        }
        // A new directory gets one line with its final state in place of the "from ... to ..."
        // messages.
        if (!exists)
            out.done.push_back("Gruppe " + groupName(st.st_gid) + ", Rechte " + octal(st.st_mode));

        if (manual == ManualState::Unsafe) {
            // Must come before createManual(), which refuses an existing name.
            std::string aside = setAside(dirFd);
            out.done.push_back("kalviren.doc " + why + ": beiseite gelegt als " + aside);
        }
        if (manual != ManualState::Safe) {
            createManual(dirFd, newManual);
            out.done.push_back("kalviren.doc aus der Vorlage angelegt (Rechte " +
                               octal(kManualFileMode) + ", mit dem neuen Paßwort)");
        } else if ((manualStat.st_mode & 07777) != kManualFileMode) {
            // The content and its password stay as they are; only the mode is corrected, through a
            // descriptor that cannot come from a link.
            int fd = openat(dirFd, kManualName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0 && fchmod(fd, kManualFileMode) == 0)
                out.done.push_back("Rechte von kalviren.doc von " + octal(manualStat.st_mode) +
                                   " auf " + octal(kManualFileMode) + " gesetzt");
            else
                out.problems.push_back("die Rechte von kalviren.doc lassen sich nicht ändern: " +
                                       errorText(errno));
            if (fd >= 0) close(fd);
        }
        // Such files are only reported, never moved or deleted.
        for (const auto& name : otherManualSpellings(dirFd))
            out.problems.push_back("»" +
                                   platform::cp437ToUtf8Name(platform::programFileName(name)) +
                                   "« liegt neben kalviren.doc; bitte prüfen und entfernen");
    } catch (const Failure& failure) {
        // A Failure from the manual file steps becomes a problem, so the caller still learns what
        // was done before it.
        out.problems.push_back(failure.what());
    }
    close(dirFd);
    return out;
}

}  // namespace kal::klasse
