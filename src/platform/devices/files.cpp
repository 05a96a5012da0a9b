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

bool isRegularFile(DIR* dir, const char* diskName) {
    struct stat st {};
    return fstatat(dirfd(dir), diskName, &st, 0) == 0 && S_ISREG(st.st_mode);
}

bool hasExtension(const std::string& folded, const std::string& foldedExtension) {
    std::string suffix = "." + foldedExtension;
    return folded.size() > suffix.size() && folded.ends_with(suffix);
}

// Every entry of the current directory but "." and "..", with its kind.
template <typename Visit>
void forEachEntry(Visit visit) {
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
        if (exact == diskName) {
            exactFound = true;
            return false;
        }
        std::string& slot = isRegularFile(dir, diskName) ? regular : other;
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
    if (limit == 0) return found;
    forEachEntry([&](DIR* dir, const char* diskName) {
        if (diskName[0] == '.') return true;
        std::string name = programFileName(diskName);
        if (!hasExtension(foldedFileName(name), foldedExtension)) return true;
        if (!isRegularFile(dir, diskName)) return true;
        found.push_back({name, diskName});
        return found.size() < limit;
    });
    return found;
}

std::string currentDirectoryText() {
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    return cwd ? programFileName(cwd.get()) : std::string();
}

int openRegularFile(const std::string& path, int flags) {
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
    errno = error;
    return -1;
}

}  // namespace kal::platform
