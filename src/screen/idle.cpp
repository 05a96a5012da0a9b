/*
 * Keeps a deadline that the key loops ask for and act on when it has passed. The tick writes the
 * clock once a level is set, starts the saver after long idleness, then puts cursor position and
 * colours back. A running flag stops the tick from starting again inside the saver's own key
 * waits.
 */
#include "screen/idle.hpp"

#include <cstdio>

#include "platform/backend.hpp"
#include "screen/globals.hpp"
#include "screen/input.hpp"
#include "screen/mouse.hpp"
#include "screen/video.hpp"

namespace kal {
namespace {

constexpr double kTickPeriod = 20.0;
constexpr double kNever = 1e18;
double nextTick = kNever;
bool tickRunning = false;

std::string clockText() {
    auto t = platform::backend().localNow();
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%02d %02d:%02d", t.day, t.month, t.year % 100,
                  t.hour, t.minute);
    return text;
}

}  // namespace

void armIdleTick() {
    nextTick = monotonicSeconds() + kTickPeriod;
}
void disarmIdleTick() {
    nextTick = kNever;
}
double idleTickDeadline() {
    return tickRunning ? kNever : nextTick;
}

void runIdleTickIfDue() {
    if (tickRunning || nextTick >= kNever || monotonicSeconds() < nextTick) return;
    tickRunning = true;
    idleTick();
    // Counted from the end of the tick, so time spent in the saver does not make the next one due
    // at once.
    nextTick = monotonicSeconds() + kTickPeriod;
    tickRunning = false;
}

void idleTick() {
    bool wasRunning = tickRunning;
    tickRunning = true;  // holds the periodic trigger while the tick runs
    mouseHide();
    int row = cursorRow(), col = cursorColumn();
    int attr = cellAttribute(row, col);
    setColours(palette().palGrey, palette().palBlue);
    moveCursor(1, 26 + screenState().layoutOffset);
    showCursor(false);
    if (session().level > 0) {
        putText(clockText());
        endLine();
    }
    if (nowSeconds() - screenState().lastActivity > 200) {
        screenSaver(screenState().screenWidth);
        // Restarts the idle count, or the next tick would start the saver again.
        screenState().lastActivity = nowSeconds();
    }
    // Splits the attribute of the cell under the cursor: 0x71 gives foreground 1 and background 7.
    setColours(attr % 16, attr / 16);
    moveCursor(row, col);
    showCursor(false);
    tickRunning = wasRunning;
}

}  // namespace kal
