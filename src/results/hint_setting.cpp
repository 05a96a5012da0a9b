/*
 * Reads and replaces the small file that switches hints on or off. Reading opens the entry first
 * and then judges the opened file itself, so the checks and the content concern the same file;
 * writing prepares a temporary file and renames it into place.
 */
#include "results/hint_setting.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/devices/files.hpp"

namespace kal {

namespace {

constexpr std::size_t kReadLimit = 64;

}  // namespace

HintSetting readHintSetting(int dirFd, const std::string& manualName) {
    HintSetting setting;
    struct stat manual {};
    // O_NOFOLLOW makes a symbolic link fail here, and O_NONBLOCK keeps a FIFO of that name from
    // blocking the open.
    int fd =
        openat(dirFd, kHintSettingName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        setting.present = errno != ENOENT;
        return setting;
    }
    setting.present = true;
    struct stat st {};
    // Without a manual file there is no owner to compare with, and only root's file is accepted.
    bool owned = fstatat(dirFd, manualName.c_str(), &manual, 0) == 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
        (st.st_uid == 0 || (owned && st.st_uid == manual.st_uid))) {
        setting.trusted = true;
        std::string head;
        if (platform::readAt(fd, head, kReadLimit, 0))
            setting.on = head.starts_with("ein\r\n") || head.starts_with("ein\n") || head == "ein";
    }
    close(fd);
    return setting;
}

int writeHintSetting(int dirFd, bool on) {
    std::string temp = std::string(".") + kHintSettingName + "." + std::to_string(getpid());
    int fd =
        openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    const std::string text = on ? "ein\r\n" : "aus\r\n";
    // The umask can take bits from the mode given to openat, so fchmod sets it exactly. fsync
    // comes before the rename, so that the new name does not stand for unwritten data.
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                   fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    int error = written ? 0 : errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && renameat(dirFd, temp.c_str(), dirFd, kHintSettingName) != 0) error = errno;
    if (error != 0) unlinkat(dirFd, temp.c_str(), 0);
    return error;
}

}  // namespace kal
