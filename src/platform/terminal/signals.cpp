/*
 * Passes signals to the normal program flow as bytes in a pipe, and puts the terminal back inside
 * the handler when a signal is about to end the process. installSignalHandlers creates the pipe
 * that takeSignals drains; armEmergencyRestore supplies the bytes and modes for the fatal handler,
 * and disarmEmergencyRestore withdraws them by zeroing the length.
 */
#include "platform/terminal/signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kal::platform {
namespace {

int pipeEnds[2] = {-1, -1};

// A fixed array, because a signal handler must not allocate memory.
char emergencyBytes[512];
volatile sig_atomic_t emergencyLength = 0;
termios emergencyModes;

constexpr int kWaitSignals[] = {SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGTSTP};
// Every catchable signal whose default action ends the process; the real-time
// ones are added when the handlers are installed.
constexpr int kFatalSignals[] = {SIGSEGV,   SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGQUIT,
                                 SIGTRAP,   SIGSYS,  SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM,
                                 SIGVTALRM, SIGPROF, SIGPIPE, SIGIO,   SIGPWR,  SIGSTKFLT};

void onWaitSignal(int signal) {
    // The interrupted code may be about to test errno, so the write must not change it.
    int savedErrno = errno;
    auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] auto written = write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

void onFatalSignal(int signal) {
    std::size_t length = emergencyLength;
    if (length) {
        [[maybe_unused]] auto written = write(STDOUT_FILENO, emergencyBytes, length);
        tcsetattr(STDIN_FILENO, TCSANOW, &emergencyModes);
    }
    ::signal(signal, SIG_DFL);
    // A signal is blocked while its handler runs; unblocking it lets raise end the process at
    // once.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
}

// SA_RESTART resumes an interrupted read or write, while poll still returns with EINTR.
void setHandler(int signal, void (*handler)(int), int flags = SA_RESTART) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

// A stack of its own, so that the terminal is put back even when the main stack overflowed.
void useAlternateStack() {
    static char stackMemory[64 * 1024];
    stack_t stack;
    std::memset(&stack, 0, sizeof stack);
    stack.ss_sp = stackMemory;
    stack.ss_size = sizeof stackMemory;
    sigaltstack(&stack, nullptr);
}

}  // namespace

void installSignalHandlers() {
    if (pipeEnds[0] >= 0) return;
    // Non-blocking at both ends: a handler never stalls on a full pipe, and takeSignals stops once
    // it is empty.
    if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    for (int s : kWaitSignals) setHandler(s, onWaitSignal);
    useAlternateStack();
    for (int s : kFatalSignals) setHandler(s, onFatalSignal, SA_ONSTACK);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) setHandler(s, onFatalSignal, SA_ONSTACK);
}

int signalPipe() {
    return pipeEnds[0];
}

std::vector<int> takeSignals() {
    std::vector<int> signals;
    unsigned char bytes[64];
    for (;;) {
        ssize_t n = read(pipeEnds[0], bytes, sizeof bytes);
        if (n <= 0) break;
        signals.insert(signals.end(), bytes, bytes + n);
    }
    return signals;
}

void armEmergencyRestore(const std::string& bytes, const termios& modes) {
    // Zeroed first and set last, so that a signal in between finds nothing armed.
    emergencyLength = 0;
    std::size_t length = std::min(bytes.size(), sizeof emergencyBytes);
    std::memcpy(emergencyBytes, bytes.data(), length);
    emergencyModes = modes;
    emergencyLength = static_cast<sig_atomic_t>(length);
}

void disarmEmergencyRestore() {
    emergencyLength = 0;
}

void suspendProcess() {
    // With onWaitSignal installed, raise would only put a byte in the pipe instead of stopping the
    // process.
    setHandler(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    setHandler(SIGTSTP, onWaitSignal);
}

}  // namespace kal::platform
