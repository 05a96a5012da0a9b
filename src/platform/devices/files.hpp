#pragma once
// File services of the current directory. The program names files in CP437;
// on disk the names are UTF-8, and a name that is not valid UTF-8 is read as
// CP437 (files copied from an old system). Lookups ignore case by the CP437
// rules, as the program's old directory did.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kal::platform {

// The on-disk name of a CP437 file name.
std::string diskFileName(std::string_view cp437Name);
// The CP437 name of an on-disk name.
std::string programFileName(std::string_view diskName);
// A CP437 name in upper case, as the directory compares and reports names.
std::string foldedFileName(std::string_view cp437Name);

// The on-disk name of the entry of the current directory called `cp437Name`
// in any case: the exact spelling first, then a regular file, then any other
// entry (so that opening a directory of that name fails loudly). Empty when
// there is none.
std::string findFile(std::string_view cp437Name);
// What to open for `cp437Name`: the existing entry, or the on-disk name of a new file.
std::string pathForFile(std::string_view cp437Name);

struct DirectoryEntry {
    std::string name;      // CP437, as on disk (case kept)
    std::string diskName;  // the bytes of the directory entry
};

// The normal files of the current directory with the extension `extension`
// in any case ("erg" finds MAX-MUST.ERG): regular files only, never a link,
// hidden ones (a leading ".") left out. Directory order, at most `limit`.
std::vector<DirectoryEntry> listFiles(std::string_view extension, std::size_t limit);

// The current directory as CP437 text; empty when it cannot be told.
std::string currentDirectoryText();

// Opens a regular file like open(2) but never waits on a pipe or a device:
// anything else fails with EISDIR (a directory) or EIO, and errno says so.
int openRegularFile(const std::string& path, int flags);

// Reads up to `count` bytes from offset `at` into `out`, fewer only at the
// end of the file; false (errno set) after a failure.
bool readAt(int fd, std::string& out, std::size_t count, off_t at);

// Opens a file of the shared class directory that only this program writes
// (result files): never through a symbolic link, and only a regular file with
// exactly one name (or none, when it was deleted just now), so that nobody
// can point the program at another file.
// Anything else fails with EACCES. With O_CREAT, `flags` must hold O_EXCL.
int openPlainFile(const std::string& path, int flags, unsigned mode = 0666);
// The same for a name in the directory open as `dirFd` (AT_FDCWD: the current one).
int openPlainFileAt(int dirFd, const std::string& path, int flags, unsigned mode = 0666);

// Whether users other than this one and root can change the file `name` of the
// current directory (it belongs to another user or is writable by its group or
// by all) or replace it (the directory belongs to another user, or others may
// write to it and its sticky bit is not set).
bool changeableByOthers(const std::string& name);
// The same for the entry `name` of the directory `dirFd` (or AT_FDCWD); a
// missing entry is judged by its directory alone.
bool changeableByOthersAt(int dirFd, const std::string& name);

// Waits for an exclusive POSIX lock on the whole file (also held on NFS). False,
// with errno set, when the file system gives none (ENOLCK on a share mounted
// without locks). Closing any descriptor of the file lets the lock go.
bool lockWholeFile(int fd);

// The class directory's lock (.kalviren.lock, created once and never removed):
// finding a file in any case and creating it when missing happen under it, so
// that names differing only in case end in one file.
class DirectoryLock {
  public:
    DirectoryLock();
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    // False where no lock could be had; the caller goes on without it.
    bool held() const { return held_; }

  private:
    int fd_ = -1;
    bool held_ = false;
};

}  // namespace kal::platform
