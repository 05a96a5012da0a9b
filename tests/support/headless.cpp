/*
 * Plays a script of keys, mouse events, idle times and checks to the program in place of a user.
 * The push methods append items to one queue, and waitInput() takes them from the front: a key is
 * returned, while a mouse event changes the state that mouseStatus() reports and returns an empty
 * string. Time is a plain number that waits and sleeps move forward, so no real time passes.
 * present() keeps a copy of the screen, which checks in the script can inspect.
 */
#include "support/headless.hpp"

#include <chrono>
#include <cmath>
#include <map>

#include "platform/cp437.hpp"
#include "platform/keys.hpp"

namespace kal::platform {
namespace {

// Each event takes a little virtual time, so that clocks always move forward.
constexpr double kEventTime = 0.001;

// Keys without a character are two bytes, a NUL and a scan code. The length 2 is given explicitly
// because a string built from the bare literal would end at the NUL.
const std::map<std::string, std::string>& keyNames() {
    static const std::map<std::string, std::string> names = {
        {"Enter", "\r"},
        {"Esc", "\x1b"},
        {"BS", "\b"},
        {"Tab", "\t"},
        {"Lt", "<"},
        {"Del", std::string("\0\x53", 2)},
        {"F1", std::string("\0\x3b", 2)},
        {"F4", std::string("\0\x3e", 2)},
        {"F5", std::string("\0\x3f", 2)},
        {"Up", std::string("\0\x48", 2)},
        {"Down", std::string("\0\x50", 2)},
        {"Left", std::string("\0\x4b", 2)},
        {"Right", std::string("\0\x4d", 2)},
        {"PgUp", std::string("\0\x49", 2)},
        {"PgDn", std::string("\0\x51", 2)},
        {"Alt+X", std::string("\0\x2d", 2)},
        {"Close", keys::kCloseRequest},  // the window's close button
    };
    return names;
}

}  // namespace

// Converting to CP437 first makes each character one byte, so the loop can take "ü" as a single
// key. A ">" outside a name is an ordinary key; an unclosed or unknown name throws.
std::vector<std::string> parseKeys(const std::string& written) {
    std::vector<std::string> keys;
    std::string cp;
    if (!utf8ToCp437(written, cp)) throw std::invalid_argument("keys are not UTF-8: " + written);
    for (std::size_t i = 0; i < cp.size(); ++i) {
        if (cp[i] == '<') {
            auto end = cp.find('>', i);
            if (end == std::string::npos) throw std::invalid_argument("unclosed <: " + written);
            auto it = keyNames().find(cp.substr(i + 1, end - i - 1));
            if (it == keyNames().end()) throw std::invalid_argument("unknown key: " + written);
            keys.push_back(it->second);
            // Continues at the ">", which the loop's increment then skips.
            i = end;
        } else {
            keys.emplace_back(1, cp[i]);
        }
    }
    return keys;
}

HeadlessBackend::HeadlessBackend() : video_(16384, 0) {
    // Video memory alternates character and attribute bytes; every odd byte gets attribute 0x07.
    for (std::size_t i = 0; i < video_.size(); i += 2) video_[i + 1] = 0x07;
    setLocalStart(LocalTime{2026, 12, 22, 10, 15, 0, 0});
}

void HeadlessBackend::setLocalStart(LocalTime start) {
    localStart_ = start;
    // Taking off now_ makes the local clock show `start` at the moment of this call, however much
    // virtual time has passed. For 10:15 at now_ = 1000 the base is 36900 - 1000 = 35900.
    localBase_ = static_cast<double>(start.secondsSinceMidnight()) - now_;
}

LocalTime HeadlessBackend::localNow() {
    using namespace std::chrono;
    double seconds = localBase_ + now_;
    // Whole days past the start date are split off, so the clock can run over midnight: 20 seconds
    // after 23:59:50 gives 86410 seconds, which is one day and 00:00:10. Adding the days to a
    // sys_days carries over month and year ends.
    double days = std::floor(seconds / 86400.0);
    double inDay = seconds - days * 86400.0;
    sys_days date = sys_days(year_month_day(year(localStart_.year), month(localStart_.month),
                                            day(localStart_.day))) +
                    std::chrono::days(static_cast<int>(days));
    year_month_day ymd(date);
    LocalTime t;
    t.year = static_cast<int>(ymd.year());
    t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    long whole = static_cast<long>(inDay);
    t.hour = static_cast<int>(whole / 3600);
    t.minute = static_cast<int>(whole / 60 % 60);
    t.second = static_cast<int>(whole % 60);
    t.fraction = inDay - static_cast<double>(whole);
    return t;
}

void HeadlessBackend::pushKeys(const std::string& written) {
    for (auto& key : parseKeys(written)) pushKey(key);
}

void HeadlessBackend::pushKey(const std::string& dosKey) {
    Item item(Item::Key);
    item.key = dosKey;
    script_.push_back(item);
}

// Press and release are separate items taken by separate waits, so the program can see the button
// down in between.
void HeadlessBackend::pushClick(int row, int column) {
    Item press(Item::Press);
    press.textCell = true;
    press.row = row;
    press.col = column;
    script_.push_back(press);
    script_.push_back(Item(Item::Release));
}

void HeadlessBackend::pushPress(int row, int column) {
    Item press(Item::Press);
    press.textCell = true;
    press.row = row;
    press.col = column;
    script_.push_back(press);
}

void HeadlessBackend::pushRelease() {
    script_.push_back(Item(Item::Release));
}

void HeadlessBackend::pushMouseCell(int row, int mouseColumn) {
    Item press(Item::Press);
    // Stored directly as mouse coordinates, since textCell stays false: column 45 gives x = 352 at
    // any screen width.
    press.x = 8 * (mouseColumn - 1);
    press.y = 8 * (row - 1);
    script_.push_back(press);
    script_.push_back(Item(Item::Release));
}

void HeadlessBackend::pushIdle(double seconds) {
    Item item(Item::Idle);
    item.seconds = seconds;
    script_.push_back(item);
}

void HeadlessBackend::pushCheck(std::function<void()> check) {
    Item item(Item::Check);
    item.check = std::move(check);
    script_.push_back(item);
}

void HeadlessBackend::present(const Frame& frame) {
    ++presents_;
    // The copied frame still points at the caller's buffers, so its pointers are turned to this
    // object's own copies. A frame without video or pixels leaves the earlier contents in place.
    // Video passed in must hold 16384 bytes.
    frame_ = frame;
    if (frame.video) video_.assign(frame.video, frame.video + 16384);
    frame_.video = video_.data();
    if (frame.pixels) pixels_ = *frame.pixels;
    frame_.pixels = &pixels_;
}

void HeadlessBackend::runChecks() {
    while (!script_.empty() && script_.front().kind == Item::Check) {
        // Taken out of the queue before it runs, so a check that itself waits for input does not
        // meet itself again.
        auto check = std::move(script_.front().check);
        script_.pop_front();
        check();
    }
}

void HeadlessBackend::applyMouse(const Item& item) {
    if (item.kind == Item::Release) {
        // Only the button changes; the pointer stays where the press put it.
        mouse_.buttons = 0;
        return;
    }
    if (item.textCell) {
        // A text cell of the 40-column page is two mouse columns wide.
        int mouseColumn = frame_.width == 40 ? 2 * item.col - 1 : item.col;
        mouse_.x = 8 * (mouseColumn - 1);
        mouse_.y = 8 * (item.row - 1);
    } else {
        mouse_.x = item.x;
        mouse_.y = item.y;
    }
    mouse_.buttons = 1;
}

std::string HeadlessBackend::waitInput(double deadline) {
    // Checks come before the test for an empty script, so one at the very end still runs before
    // ScriptEnd is thrown.
    runChecks();
    if (script_.empty()) throw ScriptEnd();
    Item& head = script_.front();
    if (head.kind == Item::Idle) {
        // Idle time passes only up to the deadline and the rest stays queued: 5 seconds of idle
        // with a deadline 2 seconds away leave 3. A deadline already past counts as zero, so the
        // clock cannot run backwards.
        double step = std::min(head.seconds, std::max(0.0, deadline - now_));
        now_ += step;
        head.seconds -= step;
        // The small tolerance drops an item whose remainder is just rounding error.
        if (head.seconds <= 1e-9) script_.pop_front();
        return "";
    }
    now_ += kEventTime;
    // Copied because pop_front() destroys the item that `head` refers to.
    Item item = head;
    script_.pop_front();
    if (item.kind == Item::Key) return item.key;
    applyMouse(item);
    return "";
}

void HeadlessBackend::sleepUntil(double deadline) {
    if (deadline <= now_) return;
    double slept = deadline - now_;
    now_ = deadline;
    // A pause uses up idle time at the front of the script, but leaves keys, clicks and checks
    // queued for the next wait. Sleeping longer than the idle item lasts removes it, and the
    // surplus is not charged to later items.
    if (!script_.empty() && script_.front().kind == Item::Idle) {
        script_.front().seconds -= slept;
        if (script_.front().seconds <= 1e-9) script_.pop_front();
    }
}

void HeadlessBackend::mouseMoveTo(int x, int y) {
    // Recorded apart from mouse_ so that tests can still read the program's last move after a
    // scripted click. Held buttons are left as they are in mouse_.
    movedTo_ = MouseState{x, y, 0};
    mouse_.x = x;
    mouse_.y = y;
}

bool HeadlessBackend::supportsGraphicsMode(int mode) {
    // With refusedMode_ at its initial -1, any other mode number is left to the base class.
    return mode != refusedMode_ && Backend::supportsGraphicsMode(mode);
}

}  // namespace kal::platform
