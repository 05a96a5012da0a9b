/*
 * Plays a graphics animation over the text screen until a key is pressed, then puts the text
 * screen back. screenSaver draws one step of the current figure kind about every 0.3 seconds; once
 * a kind has run for more than 7 seconds, a wipe follows and a new kind is drawn by lot. The size
 * and colour count returned by enterGraphics are handed to the drawing functions, which scale
 * their random numbers by them. Rows, cursor and attribute must be saved before the mode changes,
 * because the restore at the end depends on them.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/random.hpp"
#include "screen/frames.hpp"
#include "screen/globals.hpp"
#include "screen/idle.hpp"
#include "screen/input.hpp"
#include "screen/video.hpp"

namespace kal {
namespace {

constexpr double kStepSeconds = 0.3;
constexpr double kFigureSeconds = 7.0;
// A wipe is shown as a sweep of a few frames rather than all at once.
constexpr int kWipeFrames = 20;
constexpr double kWipeFrameSeconds = 0.025;
constexpr double kEllipseAspect = 0.62;

struct SaverDisplay {
    int width = 0, height = 0;
    int colours = 0;  // what random colour numbers are scaled by
};

// The saver's own generator, so that the tasks' random sequence is untouched.
Random& saverRandom() {
    static Random generator;
    return generator;
}

double random01() {
    return saverRandom().next();
}
// Rounds to the nearest integer, so for draws between 0 and 1 the factor itself can come out as
// well as 0. A factor of 6 therefore covers the seven figure kinds 0 to 6, and 11 covers the
// twelve wipes 0 to 11.
int randomScaled(double factor) {
    return static_cast<int>(std::lround(random01() * factor));
}

void seedFromClock() {
    // The benchmark fixes the animation to compare terminal bytes like for like.
    if (const char* fixed = std::getenv("KAL_SAVER_SEED")) {
        saverRandom().reseed(std::strtoull(fixed, nullptr, 10));
        return;
    }
    // The remainder keeps the sum of both clocks below 2^32, so the conversion to an integer stays
    // in range.
    double t = nowFractional() * 1000.0 + monotonicSeconds() * 1000.0;
    saverRandom().reseed(static_cast<std::uint64_t>(std::fmod(t, 4294967296.0)));
}

// A mode the display refuses leaves the text mode on; drawing then does nothing.
SaverDisplay enterGraphics() {
    if (screenState().screenSegment == 0xB800) {
        setGraphicsMode(1);
        return {320, 200, 4};
    }
    // The returned size has to belong to the mode that was set last, since all coordinates are
    // scaled by it.
    if (setGraphicsMode(3)) return {720, 348, 1};
    setGraphicsMode(10);
    return {640, 350, 1};
}

void drawPoints(const SaverDisplay& d) {
    for (int i = 0; i < 15; ++i) {
        int x = randomScaled(d.width), y = randomScaled(d.height);
        drawPoint(x, y, randomScaled(d.colours));
    }
}

void drawRandomCircle(const SaverDisplay& d) {
    int x = randomScaled(d.width), y = randomScaled(d.height);
    int radius = 3 + static_cast<int>(random01() * 20);
    drawCircle(x, y, radius, randomScaled(d.colours));
}

void drawRandomLine(const SaverDisplay& d) {
    int x1 = randomScaled(d.width), y1 = randomScaled(d.height);
    int x2 = randomScaled(d.width), y2 = randomScaled(d.height);
    drawLine(x1, y1, x2, y2, randomScaled(d.colours));
}

// Looks up the parts of a kind as bits: kind 4 holds 1 | 4 = 5, so points and a line are drawn but
// no circle. The kind indexes the table unchecked and must be 0 to 6.
void drawFigureStep(int kind, const SaverDisplay& d) {
    constexpr int kPoints = 1, kCircle = 2, kLine = 4;
    constexpr int kParts[7] = {kPoints,
                               kCircle,
                               kLine,
                               kPoints | kCircle,
                               kPoints | kLine,
                               kCircle | kLine,
                               kPoints | kCircle | kLine};
    int parts = kParts[kind];
    if (parts & kPoints) drawPoints(d);
    if (parts & kCircle) drawRandomCircle(d);
    if (parts & kLine) drawRandomLine(d);
}

void fullLine(int y, int colour, int width) {
    drawLine(0, y, width, y, colour);
}

// One turn of wipe pattern k at loop value i.
void drawWipeTurn(int k, int i, int c, const SaverDisplay& d) {
    int w = d.width, h = d.height, w2 = w / 2, h2 = h / 2;
    switch (k) {
        case 0:
        case 1:
            // The left half follows i while the right half is mirrored from the opposite edge, so
            // the two halves move against each other.
            drawLine(0, i, w2, i, c);
            drawLine(w, h - i, w2, h - i, c);
            break;
        case 2:
        case 3:
            fullLine(i, c, w);
            fullLine(h2 + i, c, w);
            break;
        case 4:
        case 11:
            drawCircle(w2, h2, i, c, kEllipseAspect);
            break;
        case 5:
        case 6:
            fullLine(i, c, w);
            break;
        case 7:
            fullLine(i, c, w);
            fullLine(h - i, c, w);
            break;
        case 8:
            fullLine(h2 + i, c, w);
            fullLine(h2 - i, c, w);
            break;
        case 9:
            drawBox(i, i, w - i, h - i, c);
            break;
        case 10:
            // Grows from a flat line to the whole screen: at 320x200 i = 0 gives
            // (100,100)-(220,100), and i = 100 gives (0,0)-(320,200).
            drawBox(h2 - i, h2 - i, w - h2 + i, h2 + i, c);
            break;
    }
}

struct WipeLoop {
    int from, to;  // inclusive; counts down when from > to
};

// Pairs such as 0 and 1 or 5 and 6 share their drawing in drawWipeTurn and differ only in the
// direction chosen here.
WipeLoop wipeLoop(int k, const SaverDisplay& d) {
    int h = d.height, w2 = d.width / 2, h2 = d.height / 2;
    switch (k) {
        case 0:
        case 5:
            return {0, h};
        case 1:
        case 6:
            return {h, 0};
        case 3:
            return {h2, 0};
        case 4:
            return {0, w2};
        case 11:
            return {w2, 0};
        default:
            return {0, h2};  // 2, 7, 8, 9, 10
    }
}

// Draws one wipe as a short sweep; returns the key that came meanwhile, if any.
std::string drawWipe(const SaverDisplay& d) {
    int colour = randomScaled(d.colours);
    int k = randomScaled(11);
    WipeLoop loop = wipeLoop(k, d);
    int step = loop.from <= loop.to ? 1 : -1;
    int turns = std::abs(loop.to - loop.from) + 1;
    // A loop from 0 to 200 has 201 turns, so 10 turns make a frame and 20 waits of 0.025 s give a
    // sweep of half a second. The lower bound of 1 keeps the modulo below from dividing by zero on
    // a short loop.
    int perFrame = std::max(1, turns / kWipeFrames);
    for (int n = 0, i = loop.from; n < turns; ++n, i += step) {
        drawWipeTurn(k, i, colour, d);
        if ((n + 1) % perFrame != 0 || n + 1 == turns) continue;
        std::string key = readKeyUntil(monotonicSeconds() + kWipeFrameSeconds);
        if (!key.empty()) return key;
    }
    return "";
}

}  // namespace

void screenSaver(int textWidth) {
    int row = cursorRow(), col = cursorColumn();
    int attribute = cellAttribute(row, col);
    RowBuffer saved;
    saveRows(saved, 1, 25);
    seedFromClock();
    SaverDisplay display = enterGraphics();
    double figureStart = monotonicSeconds();
    int kind = randomScaled(6);
    for (;;) {
        double stepStart = monotonicSeconds();
        drawFigureStep(kind, display);
        if (monotonicSeconds() - figureStart > kFigureSeconds) {
            if (!drawWipe(display).empty()) break;  // the key is consumed
            figureStart = monotonicSeconds();
            kind = randomScaled(6);
        }
        // The deadline counts from the start of the step, so time spent drawing is part of the 0.3
        // seconds and not added to it.
        if (!readKeyUntil(stepStart + kStepSeconds).empty()) break;
    }
    // Text mode and width must be back before the rows are written; colours and cursor come last
    // so that nothing after them moves or changes them.
    setGraphicsMode(0);
    setWidth(textWidth);
    restoreRows(saved, 1);
    // The low four bits are the foreground and the rest the background: 0x17 = 23 gives 7 on 1.
    setColours(attribute % 16, attribute / 16);
    moveCursor(row, col);
}

}  // namespace kal
