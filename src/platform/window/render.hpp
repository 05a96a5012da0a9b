#pragma once
// What the window shows, computed without SDL: a frame of palette indices
// from the text video memory (or the screen saver's pixels), the font, the
// blink phase and the cursor.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/backend.hpp"
#include "platform/window/font.hpp"

namespace kal::platform {

// Text pages are 640 x 400: 80 cells of 8 x 16, or 40 cells drawn twice as wide.
constexpr int kPageWidth = 640;
constexpr int kPageHeight = 400;
constexpr int kTextRows = 25;

// Blink and the cursor change phase this often (seconds).
constexpr double kBlinkHalfPeriod = 0.27;

// The 16 colours of the PC text palette as 0xRRGGBB; graphics modes map
// their colours onto the same table.
const std::array<std::uint32_t, 16>& pcPalette();

struct IndexFrame {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // one palette index per pixel, rows top to bottom
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    bool operator==(const IndexFrame&) const = default;
};

// Renders the frame as a PC display shows it. In the "on" blink phase blinking
// characters and the cursor (an underline on the cell's last two scan lines)
// are visible; in the "off" phase only the background of blinking cells shows.
void renderFrame(const Frame& frame, const Font& font, bool blinkOn, IndexFrame& out);

// Whether the picture changes with the blink phase (a visible cursor or a
// blinking cell), so that the window must wake up for it.
bool frameBlinks(const Frame& frame);

// A rectangle in window coordinates.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Box&) const = default;
};

// Where a picture of pageWidth x pageHeight goes in a window of w x h: blown
// up by the largest whole factor that fits, so that every pixel of the page
// is the same square of window pixels, and centred; the rest is black margin.
// A window smaller than the page shows it shrunk to fit, keeping its shape.
Box fitPage(int windowWidth, int windowHeight, int pageWidth = kPageWidth,
            int pageHeight = kPageHeight);

// The whole factor of the page that the opening window takes: the largest
// that fits into the usable desktop with the window's borders; at least 1.
int openingScale(int usableWidth, int usableHeight, int bordersWidth, int bordersHeight);

// A window point inside `page` as a mouse position on the 640 x 200 scale,
// snapped to the top-left pixel of its 8 x 8 mouse cell. False outside the page.
bool pageToMouse(const Box& page, int x, int y, MouseState& mouse);

}  // namespace kal::platform
