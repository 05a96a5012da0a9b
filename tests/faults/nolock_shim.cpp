// Preloaded into a program, makes every file lock fail with ENOLCK, as on a
// network share mounted without a lock service.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdarg>

namespace {

bool isLockCommand(int command) {
    return command == F_SETLK || command == F_SETLKW || command == F_OFD_SETLK ||
           command == F_OFD_SETLKW;
}

using FcntlCall = int (*)(int, int, ...);

int forward(const char* name, int fd, int command, void* argument) {
    if (isLockCommand(command)) {
        errno = ENOLCK;
        return -1;
    }
    auto real = reinterpret_cast<FcntlCall>(dlsym(RTLD_NEXT, name));
    return real(fd, command, argument);
}

}  // namespace

extern "C" {

int fcntl(int fd, int command, ...) {
    va_list args;
    va_start(args, command);
    void* argument = va_arg(args, void*);
    va_end(args);
    return forward("fcntl", fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
    va_list args;
    va_start(args, command);
    void* argument = va_arg(args, void*);
    va_end(args);
    return forward("fcntl64", fd, command, argument);
}

int flock(int, int) {
    errno = ENOLCK;
    return -1;
}
}
