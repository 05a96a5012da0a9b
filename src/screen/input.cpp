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
    runIdleTickIfDue();
    presentScreen();
    return takeInput(idleTickDeadline());
}

std::string readKeyNow() {
    runIdleTickIfDue();
    presentScreen();
    return takeInput(platform::backend().monotonicNow());
}

std::string readKeyUntil(double deadline) {
    auto& b = platform::backend();
    for (;;) {
        runIdleTickIfDue();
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
    lastActivity = nowSeconds();
}

}  // namespace kal
