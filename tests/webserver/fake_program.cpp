// A stand-in for the program behind kalviren-web: it speaks on descriptor 3
// and does what the keys it gets tell it, so that the server's tests can
// crash it, end it, make it announce printouts and read back what reached it.
//   any key    kept; a whole-screen request answers "Fscreen=" and the keys kept
//   '!'        crashes (SIGSEGV)        '#'  ends with status 0
//   '$'        ends with status 7       'p'  writes and announces ausdruck-1.pdf
//   'l'        announces verweis.pdf, a link to ausdruck-1.pdf
//   'w'        sends one message of 100000 bytes
// It starts with "Fhello pid=PID" and ends as at a hang-up (129) when its
// socket closes.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr int kSocket = 3;

void sendMessage(const std::string& message) {
    if (send(kSocket, message.data(), message.size(), MSG_NOSIGNAL) < 0) _exit(1);
}

void announce(const std::string& name) {
    std::string record = "\x06";
    record += static_cast<char>(name.size());
    sendMessage(record + name);
}

void key(char c, std::string& kept) {
    kept += c;
    switch (c) {
        case '!':
            raise(SIGSEGV);
            break;
        case '#':
            _exit(0);
        case '$':
            _exit(7);
        case 'p':
            std::ofstream("ausdruck-1.pdf", std::ios::binary) << "%PDF-1.4 fake printout\n";
            announce("ausdruck-1.pdf");
            break;
        case 'l':
            symlink("ausdruck-1.pdf", "verweis.pdf");
            announce("verweis.pdf");
            break;
        case 'w':
            sendMessage("W" + std::string(99999, 'w'));
            break;
    }
}

}  // namespace

int main() {
    sendMessage("Fhello pid=" + std::to_string(getpid()));
    std::string kept;
    char buffer[65536];
    for (;;) {
        ssize_t n = recv(kSocket, buffer, sizeof buffer, 0);
        if (n == 0) return 129;
        if (n < 0) return 1;
        for (ssize_t i = 0; i < n;) {
            unsigned char tag = static_cast<unsigned char>(buffer[i]);
            if (tag == 0x10 && i + 1 < n) {
                key(buffer[i + 1], kept);
                i += 2;
            } else if (tag == 0x11 && i + 1 < n) {
                i += 2;
            } else if (tag == 0x12 && i + 3 < n) {
                i += 4;
            } else if (tag == 0x13) {
                sendMessage("Fscreen=" + kept);
                i += 1;
            } else {
                break;
            }
        }
    }
}
