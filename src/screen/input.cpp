#include "screen/input.hpp"

#include <algorithm>

#include "platform/backend.hpp"
#include "screen/globals.hpp"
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

}  // namespace

std::string readKeyboard() {
    runIdleTickKeepingCursor();
    presentScreen();
    return platform::backend().waitInput(idleTickDeadline());
}

std::string readKeyNow() {
    runIdleTickKeepingCursor();
    presentScreen();
    auto& b = platform::backend();
    return b.waitInput(b.monotonicNow());
}

std::string readKeyUntil(double deadline) {
    auto& b = platform::backend();
    for (;;) {
        runIdleTickKeepingCursor();
        presentScreen();
        std::string key = b.waitInput(std::min(deadline, idleTickDeadline()));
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
    lastActivity = nowSeconds();
}

}  // namespace kal
