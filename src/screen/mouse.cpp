/*
 * Counts how deeply the pointer is hidden and turns clicks into keys through the click map hook.
 * Hides add up, so several need as many shows, while a show never raises the level above 0.
 */
#include "screen/mouse.hpp"

#include "platform/backend.hpp"
#include "screen/hooks.hpp"

namespace kal {
namespace {
int pointerLevel = -1;
}

void mouseReset() {
    pointerLevel = -1;
}
void mouseShow() {
    if (pointerLevel < 0) ++pointerLevel;
}
void mouseHide() {
    --pointerLevel;
}
int mousePointerLevel() {
    return pointerLevel;
}

void mouseStatus(int& x, int& y, int& buttons) {
    auto m = platform::backend().mouseStatus();
    x = m.x;
    y = m.y;
    buttons = m.buttons;
}

void mouseMoveTo(int x, int y) {
    platform::backend().mouseMoveTo(x, y);
}

void mousePoll(std::string& key) {
    int x = 0, y = 0, buttons = 0;
    mouseStatus(x, y, buttons);
    mouseShow();
    if (buttons == 0) return;
    mouseHide();
    // Pixels become cells counted from 1: x = 16 gives 16 / 8 + 1 = 3.
    if (auto& map = toolkitHooks().clickMap) map(key, y / 8 + 1, x / 8 + 1);
}

}  // namespace kal
