/*
 * Emulates a PC text and graphics screen in memory. Text calls write character and attribute pairs
 * at the cursor in the current colours, and drawing calls fill a separate pixel buffer. Nothing
 * becomes visible until presentScreen hands both to the backend. The state is one shared object,
 * so colours, cursor and text window carry over from call to call. The last functions read the
 * adapter data and derive monitor text and palette from it.
 */
#include "screen/video.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/backend.hpp"
#include "screen/globals.hpp"

namespace kal {
namespace {

struct VideoState {
    std::array<std::uint8_t, kVideoBytes> memory{};
    int width = 80;
    // Both count from 1; col may stand one past the last column until the next character wraps it.
    int row = 1, col = 1;
    bool cursorOn = true;
    int attribute = 0x07;
    int winTop = 1, winBottom = 25, winLeft = 1, winRight = 80;
    int mode = 0;
    int pixelWidth = 0, pixelHeight = 0;
    std::vector<std::uint8_t> pixels;
};

VideoState& video() {
    static VideoState state;
    return state;
}

// Two bytes per cell, the character first: row 2, column 3 on 80 columns is 160 + 4 = 164.
int cellOffset(int row, int col) {
    return (row - 1) * video().width * 2 + (col - 1) * 2;
}

void storeCell(int row, int col, std::uint8_t ch) {
    auto& v = video();
    int at = cellOffset(row, col);
    // A cell outside the memory is dropped without a message.
    if (at < 0 || at + 1 >= kVideoBytes) return;
    v.memory[at] = ch;
    v.memory[at + 1] = static_cast<std::uint8_t>(v.attribute);
}

void scrollWindowUp() {
    auto& v = video();
    // Goes from top to bottom, so that each row is copied before it is overwritten. Only the
    // window's columns move, and the freed bottom row takes the current colours.
    for (int r = v.winTop; r < v.winBottom; ++r)
        for (int c = v.winLeft; c <= v.winRight; ++c) {
            int to = cellOffset(r, c), from = cellOffset(r + 1, c);
            v.memory[to] = v.memory[from];
            v.memory[to + 1] = v.memory[from + 1];
        }
    for (int c = v.winLeft; c <= v.winRight; ++c) storeCell(v.winBottom, c, ' ');
}

void fillMemoryBlank() {
    auto& v = video();
    for (int i = 0; i < kVideoBytes; i += 2) {
        v.memory[i] = ' ';
        v.memory[i + 1] = 0x07;
    }
}

}  // namespace

void resetVideo() {
    auto& v = video();
    v = VideoState{};
    // The fresh state holds zero bytes, so the cells still have to become blanks in grey on black.
    fillMemoryBlank();
}

// Blanks only the text window, in the current colours, so callers set the colours first.
void clearScreen() {
    auto& v = video();
    for (int r = v.winTop; r <= v.winBottom; ++r)
        for (int c = v.winLeft; c <= v.winRight; ++c) storeCell(r, c, ' ');
    v.row = v.winTop;
    v.col = v.winLeft;
}

// Limits the position to the screen, not to the text window.
void moveCursor(int row, int col) {
    video().row = std::clamp(row, 1, 25);
    video().col = std::clamp(col, 1, video().width);
}

void showCursor(bool on) {
    video().cursorOn = on;
}
bool cursorVisible() {
    return video().cursorOn;
}
void setCursorShape(int, int) {}  // a terminal keeps its own cursor shape

void setColours(int fg, int bg) {
    // Foregrounds from 16 up set the blink bit: 20 on background 0 becomes 0x84, blinking 4.
    // Foreground 1 on 7 gives 0x71.
    int blink = fg >= 16 ? 0x80 : 0;
    video().attribute = (fg & 0x0F) | ((bg & 0x07) << 4) | blink;
}

void setForeground(int fg) {
    int bg = (video().attribute >> 4) & 0x07;
    setColours(fg, bg);
}

void setBackground(int bg) {
    // The mask 0x8F keeps the foreground and the blink bit.
    video().attribute = (video().attribute & 0x8F) | ((bg & 0x07) << 4);
}

int currentAttribute() {
    return video().attribute;
}
int textColumns() {
    return video().width;
}

void putText(std::string_view text) {
    auto& v = video();
    for (char ch : text) {
        // Wraps only when another character comes, so a text ending in the last cell of the bottom
        // row does not scroll the screen.
        if (v.col > v.width) {
            v.col = 1;
            if (v.row >= v.winBottom)
                scrollWindowUp();
            else
                ++v.row;
        }
        storeCell(v.row, v.col, static_cast<std::uint8_t>(ch));
        ++v.col;
    }
}

void endLine() {
    auto& v = video();
    v.col = v.winLeft;
    if (v.row >= v.winBottom)
        scrollWindowUp();
    else
        ++v.row;
}

// Any value but 40 means 80. It also leaves graphics mode, blanks the memory and opens the window
// to the full screen, so contents to be kept must be saved before.
void setWidth(int columns) {
    auto& v = video();
    v.width = columns == 40 ? 40 : 80;
    v.mode = 0;
    fillMemoryBlank();
    v.winTop = 1;
    v.winBottom = 25;
    v.winLeft = 1;
    v.winRight = v.width;
    v.row = 1;
    v.col = 1;
}

int cursorRow() {
    return video().row;
}
int cursorColumn() {
    return video().col;
}

std::uint8_t cellCharacter(int row, int col) {
    int at = cellOffset(row, col);
    // Outside the memory a blank is returned, and cellAttribute gives 0x07.
    return at >= 0 && at < kVideoBytes ? video().memory[at] : ' ';
}

std::uint8_t cellAttribute(int row, int col) {
    int at = cellOffset(row, col) + 1;
    return at >= 0 && at < kVideoBytes ? video().memory[at] : 0x07;
}

void setTextWindow(int top, int bottom, int left, int right) {
    auto& v = video();
    v.winTop = std::clamp(top, 1, 25);
    // Each end is held at or after its start, so the window has at least one cell. The cursor does
    // not move.
    v.winBottom = std::clamp(bottom, v.winTop, 25);
    v.winLeft = std::clamp(left, 1, v.width);
    v.winRight = std::clamp(right, v.winLeft, v.width);
}

std::string readScreenBytes(int offset, int count) {
    offset = std::clamp(offset, 0, kVideoBytes);
    // The range is cut at the end of the memory, so the result may be shorter than count.
    count = std::clamp(count, 0, kVideoBytes - offset);
    const auto* begin = video().memory.data() + offset;
    return std::string(reinterpret_cast<const char*>(begin), count);
}

void writeScreenBytes(int offset, std::string_view bytes) {
    if (offset < 0 || offset >= kVideoBytes) return;
    // Bytes that would run past the end of the memory are left out.
    auto n = std::min<std::size_t>(bytes.size(), kVideoBytes - offset);
    std::copy_n(bytes.data(), n, reinterpret_cast<char*>(video().memory.data() + offset));
}

void presentScreen() {
    auto& v = video();
    platform::Frame frame;
    // The frame points into the live state rather than holding a copy of the cells.
    frame.video = v.memory.data();
    frame.width = v.width;
    frame.cursorRow = v.row;
    // After a full line col is width + 1, which is no real column, so it is pulled back.
    frame.cursorCol = std::min(v.col, v.width);
    frame.cursorVisible = v.cursorOn;
    frame.graphicsMode = v.mode;
    frame.pixels = &v.pixels;
    frame.pixelWidth = v.pixelWidth;
    frame.pixelHeight = v.pixelHeight;
    platform::backend().present(frame);
}

void pause(double seconds) {
    // The picture is shown first, or the screen would stay out of date during the sleep.
    presentScreen();
    auto& b = platform::backend();
    b.sleepUntil(b.monotonicNow() + seconds);
}

void beep() {
    presentScreen();
    platform::backend().bell();
    pause(0.44);
}

bool setGraphicsMode(int mode) {
    auto& v = video();
    // Returning to text keeps the cell memory as it is; the pixels stay but drawPoint ignores
    // them.
    if (mode == 0) {
        v.mode = 0;
        return true;
    }
    // A refused mode changes nothing, so the caller can try another.
    if (!platform::backend().supportsGraphicsMode(mode)) return false;
    v.mode = mode;
    v.pixelWidth = mode == 1 ? 320 : mode == 3 ? 720 : 640;
    v.pixelHeight = mode == 1 ? 200 : mode == 3 ? 348 : 350;
    // Starts with a black picture, one byte per pixel.
    v.pixels.assign(static_cast<std::size_t>(v.pixelWidth) * v.pixelHeight, 0);
    return true;
}

int graphicsMode() {
    return video().mode;
}
const std::vector<std::uint8_t>& graphicsPixels() {
    return video().pixels;
}

void drawPoint(int x, int y, int colour) {
    auto& v = video();
    // Clips here, so lines, boxes and circles may run off the screen; in text mode nothing is
    // drawn.
    if (v.mode == 0 || x < 0 || y < 0 || x >= v.pixelWidth || y >= v.pixelHeight) return;
    int colours = v.mode == 1 ? 4 : 2;
    v.pixels[static_cast<std::size_t>(y) * v.pixelWidth + x] =
        static_cast<std::uint8_t>(((colour % colours) + colours) % colours);
}

void drawLine(int x1, int y1, int x2, int y2, int colour) {
    int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    // Bresenham's method with dy negative, so one error term serves every direction. From (0,0) to
    // (2,1) err starts at 2 - 1 = 1 and the points are (0,0), (1,1) and (2,1).
    int err = dx + dy;
    for (;;) {
        drawPoint(x1, y1, colour);
        if (x1 == x2 && y1 == y2) break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

void drawBox(int x1, int y1, int x2, int y2, int colour) {
    drawLine(x1, y1, x2, y1, colour);
    drawLine(x2, y1, x2, y2, colour);
    drawLine(x2, y2, x1, y2, colour);
    drawLine(x1, y2, x1, y1, colour);
}

void drawCircle(int x, int y, int radius, int colour, double aspect) {
    if (radius <= 0) {
        drawPoint(x, y, colour);
        return;
    }
    // Eight steps per radius unit exceed the circumference of about 6.28, so neighbouring points
    // lie less than a pixel apart. Radius 20 takes 160 steps, and small circles take at least 16.
    int steps = std::max(16, radius * 8);
    for (int i = 0; i < steps; ++i) {
        double a = 2 * M_PI * i / steps;
        drawPoint(x + static_cast<int>(std::lround(radius * std::cos(a))),
                  y + static_cast<int>(std::lround(radius * aspect * std::sin(a))), colour);
    }
}

void writeAt(int row, int col, std::string_view text) {
    moveCursor(row, col);
    putText(text);
}

void writeAt(int row, int col, std::string_view text, int fg, int bg) {
    // These colours stay in force for later writes that name none.
    setColours(fg, bg);
    writeAt(row, col, text);
}

std::string rowText(int row, int from, int to) {
    // to = 0 stands for the last column; both ends are included.
    if (to == 0) to = video().width;
    std::string out;
    for (int c = from; c <= to; ++c) out.push_back(static_cast<char>(cellCharacter(row, c)));
    return out;
}

std::string detectAdapter() {
    auto bios = platform::backend().bios();
    // Port 0x3B4 belongs to monochrome adapters and 0x3D4 to colour ones, which are then told
    // apart by character height. Other ports give an empty text.
    if (bios.crtcPort == 0x3B4) return "-HGA/MDA";
    if (bios.crtcPort != 0x3D4) return "";
    switch (bios.charHeight) {
        case 16:
            return "VGA/MCGA";
        case 14:
            return "EGA";
        case 8:
            return "-CGA";
        default:
            return "unbekannt";
    }
}

// The first letter matters beyond display, as detectPalette reads it: F selects colours, S
// monochrome. The switch values are tested before the adapter, and an adapter without a line of
// its own ends as "S/W-Typ" with the number.
std::string describeMonitor() {
    auto switches = platform::backend().bios().switches;
    if (switches == 9) return "F-Mutisysnc Monitor";
    if (switches == 0xF8) return "F-CGA - Farbmonitor";
    if (switches == 0xF9) return "F-EGA - Farbmonitor";
    auto kind = detectAdapter();
    if (kind == "-HGA/MDA") return "S/W-Hercules-Monochrom-Monitor";
    if (kind == "VGA/MCGA") return "F-VGA - Monitor";
    return "S/W-Typ " + std::to_string(switches);
}

void setPalette(char letter) {
    // Any letter but F makes blue, red and magenta black and turns cyan into grey, so text in
    // those colours stays readable on grey.
    bool colour = letter == 'F';
    palette().palBlack = 0;
    palette().palBlue = colour ? 1 : 0;
    palette().palRed = colour ? 4 : 0;
    palette().palMagenta = colour ? 5 : 0;
    palette().palGrey = 7;
    palette().palWhite = 15;
    palette().palCyan = colour ? 3 : 7;
}

void detectPalette() {
    setPalette(describeMonitor()[0]);
}

// The saver compares this segment with 0xB800 when it chooses its graphics mode.
unsigned screenSegmentFor(const std::string& adapterKind) {
    return adapterKind == "-HGA/MDA" ? 0xB000 : 0xB800;
}

}  // namespace kal
