#include "platform/terminal/terminal.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <deque>
#include <exception>
#include <optional>

#include "platform/clock.hpp"
#include "platform/exit.hpp"
#include "platform/terminal/input.hpp"
#include "platform/terminal/page.hpp"
#include "platform/terminal/screen.hpp"
#include "platform/terminal/signals.hpp"

namespace kal::platform {
namespace {

// How long a lone Esc waits for the rest of a key sequence.
constexpr double kEscapeDelay = 0.05;
// No incomplete sequence waits for its rest.
constexpr double kNoTail = 1e18;
// Exit status when the terminal goes away, as after a hang-up signal.
constexpr int kHangUpStatus = 128 + SIGHUP;

TerminalScreen* openScreen = nullptr;

// What bytes 80h-FFh mean in the locale's character set, where it has one byte
// a character; 80h-9Fh are controls there.
std::array<char32_t, 128> upperHalfOfLocale() {
    std::array<char32_t, 128> half{};
    for (int b = 0xA0; b <= 0xFF; ++b) {
        char byte = static_cast<char>(b);
        wchar_t c = 0;
        std::mbstate_t state{};
        if (std::mbrtowc(&c, &byte, 1, &state) == 1) half[b - 0x80] = static_cast<char32_t>(c);
    }
    return half;
}

[[noreturn]] void onTerminate() {
    restoreTerminal();
    try {
        if (auto e = std::current_exception()) std::rethrow_exception(e);
        std::fprintf(stderr, "KALVIREN ist mit einem internen Fehler beendet worden.\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "KALVIREN ist mit einem internen Fehler beendet worden: %s\n",
                     e.what());
    } catch (...) {
        std::fprintf(stderr, "KALVIREN ist mit einem internen Fehler beendet worden.\n");
    }
    std::abort();
}

class TerminalBackend final : public Backend {
  public:
    ~TerminalBackend() override {
        if (openScreen == &screen_) openScreen = nullptr;
    }

    bool open(std::string& error) {
        if (!screen_.open(error)) return false;
        for (const auto& [bytes, key] : screen_.keyStrings()) decoder_.addSequence(bytes, key);
        if (!screen_.utf8()) decoder_.useSingleByteCharacters(upperHalfOfLocale());
        openScreen = &screen_;
        std::set_terminate(onTerminate);
        return true;
    }

    void present(const Frame& frame) override {
        composer_.compose(frame);
        screen_.show(composer_.page());
    }
    std::string waitInput(double deadline) override;
    void sleepUntil(double deadline) override;
    double monotonicNow() override { return monotonicSeconds(); }
    LocalTime localNow() override { return localTimeNow(); }
    MouseState mouseStatus() override { return mouse_; }
    void mouseMoveTo(int x, int y) override {
        mouse_.x = x;
        mouse_.y = y;
    }
    void bell() override { screen_.bell(); }
    BiosValues bios() override;

  private:
    void serviceSignals();
    void waitWhileTooSmall();
    double tailDeadline() const;
    bool waitForActivity(int timeoutMs, bool busy = false);
    void readTerminal(bool busy);
    void bufferDecoded();
    std::optional<std::string> takeEvent();
    bool applyMouse(const MouseReport& report);

    TerminalScreen screen_;
    PageComposer composer_;
    InputDecoder decoder_;
    // Decoded input not yet taken: at most kKeyBufferSize keys, and as many
    // mouse reports.
    std::deque<InputEvent> pending_;
    std::size_t pendingKeys_ = 0, pendingMouse_ = 0;
    MouseState mouse_;
    double tailSince_ = kNoTail;  // when the decoder stopped at an incomplete tail
    bool signalsPending_ = true;  // the signal pipe may hold something
};

std::string TerminalBackend::waitInput(double deadline) {
    for (;;) {
        serviceSignals();
        if (screen_.tooSmall()) waitWhileTooSmall();
        if (auto key = takeEvent()) return *key;
        double now = monotonicNow();
        double wake = std::min(deadline, tailDeadline());
        if (waitForActivity(millisecondsUntil(wake, now))) continue;
        if (auto key = takeEvent()) return *key;
        if (monotonicNow() >= deadline) return "";
    }
}

// Nothing goes on until the page fits again, and nothing typed meanwhile may
// act on the screen nobody can see: each key is dropped with a bell.
void TerminalBackend::waitWhileTooSmall() {
    while (screen_.tooSmall()) {
        double tail = tailDeadline();
        waitForActivity(tail < kNoTail ? millisecondsUntil(tail, monotonicNow()) : -1);
        while (auto key = takeEvent()) {
            if (!key->empty()) screen_.bell();
        }
        serviceSignals();
    }
    // A lone Esc typed just before the page came back goes too.
    while (auto event = decoder_.next(true)) {
        if (event->kind == InputEvent::Kind::Key) screen_.bell();
    }
    tailSince_ = kNoTail;
    mouse_.buttons = 0;
}

void TerminalBackend::sleepUntil(double deadline) {
    for (;;) {
        serviceSignals();
        if (screen_.tooSmall()) waitWhileTooSmall();
        double now = monotonicNow();
        if (now >= deadline) return;
        waitForActivity(millisecondsUntil(deadline, now), true);  // typed ahead
    }
}

// Only after the wait saw the pipe readable (and once at first): a key costs
// no read of an empty pipe.
void TerminalBackend::serviceSignals() {
    if (!signalsPending_) return;
    signalsPending_ = false;
    bool resized = false;
    for (int signal : takeSignals()) {
        if (signal == SIGWINCH)
            resized = true;
        else if (signal == SIGTSTP)
            screen_.suspend();
        else
            throw ProgramExit{128 + signal};
    }
    if (resized) screen_.resized();
}

// Blocks until the terminal or a signal has something, or for `timeoutMs`
// (-1: no limit). True when something came.
bool TerminalBackend::waitForActivity(int timeoutMs, bool busy) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signalPipe(), POLLIN, 0}};
    int n = poll(fds, 2, timeoutMs);
    if (n < 0) return errno == EINTR;
    if (n == 0) return false;
    if (fds[1].revents & POLLIN) signalsPending_ = true;
    if (fds[0].revents & POLLIN)
        readTerminal(busy);
    else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
        throw ProgramExit{kHangUpStatus};
    return true;
}

