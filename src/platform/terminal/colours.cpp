#include "platform/terminal/colours.hpp"

namespace kal::platform {
namespace {

constexpr int kTerminalOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kXterm256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                               240, 63, 83, 87, 203, 207, 227, 231};

// Brightness of the PC colours (0.299 R + 0.587 G + 0.114 B of the palette), for
// telling light on dark from dark on light without colours.
constexpr int kLuminance[16] = {0,  19,  100, 119, 51,  70,  101, 170,
                                85, 104, 185, 204, 136, 155, 236, 255};

int pairNumber(int fg, int bg, ColourDepth depth) {
    if (depth == ColourDepth::Eight) return 8 * bg + (fg & 7);
    return 1 + fg + 16 * bg;
}

int paletteColour(int pc, ColourDepth depth) {
    return depth == ColourDepth::Full ? xterm256Colour(pc) : terminalColour(pc);
}

}  // namespace

ColourDepth colourDepthFor(int colours, int pairs) {
    if (colours >= 256 && pairs > 128) return ColourDepth::Full;
    if (colours >= 16 && pairs > 128) return ColourDepth::Sixteen;
    if (colours >= 8 && pairs >= 64) return ColourDepth::Eight;
    return ColourDepth::None;
}

int terminalColour(int pcColour) {
    return kTerminalOrder[pcColour & 7] + (pcColour & 8);
}

int xterm256Colour(int pcColour) {
    return kXterm256[pcColour & 15];
}

CellStyle cellStyle(std::uint8_t attribute, ColourDepth depth) {
    int fg = attribute & 0x0F;
    int bg = (attribute >> 4) & 0x07;
    CellStyle style;
    style.blink = (attribute & 0x80) != 0;
    switch (depth) {
        case ColourDepth::None:
            style.reverse = kLuminance[bg] > kLuminance[fg];
            style.bold = fg >= 8;
            break;
        case ColourDepth::Eight:
            style.pair = pairNumber(fg, bg, depth);
            style.bold = fg >= 8;
            break;
        default:
            style.pair = pairNumber(fg, bg, depth);
    }
    return style;
}

std::vector<ColourPair> colourPairs(ColourDepth depth) {
    std::vector<ColourPair> pairs;
    if (depth == ColourDepth::None) return pairs;
    int foregrounds = depth == ColourDepth::Eight ? 8 : 16;
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < foregrounds; ++fg)
            pairs.push_back(
                {pairNumber(fg, bg, depth), paletteColour(fg, depth), paletteColour(bg, depth)});
    return pairs;
}

}  // namespace kal::platform
