#include "platform/web/web_backend.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "platform/clock.hpp"
#include "platform/exit.hpp"
#include "platform/keys.hpp"
#include "platform/web/web.hpp"

namespace kal::platform {
namespace {

// The page going away ends the program as a hang-up of its terminal does.
constexpr int kHangUpStatus = 128 + SIGHUP;
// The speaker's beep: 800 Hz for eight ticks of the PC clock.
constexpr int kBeepFrequency = 800;
constexpr int kBeepMilliseconds = 439;
// Alt+H stands in for F1, as on a terminal that keeps F1 for itself.
constexpr char kAltHScan = 35;
// Ctrl+C acts as Alt+X, as in the terminal and the window.
constexpr char kCtrlC = 0x03;
// The server passes the page's messages up to this size.
constexpr std::size_t kPageMessageBytes = 4096;

bool connectionLost(int error) {
    return error == EPIPE || error == ECONNRESET || error == ENOTCONN || error == EBADF ||
           error == ENOTSOCK;
}

}  // namespace

WebBackend::WebBackend(int socket) : socket_(socket) {
    fcntl(socket_, F_SETFD, FD_CLOEXEC);
}

WebBackend::~WebBackend() {
    close(socket_);
}

void WebBackend::checkConnection() const {
    if (hungUp_) throw ProgramExit{kHangUpStatus};
}

void WebBackend::send(const std::vector<std::string>& messages) {
    for (const auto& message : messages) {
        while (!hungUp_) {
            ssize_t n = ::send(socket_, message.data(), message.size(), MSG_NOSIGNAL);
            if (n >= 0) break;
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A socket handed over non-blocking: the server reads on.
                pollfd p{socket_, POLLOUT, 0};
                if (poll(&p, 1, -1) < 0 && errno != EINTR) hungUp_ = true;
                if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) hungUp_ = true;
                continue;
            }
            // Anything else loses this message only; a lost page shows at the next wait.
            if (connectionLost(errno)) hungUp_ = true;
            break;
        }
    }
}

void WebBackend::present(const Frame& frame) {
    if (hungUp_) return;
    send(encoder_.update(web::screenOf(frame)));
}

void WebBackend::bell() {
    web::MessageWriter out;
    out.beep(kBeepFrequency, kBeepMilliseconds);
    send(out.take());
}

void WebBackend::printoutReady(const std::string& utf8FileName) {
    web::MessageWriter out;
    out.printout(utf8FileName);
    send(out.take());
}

std::string WebBackend::waitInput(double deadline) {
    std::string key;
    for (;;) {
        checkConnection();
        if (takeEvent(key)) return key;
        if (waitForSocket(millisecondsUntil(deadline, monotonicNow()))) continue;
        if (takeEvent(key)) return key;
        if (monotonicNow() >= deadline) return "";
    }
}

void WebBackend::sleepUntil(double deadline) {
    for (;;) {
        checkConnection();
        double now = monotonicNow();
        if (now >= deadline) return;
        waitForSocket(millisecondsUntil(deadline, now));
    }
}

// Blocks until the page sends something or for `timeoutMs`; true when
// something came.
bool WebBackend::waitForSocket(int timeoutMs) {
    pollfd p{socket_, POLLIN, 0};
    if (timeoutMs > 0) ++blockingWaits_;
    int n = poll(&p, 1, timeoutMs);
    if (n < 0) return errno == EINTR;
    if (n == 0) return false;
    if (p.revents & POLLIN)
        readMessage();
    else if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
        hungUp_ = true;
    checkConnection();
    return true;
}

// One message of the page. While the program waits for a key the buffer is
// empty when a message is read; keys beyond its room are dropped, as from a
// full keyboard buffer, and so are those that come while it is busy and full.
void WebBackend::readMessage() {
    char bytes[kPageMessageBytes];
    ssize_t n = recv(socket_, bytes, sizeof bytes, MSG_DONTWAIT);
    if (n == 0) {
        hungUp_ = true;  // the server closed its end
        return;
    }
    if (n < 0) {
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) hungUp_ = true;
        return;
    }
    std::vector<web::PageInput> inputs;
    web::decodePageMessage(std::string_view(bytes, static_cast<std::size_t>(n)), inputs);
    for (auto& input : inputs) {
        if (input.kind == web::PageInput::Kind::WholeScreen) {
            send(encoder_.whole());
            continue;
        }
        std::size_t& held = input.kind == web::PageInput::Kind::Key ? pendingKeys_ : pendingMouse_;
        if (held >= kKeyBufferSize) continue;
        ++held;
        pending_.push_back(std::move(input));
    }
}

// The next key, or a mouse record that changed the mouse state (an empty key).
bool WebBackend::takeEvent(std::string& key) {
    while (!pending_.empty()) {
        web::PageInput input = std::move(pending_.front());
        pending_.pop_front();
        if (input.kind == web::PageInput::Kind::Key) {
            --pendingKeys_;
            if (input.key == std::string{'\0', kAltHScan})
                key = keys::kF1;
            else if (input.key == std::string(1, kCtrlC))
                key = keys::kAltX;
            else
                key = input.key;
            return true;
        }
        --pendingMouse_;
        MouseState now{8 * input.column, 8 * input.row, input.buttons};
        if (now.x == mouse_.x && now.y == mouse_.y && now.buttons == mouse_.buttons) continue;
        mouse_ = now;
        key.clear();
        return true;
    }
    return false;
}

double WebBackend::monotonicNow() {
    return monotonicSeconds();
}

LocalTime WebBackend::localNow() {
    return localTimeNow();
}

void WebBackend::mouseMoveTo(int x, int y) {
    mouse_.x = x;
    mouse_.y = y;
}

// --- Choosing the front end -------------------------------------------------------

bool webFrontEndWanted() {
    return std::getenv(kWebSocketVariable) != nullptr;
}

std::unique_ptr<Backend> makeWebBackend(std::string& error) {
    std::string value = std::getenv(kWebSocketVariable) ? std::getenv(kWebSocketVariable) : "";
    int fd = -1;
    auto [end, failed] = std::from_chars(value.data(), value.data() + value.size(), fd);
    bool socket = failed == std::errc() && end == value.data() + value.size() && fd >= 0;
    struct stat st {};
    socket = socket && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
    int domain = 0, type = 0;
    socklen_t length = sizeof domain;
    socket =
        socket && getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 && domain == AF_UNIX;
    length = sizeof type;
    socket = socket && getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 &&
             type == SOCK_SEQPACKET;
    if (!socket) {
        error = std::string("KALVIREN braucht für den Browser die Verbindung zu kalviren-web (") +
                kWebSocketVariable + "=" + value +
                " ist kein AF_UNIX-Socket der Art SOCK_SEQPACKET): bitte über kalviren-web "
                "starten.";
        return nullptr;
    }
    // Programs the print code runs are no front end.
    unsetenv(kWebSocketVariable);
    return std::make_unique<WebBackend>(fd);
}

}  // namespace kal::platform