// While the program waits for a key it reads no more bytes than the buffer has
// room for keys, so that a burst (a paste) is taken whole, key by key. While
// it is busy (a pause, a beep) it takes everything, and what does not fit is
// dropped, as from a full keyboard buffer.
void TerminalBackend::readTerminal(bool busy) {
    char bytes[4096];
    std::size_t room = kKeyBufferSize - std::min(kKeyBufferSize, pendingKeys_);
    std::size_t want = busy ? sizeof bytes : std::max<std::size_t>(1, room);
    ssize_t n = read(STDIN_FILENO, bytes, want);
    if (n > 0) {
        decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
        tailSince_ = kNoTail;  // the rest of a sequence may have come
        bufferDecoded();
        return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    throw ProgramExit{kHangUpStatus};  // end of input: the terminal is gone
}

// Decodes what has arrived into the buffer, so that a flood of input costs
// no more than the keys that are kept. A tail that may still grow into a
// longer sequence stays in the decoder.
void TerminalBackend::bufferDecoded() {
    while (auto event = decoder_.next(false)) {
        std::size_t& held = event->kind == InputEvent::Kind::Key ? pendingKeys_ : pendingMouse_;
        if (held >= kKeyBufferSize) continue;
        ++held;
        pending_.push_back(std::move(*event));
    }
}

// Buffered events first. The wait for the rest of a split sequence runs from
// the moment the decoder ran out of bytes, not from the last read: after a
// burst of typed-ahead keys the rest may have waited in the terminal all the while.
std::optional<std::string> TerminalBackend::takeEvent() {
    for (;;) {
        std::optional<InputEvent> event;
        if (!pending_.empty()) {
            event = std::move(pending_.front());
            pending_.pop_front();
            --(event->kind == InputEvent::Kind::Key ? pendingKeys_ : pendingMouse_);
        } else {
            double now = monotonicNow();
            event = decoder_.next(tailSince_ < kNoTail && now >= tailSince_ + kEscapeDelay);
        }
        if (!event) {
            double now = monotonicNow();
            if (!decoder_.hasTail())
                tailSince_ = kNoTail;
            else if (tailSince_ >= kNoTail)
                tailSince_ = now;
            return std::nullopt;
        }
        if (event->kind == InputEvent::Kind::Key) return event->key;
        if (applyMouse(event->mouse)) return std::string();
    }
}

double TerminalBackend::tailDeadline() const {
    return tailSince_ < kNoTail ? tailSince_ + kEscapeDelay : kNoTail;
}

// Brings a mouse report into the mouse state; false when the program could not
// tell (the wheel, presses beside the page, a release with no button down).
bool TerminalBackend::applyMouse(const MouseReport& report) {
    using Action = MouseReport::Action;
    if (report.action == Action::Wheel) return false;
    auto pixels = mousePixels(report, screen_.origin());
    if (!pixels && report.action != Action::Release) return false;
    MouseState before = mouse_;
    if (pixels) {
        mouse_.x = pixels->first;
        mouse_.y = pixels->second;
    }
    if (report.action == Action::Press) mouse_.buttons |= report.button;
    if (report.action == Action::Release)
        mouse_.buttons = report.button ? mouse_.buttons & ~report.button : 0;
    return mouse_.x != before.x || mouse_.y != before.y || mouse_.buttons != before.buttons;
}

// A terminal with colours passes for a VGA with a multisync monitor, one without
// for a monochrome adapter.
BiosValues TerminalBackend::bios() {
    if (screen_.depth() == ColourDepth::None) return BiosValues{0x3B4, 14, 0x00};
    return BiosValues{0x3D4, 16, 0x09};
}

}  // namespace

std::unique_ptr<Backend> makeTerminalBackend(std::string& error) {
    auto backend = std::make_unique<TerminalBackend>();
    if (!backend->open(error)) return nullptr;
    return backend;
}

void restoreTerminal() {
    if (openScreen) openScreen->close();
}

}  // namespace kal::platform
