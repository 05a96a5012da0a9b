/*
 * Finds files of the current directory by CP437 name in any case, and opens and locks files there.
 * The lookups walk the directory through forEachEntry, whose visitor stops the walk by returning
 * false, and compare names folded to upper case. Both open functions check the opened descriptor
 * with fstat, so the answer holds for the very file they return. Failures come back as -1 or false
 * with errno set, while DirectoryLock keeps its outcome in held().
 */
#include "platform/devices/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/cp437.hpp"
#include "platform/keys.hpp"

namespace kal::platform {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

const char* const kLockFileName = ".kalviren.lock";

// The entry itself, not what a link points to.
bool isRegularFile(DIR* dir, const char* diskName) {
    struct stat st {};
    return fstatat(dirfd(dir), diskName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// Both arguments must already be folded. The strict size test asks for at least one character
// before the dot: "A.ERG" matches "ERG", the bare ".ERG" does not.
bool hasExtension(const std::string& folded, const std::string& foldedExtension) {
    std::string suffix = "." + foldedExtension;
    return folded.size() > suffix.size() && folded.ends_with(suffix);
}

// Every entry of the current directory but "." and "..", with its kind.
template <typename Visit>
void forEachEntry(Visit visit) {
    // An unreadable directory gives no visits, so lookups then find nothing instead of failing.
    DirHandle dir(opendir("."));
    if (!dir) return;
    while (dirent* entry = readdir(dir.get())) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!visit(dir.get(), entry->d_name)) return;
    }
}

}  // namespace

std::string diskFileName(std::string_view cp437Name) {
    return cp437ToUtf8Name(cp437Name);
}

std::string programFileName(std::string_view diskName) {
    std::string cp;
    // After a failed decoding cp is undefined, so the raw bytes overwrite it and count as CP437.
    if (!utf8ToCp437(diskName, cp)) cp.assign(diskName);
    return cp;
}

std::string foldedFileName(std::string_view cp437Name) {
    std::string folded(cp437Name);
    for (char& c : folded) c = keys::upperCp437(c);
    return folded;
}

std::string findFile(std::string_view cp437Name) {
    const std::string exact = diskFileName(cp437Name);
    const std::string wanted = foldedFileName(cp437Name);
    std::string regular, other;
    bool exactFound = false;
    forEachEntry([&](DIR* dir, const char* diskName) {
        if (foldedFileName(programFileName(diskName)) != wanted) return true;
        // The exact spelling ends the walk at once. It needs its own flag because an earlier entry
        // may already have filled a slot.
        if (exact == diskName) {
            exactFound = true;
            return false;
        }
        std::string& slot = isRegularFile(dir, diskName) ? regular : other;
        // Of several spellings the smallest by byte value wins, so the result does not depend on
        // directory order: "A.erg" (41h) is taken before "a.erg" (61h).
        if (slot.empty() || std::string_view(diskName) < slot) slot = diskName;
        return true;
    });
    if (exactFound) return exact;
    return regular.empty() ? other : regular;
}

std::string pathForFile(std::string_view cp437Name) {
    std::string found = findFile(cp437Name);
    return found.empty() ? diskFileName(cp437Name) : found;
}

std::vector<DirectoryEntry> listFiles(std::string_view extension, std::size_t limit) {
    const std::string foldedExtension = foldedFileName(extension);
    std::vector<DirectoryEntry> found;
    // The visitor tests the limit only after adding an entry, so a limit of 0 would otherwise
    // yield one file.
    if (limit == 0) return found;
    forEachEntry([&](DIR* dir, const char* diskName) {
        if (diskName[0] == '.') return true;
        std::string name = programFileName(diskName);
        if (!hasExtension(foldedFileName(name), foldedExtension)) return true;
        // Checked last, so that only names with the right extension cost a system call.
        if (!isRegularFile(dir, diskName)) return true;
        found.push_back({name, diskName});
        return found.size() < limit;
    });
    return found;
}

