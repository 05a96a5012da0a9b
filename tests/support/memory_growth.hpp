#pragma once
// How much more memory a piece of code needs at its peak: run in a child
// process whose peak resident size is reset first (/proc/self/clear_refs).
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace kal::test {

inline long residentPeakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = -1;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> value;
            break;
        }
        status.ignore(4096, '\n');
    }
    return value;
}

// Kilobytes the peak grew while `body` ran; nullopt where the kernel cannot tell.
inline std::optional<long> peakGrowthKilobytes(const std::function<void()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        long growth = -1;
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";
        }
        long before = residentPeakKilobytes();
        if (before >= 0) {
            body();
            growth = residentPeakKilobytes() - before;
        }
        [[maybe_unused]] auto n = write(fds[1], &growth, sizeof growth);
        _exit(0);
    }
    close(fds[1]);
    long growth = -1;
    bool got = read(fds[0], &growth, sizeof growth) == sizeof growth;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!got || growth < 0) return std::nullopt;
    return growth;
}

}  // namespace kal::test
