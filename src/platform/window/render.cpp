/*
 * Computes the window's picture as palette indices and the geometry that places it, with no state
 * kept between calls. renderFrame chooses between the graphics path, which scales stored pixels,
 * and the text path, which draws each cell of video memory from the font. frameBlinks tells
 * whether the same frame can look different in the other blink phase. fitPage places the page in a
 * window, and pageToMouse undoes that placement for a mouse position.
 */
#include "platform/window/render.hpp"

#include <algorithm>

namespace kal::platform {
namespace {

// The four colours of the 320 x 200 mode: black and the bright cyan,
// magenta and white of the standard 4-colour palette.
constexpr std::array<std::uint8_t, 4> kFourColourMode = {0, 11, 13, 15};
// Lit pixels of the monochrome modes glow like normal-intensity text.
constexpr std::uint8_t kMonochromeLit = 7;

// Rows 14 and 15 of the 16 glyph rows.
constexpr int kCursorFirstLine = kGlyphHeight - 2;

struct Cell {
    std::uint8_t character, attribute;
};

// Each cell takes two bytes, character then attribute. With 80 columns, row 1 starts at byte 160.
Cell cellAt(const Frame& f, int columns, int row, int col) {
    const std::uint8_t* at = f.video + (static_cast<std::size_t>(row) * columns + col) * 2;
    return {at[0], at[1]};
}

// The frame counts cursor positions from 1, the loops count from 0.
bool cursorOn(const Frame& f, int columns, int row, int col) {
    return f.cursorVisible && f.cursorRow == row + 1 && f.cursorCol == col + 1 && columns > 0;
}

// Attribute 1Eh gives foreground 14 on background 1. Bit 7 is left out of the background because
// it means blinking, which limits backgrounds to the first eight colours.
void renderCell(IndexFrame& out, const Font& font, Cell cell, int x0, int y0, int scale,
                bool showForeground, bool cursor) {
    std::uint8_t fg = cell.attribute & 0x0F;
    std::uint8_t bg = (cell.attribute >> 4) & 0x07;
    for (int r = 0; r < kGlyphHeight; ++r) {
        std::uint8_t bits = showForeground ? font.row(cell.character, r) : 0;
        // Set after the glyph bits, so the cursor covers the glyph's last rows in the cell's
        // foreground colour.
        if (cursor && r >= kCursorFirstLine) bits = 0xFF;
        std::uint8_t* line = &out.pixels[static_cast<std::size_t>(y0 + r) * out.width + x0];
        for (int px = 0; px < kGlyphWidth; ++px) {
            std::uint8_t colour = (bits & (0x80 >> px)) ? fg : bg;
            std::fill_n(line + px * scale, scale, colour);
        }
    }
}

void renderText(const Frame& f, const Font& font, bool blinkOn, IndexFrame& out) {
    out.width = kPageWidth;
    out.height = kPageHeight;
    out.pixels.assign(static_cast<std::size_t>(kPageWidth) * kPageHeight, 0);
    if (!f.video) return;
    // Any width other than 40 is drawn as 80 columns.
    int columns = f.width == 40 ? 40 : 80;
    // 80 columns give 640 / 640 = 1 and 40 columns give 640 / 320 = 2; only the width is
    // stretched.
    int scale = kPageWidth / (columns * kGlyphWidth);
    for (int row = 0; row < kTextRows; ++row)
        for (int col = 0; col < columns; ++col) {
            Cell cell = cellAt(f, columns, row, col);
            bool blinking = (cell.attribute & 0x80) != 0;
            bool cursor = blinkOn && cursorOn(f, columns, row, col);
            renderCell(out, font, cell, col * kGlyphWidth * scale, row * kGlyphHeight, scale,
                       blinkOn || !blinking, cursor);
        }
}

// Mode 1 uses the low two bits as a colour number; in the other modes any value but 0 is a lit
// pixel.
std::uint8_t graphicsColour(int mode, std::uint8_t value) {
    if (mode == 1) return kFourColourMode[value & 0x03];
    return value ? kMonochromeLit : 0;
}

void renderGraphics(const Frame& f, IndexFrame& out) {
    // Mode 1 is doubled both ways, so 320 x 200 fills the same 640 x 400 as a text page.
    int scale = f.graphicsMode == 1 ? 2 : 1;
    out.width = f.pixelWidth * scale;
    out.height = f.pixelHeight * scale;
    out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0);
    std::size_t available = f.pixels ? f.pixels->size() : 0;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            std::size_t from = static_cast<std::size_t>(y / scale) * f.pixelWidth + x / scale;
            // A pixel buffer that is absent or too short leaves the remaining pixels black.
            std::uint8_t value = from < available ? (*f.pixels)[from] : 0;
            out.pixels[static_cast<std::size_t>(y) * out.width + x] =
                graphicsColour(f.graphicsMode, value);
        }
}

}  // namespace

