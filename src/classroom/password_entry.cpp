/*
 * Reads a password line with the terminal's echo off and checks that the program can store it.
 * readSecretLine changes the terminal and the signal handlers, reads through readLine, then puts
 * both back; restoreOnSignal does the terminal's part if a signal comes in between. They share
 * savedTerminal and echoOff at file scope, since a handler gets no other data, so only one call
 * may run at a time. passwordEntry is separate and touches no terminal.
 */
#include "classroom/password_entry.hpp"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/cp437.hpp"
#include "results/password.hpp"
#include "screen/fields.hpp"

namespace kal::klasse {

namespace {

termios savedTerminal;
volatile sig_atomic_t echoOff = 0;
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

void restoreOnSignal(int signalNumber) {
    if (echoOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    // The signal is blocked while its handler runs, so the raised one arrives on return and takes
    // its default action: the caller's shell sees the true signal.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

std::optional<std::string> readLine(int fd) {
    std::string line;
    char c;
    for (;;) {
        // Byte by byte, so that nothing after the line end is taken from a pipe. A read error
        // counts as the end of input; an empty line gives an empty string, not nullopt.
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return line.empty() ? std::nullopt : std::optional(line);
        if (c == '\n') break;
        line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

bool stdinIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

std::optional<std::string> readSecretLine(const std::string& prompt) {
    if (!stdinIsTerminal()) return readLine(STDIN_FILENO);
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    struct sigaction action {
    }, previous[std::size(kSignals)];
    action.sa_handler = restoreOnSignal;
    sigemptyset(&action.sa_mask);
    bool changed = tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
    if (changed) {
        // Handlers go in before the echo goes off, and come out only after it is restored;
        // otherwise a signal in the gap would leave the terminal silent.
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &action, &previous[i]);
        termios quiet = savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // Still echoes the Enter key, so the next output starts on its own line. At the end of
        // input no Enter came, hence the newline written below.
        quiet.c_lflag |= ECHONL;
        echoOff = 1;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    auto line = readLine(STDIN_FILENO);
    if (changed) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
        echoOff = 0;
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &previous[i], nullptr);
    }
    if (!line) std::fputs("\n", stderr);
    return line;
}

std::optional<std::string> passwordEntry(const std::string& utf8, std::string& why) {
    std::string entry;
    // Counts UTF-8 characters by skipping continuation bytes ("ä" is two bytes, counted once). A
    // different CP437 length means that some character did not become exactly one byte.
    if (!platform::utf8ToCp437(utf8, entry) || entry.size() != [&] {
            std::size_t n = 0;
            for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            return n;
        }()) {
        why = "das Paßwort enthält Zeichen, die das Programm nicht kennt";
        return std::nullopt;
    }
    if (entry.find_first_not_of(nameChars()) != std::string::npos) {
        why = "erlaubt sind nur Buchstaben, Ziffern, Leerzeichen, »-« und »_«";
        return std::nullopt;
    }
    // Measured in CP437, so an umlaut counts as one character.
    if (entry.size() > static_cast<std::size_t>(kPasswordLength)) {
        why = "das Paßwort hat höchstens " + std::to_string(kPasswordLength) + " Zeichen";
        return std::nullopt;
    }
    return entry;
}

}  // namespace kal::klasse
