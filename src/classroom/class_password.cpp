/*
 * Reads the stored password form from the class's manual file and checks typed passwords against
 * it. storedPassword opens the name that ClassDirectory finds, reads only the head of the file and
 * throws unless its password line has the stored form. typedPasswordMatches turns the typed text
 * into a password entry and pads it before comparing.
 */
#include "classroom/class_password.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "classroom/output.hpp"
#include "classroom/password_entry.hpp"
#include "platform/devices/files.hpp"
#include "results/password.hpp"

namespace kal::klasse {

namespace {

constexpr std::size_t kManualHeadLimit = 65536;

}  // namespace

std::string storedPassword(const ClassDirectory& directory) {
    int fd = openat(directory.fd(), directory.manualFileName().c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        throw Failure("in " + directory.path() +
                      " fehlt kalviren.doc; einrichten mit »kalviren-klasse einrichten " +
                      directory.path() + "«");
    if (fd < 0) throw Failure("kalviren.doc ist nicht lesbar: " + errorText(errno));
    struct stat st {};
    std::string head;
    bool read = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                platform::readAt(fd, head, kManualHeadLimit, 0);
    // Saved before close, which may overwrite errno.
    int error = errno;
    close(fd);
    if (!S_ISREG(st.st_mode)) throw Failure("kalviren.doc ist keine gewöhnliche Datei");
    if (!read) throw Failure("kalviren.doc ist nicht lesbar: " + errorText(error));
    std::string stored = passwordLineOf(head);
    if (!isStoredPasswordForm(stored)) throw Failure("kalviren.doc enthält kein Paßwort");
    return stored;
}

bool typedPasswordMatches(const std::string& utf8, const std::string& stored) {
    std::string why;
    auto entry = passwordEntry(utf8, why);
    // Text that passwordEntry does not accept, or an empty entry, gives false before any
    // comparison with the stored form.
    return entry && !entry->empty() && passwordMatches(padPassword(*entry), stored);
}

}  // namespace kal::klasse