std::string currentDirectoryText() {
    // Given no buffer, getcwd allocates one of the needed size, which must be released with free.
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    return cwd ? programFileName(cwd.get()) : std::string();
}

int openRegularFile(const std::string& path, int flags) {
    // O_NONBLOCK keeps the open from hanging on a pipe that has no writer; it is cleared again
    // below so that the caller gets an ordinary descriptor.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    int error = fstat(fd, &st) != 0    ? errno
                : S_ISDIR(st.st_mode)  ? EISDIR
                : !S_ISREG(st.st_mode) ? EIO
                                       : 0;
    if (error == 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
    if (error == 0) return fd;
    ::close(fd);
    // close may change errno, so the reason is kept in a variable and put back afterwards.
    errno = error;
    return -1;
}

bool readAt(int fd, std::string& out, std::size_t count, off_t at) {
    out.assign(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        // pread may deliver less than asked, so the loop goes on until count or the end of the
        // file. Asking for 100 bytes at offset 250 of a 300-byte file gets 50, then 0, and out
        // shrinks to 50.
        ssize_t n = pread(fd, out.data() + got, count - got, at + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
}

int openPlainFile(const std::string& path, int flags, unsigned mode) {
    return openPlainFileAt(AT_FDCWD, path, flags, mode);
}

int openPlainFileAt(int dirFd, const std::string& path, int flags, unsigned mode) {
    int fd = ::openat(dirFd, path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                      static_cast<mode_t>(mode));
    if (fd < 0) {
        // A link (ELOOP) or a pipe without reader (ENXIO) is no file of ours.
        if (errno == ELOOP || errno == ENXIO || errno == EISDIR) errno = EACCES;
        return -1;
    }
    struct stat st {};
    int error = fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) || st.st_nlink > 1 ? EACCES : 0;
    if (error == 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
    if (error == 0) return fd;
    ::close(fd);
    errno = error;
    return -1;
}

bool changeableByOthers(const std::string& name) {
    struct stat file {};
    // A missing file answers false here, whereas changeableByOthersAt would go on to judge the
    // directory.
    if (lstat(name.c_str(), &file) != 0) return false;
    return changeableByOthersAt(AT_FDCWD, name);
}

bool changeableByOthersAt(int dirFd, const std::string& name) {
    struct stat file {
    }, dir{};
    if (fstatat(dirFd, ".", &dir, 0) != 0) return false;
    auto foreign = [](uid_t owner) { return owner != geteuid() && owner != 0; };
    bool changeable = false;
    if (fstatat(dirFd, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0)
        changeable = foreign(file.st_uid) || (file.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    bool othersWrite = (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // In a directory others may write to, the sticky bit lets only the owner of an entry, the
    // owner of the directory or root rename or delete it. So a root-owned directory of mode 1777
    // does not count as replaceable, one of mode 0777 does.
    bool replaceable = foreign(dir.st_uid) || (othersWrite && (dir.st_mode & S_ISVTX) == 0);
    return changeable || replaceable;
}

bool lockWholeFile(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    // Length 0 means up to the end of the file, however far it grows.
    lock.l_len = 0;
    for (;;) {
        if (fcntl(fd, F_SETLKW, &lock) == 0) return true;
        // A signal can interrupt the wait; only other errors give up.
        if (errno != EINTR) return false;
    }
}

DirectoryLock::DirectoryLock() {
    // O_EXCL lets exactly one process create the file. The creator owns it and so may widen the
    // mode that the umask has narrowed; later ones get EEXIST and open it through the checks of
    // openPlainFile.
    fd_ =
        ::open(kLockFileName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ >= 0)
        fchmod(fd_, 0666);  // every pupil of the group must be able to lock it
    else if (errno == EEXIST)
        fd_ = openPlainFile(kLockFileName, O_RDWR);
    held_ = fd_ >= 0 && lockWholeFile(fd_);
}

DirectoryLock::~DirectoryLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace kal::platform
