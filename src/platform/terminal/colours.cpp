/*
 * Translates PC text attributes into terminal colours and styles. colourDepthFor grades the
 * terminal, and cellStyle uses that depth to pick a palette, or brightness alone without colours.
 */
#include "platform/terminal/colours.hpp"

namespace kal::platform {
namespace {

// PC and terminal numbering swap the bits for red and blue: 1 becomes 4 and 3 becomes 6.
constexpr int kTerminalOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kXterm256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                               240, 63, 83, 87, 203, 207, 227, 231};

// Brightness of the PC colours (0.299 R + 0.587 G + 0.114 B of the palette), for
// telling light on dark from dark on light without colours.
constexpr int kLuminance[16] = {0,  19,  100, 119, 51,  70,  101, 170,
                                85, 104, 185, 204, 136, 155, 236, 255};

int paletteColour(int pc, ColourDepth depth) {
    return depth == ColourDepth::Full ? xterm256Colour(pc) : terminalColour(pc);
}

}  // namespace

ColourDepth colourDepthFor(int colours, int pairs) {
    // Sixteen foregrounds on eight backgrounds make 128 pairs; the eight-colour case needs only 8
    // by 8.
    if (colours >= 256 && pairs > 128) return ColourDepth::Full;
    if (colours >= 16 && pairs > 128) return ColourDepth::Sixteen;
    if (colours >= 8 && pairs >= 64) return ColourDepth::Eight;
    return ColourDepth::None;
}

int terminalColour(int pcColour) {
    // Bit 3, the bright half, is kept: 9 becomes 4 + 8 = 12.
    return kTerminalOrder[pcColour & 7] + (pcColour & 8);
}

int xterm256Colour(int pcColour) {
    return kXterm256[pcColour & 15];
}

CellStyle cellStyle(std::uint8_t attribute, ColourDepth depth) {
    int fg = attribute & 0x0F;
    // Bit 7 is blink, so backgrounds have three bits: 0x9F is foreground 15 on background 1,
    // blinking.
    int bg = (attribute >> 4) & 0x07;
    CellStyle style;
    style.blink = (attribute & 0x80) != 0;
    switch (depth) {
        case ColourDepth::None:
            // For 0x70 the background's 170 exceeds the foreground's 0, so the cell is reversed.
            style.reverse = kLuminance[bg] > kLuminance[fg];
            style.bold = fg >= 8;
            break;
        case ColourDepth::Eight:  // bright foregrounds as bold
            style.foreground = terminalColour(fg & 7);
            style.background = terminalColour(bg);
            style.bold = fg >= 8;
            break;
        default:
            style.foreground = paletteColour(fg, depth);
            style.background = paletteColour(bg, depth);
    }
    return style;
}

}  // namespace kal::platform
