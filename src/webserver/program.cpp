#include "webserver/program.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/working_directory.hpp"

namespace kal::web {

namespace {

constexpr int kProgramSocket = 3;
constexpr int kFirstFree = 10;
// What the program's terminal front end gives at a hang-up; its web front end
// ends the same way when its socket closes.
constexpr int kHangUpStatus = 128 + SIGHUP;

void setLimit(int resource, rlim_t value) {
    if (value == 0) return;
    rlimit limit{value, value};
    setrlimit(resource, &limit);
}

}  // namespace

ProgramLimits limitsFor(int sessions) {
    ProgramLimits limits;
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizer's shadow memory needs terabytes of address space.
    limits.addressSpace = rlim_t(1) << 30;
#endif
    limits.cpuSeconds = 4 * 3600;
    // The server, every session's program and a print job of each, and some
    // room for the user's other processes.
    limits.processes = static_cast<rlim_t>(sessions) * 2 + 64;
    limits.fileSize = rlim_t(256) << 20;
    return limits;
}

std::vector<std::string> programEnvironment(const std::string& directory) {
    return {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "HOME=" + directory, "KALVIREN_WEB_FD=3"};
}

StartedProgram startProgram(const std::string& program, const std::string& directory,
                            const ProgramLimits& limits) {
    StartedProgram started;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0)
        return started;
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) {
        int error = errno;
        close(pair[0]);
        close(pair[1]);
        errno = error;
        return started;
    }
    // Everything the child needs is made before the fork: after it, only
    // calls that allocate nothing.
    std::vector<std::string> environment = programEnvironment(directory);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};

    pid_t pid = fork();
    if (pid == 0) {
        int socket = fcntl(pair[1], F_DUPFD, kFirstFree);
        int quiet = fcntl(null, F_DUPFD, kFirstFree);
        if (socket < 0 || quiet < 0) _exit(126);
        int flags = fcntl(socket, F_GETFL);
        fcntl(socket, F_SETFL, flags & ~O_NONBLOCK);
        dup2(quiet, 0);
        dup2(quiet, 1);
        if (fcntl(2, F_GETFD) < 0) dup2(quiet, 2);
        dup2(socket, kProgramSocket);
        close_range(kProgramSocket + 1, ~0U, 0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        if (chdir(directory.c_str()) != 0) _exit(126);
        setLimit(RLIMIT_AS, limits.addressSpace);
        setLimit(RLIMIT_CPU, limits.cpuSeconds);
        setLimit(RLIMIT_NPROC, limits.processes);
        setLimit(RLIMIT_FSIZE, limits.fileSize);
        execve(path.c_str(), argv, envp.data());
        _exit(127);
    }
    int error = errno;
    close(pair[1]);
    close(null);
    if (pid < 0) {
        close(pair[0]);
        errno = error;
        return started;
    }
    started.pid = pid;
    started.socket = pair[0];
    return started;
}

std::string defaultProgram() {
    std::string self = platform::executablePath();
    if (!self.empty()) {
        std::string beside = std::filesystem::path(self).parent_path() / "kalviren";
        if (access(beside.c_str(), X_OK) == 0) return beside;
    }
    return "/usr/bin/kalviren";
}

bool normalEnd(int status) {
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kHangUpStatus);
}

}  // namespace kal::web
