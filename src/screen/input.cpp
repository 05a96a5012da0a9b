#include "screen/input.hpp"

#include <algorithm>

#include "platform/backend.hpp"
#include "platform/keys.hpp"
#include "screen/globals.hpp"
#include "screen/hooks.hpp"
#include "screen/idle.hpp"
#include "screen/mouse.hpp"
#include "screen/video.hpp"

namespace kal {
namespace {

// The tick leaves the cursor hidden; the screen that waits gets its cursor
// back, where it was and as it was, before the program blocks again.
void runIdleTickKeepingCursor() {
    int row = cursorRow(), col = cursorColumn();
    bool visible = cursorVisible();
    runIdleTickIfDue();
    moveCursor(row, col);
    showCursor(visible);
}

// While a mouse button is held, every poll gives its zone's key again; the
// wait then ends this long after the last one, or at once when the caller has
// paused that long already.
constexpr double kHeldButtonPoll = 0.2;
double lastWaitEnded = -1e18;

// The backend's next input; a close request is the screens' to answer.
std::string takeInput(double deadline) {
    auto& b = platform::backend();
    for (;;) {
        std::string key = b.waitInput(deadline);
        if (key != keys::kCloseRequest) return key;
        if (auto& close = toolkitHooks().closeRequest)
            close();
        else
            b.bell();
    }
}

}  // namespace

std::string readKeyboard() {
    runIdleTickKeepingCursor();
    presentScreen();
    auto& b = platform::backend();
    double deadline = idleTickDeadline();
    if (b.mouseStatus().buttons != 0)
        deadline = std::min(deadline, lastWaitEnded + kHeldButtonPoll);
    std::string key = takeInput(deadline);
    lastWaitEnded = b.monotonicNow();
    return key;
}

std::string readKeyNow() {
    runIdleTickKeepingCursor();
    presentScreen();
    return takeInput(platform::backend().monotonicNow());
}

std::string readKeyUntil(double deadline) {
    auto& b = platform::backend();
    for (;;) {
        runIdleTickKeepingCursor();
        presentScreen();
        std::string key = takeInput(std::min(deadline, idleTickDeadline()));
        if (!key.empty() || b.monotonicNow() >= deadline) return key;
    }
}

std::string readKeyOrClick(bool& clicked) {
    std::string typed = readKeyboard();
    std::string key;
    mousePoll(key);
    clicked = !key.empty();
    return clicked ? key : typed;
}

std::string waitKey() {
    std::string key;
    while (key.empty()) {
        key = readKeyboard();
        mousePoll(key);
    }
    return key;
}

std::string waitKeyboardOnly() {
    std::string key;
    while (key.empty()) key = readKeyboard();
    return key;
}

long nowSeconds() {
    return platform::backend().localNow().secondsSinceMidnight();
}

double nowFractional() {
    auto t = platform::backend().localNow();
    return static_cast<double>(t.secondsSinceMidnight()) + t.fraction;
}

double monotonicSeconds() {
    return platform::backend().monotonicNow();
}

void markActivity() {
    screenState().lastActivity = nowSeconds();
}

}  // namespace kal