const std::array<std::uint32_t, 16>& pcPalette() {
    static const std::array<std::uint32_t, 16> palette = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
    };
    return palette;
}

// A graphics mode without a valid size falls back to the text page.
void renderFrame(const Frame& frame, const Font& font, bool blinkOn, IndexFrame& out) {
    if (frame.graphicsMode != 0 && frame.pixelWidth > 0 && frame.pixelHeight > 0)
        renderGraphics(frame, out);
    else
        renderText(frame, font, blinkOn, out);
}

// The cursor test comes first since it spares the scan over all cells. A cursor outside the page
// is not drawn and so does not count.
bool frameBlinks(const Frame& frame) {
    if (frame.graphicsMode != 0 || !frame.video) return false;
    int columns = frame.width == 40 ? 40 : 80;
    if (frame.cursorVisible && frame.cursorRow >= 1 && frame.cursorRow <= kTextRows &&
        frame.cursorCol >= 1 && frame.cursorCol <= columns)
        return true;
    for (int row = 0; row < kTextRows; ++row)
        for (int col = 0; col < columns; ++col)
            if (cellAt(frame, columns, row, col).attribute & 0x80) return true;
    return false;
}

Box fitPage(int windowWidth, int windowHeight, int pageWidth, int pageHeight) {
    Box page;
    if (windowWidth <= 0 || windowHeight <= 0 || pageWidth <= 0 || pageHeight <= 0) return page;
    // Integer division yields whole factors: a 1500 x 900 window gives min(2, 2) = 2, so the page
    // is 1280 x 800 at (110, 50).
    int scale = std::min(windowWidth / pageWidth, windowHeight / pageHeight);
    if (scale >= 1) {
        page.w = pageWidth * scale;
        // Compares the two aspect ratios without dividing. A 600 x 300 window gives 240000 >
        // 192000, so the height is the limit and the page becomes 480 x 300.
        page.h = pageHeight * scale;
    } else if (static_cast<long>(windowWidth) * pageHeight >
               static_cast<long>(windowHeight) * pageWidth) {
        page.h = windowHeight;
        page.w = static_cast<int>(static_cast<long>(windowHeight) * pageWidth / pageHeight);
    } else {
        page.w = windowWidth;
        page.h = static_cast<int>(static_cast<long>(windowWidth) * pageHeight / pageWidth);
    }
    page.x = (windowWidth - page.w) / 2;
    page.y = (windowHeight - page.h) / 2;
    return page;
}

// A usable area of 1920 x 1040 with borders of 2 and 30 gives min(1918 / 640, 1010 / 400) = 2.
int openingScale(int usableWidth, int usableHeight, int bordersWidth, int bordersHeight) {
    int scale = std::min((usableWidth - bordersWidth) / kPageWidth,
                         (usableHeight - bordersHeight) / kPageHeight);
    return std::max(1, scale);
}

bool pageToMouse(const Box& page, int x, int y, MouseState& mouse) {
    if (page.w <= 0 || page.h <= 0 || x < page.x || y < page.y || x >= page.x + page.w ||
        y >= page.y + page.h)
        return false;
    // On a 1280 x 800 page at the origin, point (655, 405) scales to (327, 101) and snaps to (320,
    // 96). Outside the page, mouse is left unchanged.
    int x640 = static_cast<int>(static_cast<long>(x - page.x) * 640 / page.w);
    int y200 = static_cast<int>(static_cast<long>(y - page.y) * 200 / page.h);
    mouse.x = x640 / 8 * 8;
    mouse.y = y200 / 8 * 8;
    return true;
}

}  // namespace kal::platform
