#pragma once
// How the attribute byte becomes terminal colours and video attributes at each
// colour depth a terminal can have. The numbers are the terminal's colour
// numbers, as its set-foreground and set-background strings take them.
#include <cstdint>

namespace kal::platform {

enum class ColourDepth { None, Eight, Sixteen, Full };

// The depth used for a terminal that reports `colours` colours and `pairs` pairs.
ColourDepth colourDepthFor(int colours, int pairs);

// The terminal's own number for a PC colour 0-15: the PC counts blue as 1 and
// red as 4, terminals the other way round; the bright ones follow at +8.
int terminalColour(int pcColour);

// The fixed xterm-256 colour nearest to a PC colour. It is never one of the first
// 16, which follow the user's theme, so the page looks the same on every terminal.
int xterm256Colour(int pcColour);

// How a cell looks on the terminal. Colours are -1 where the terminal's own
// default is meant (a terminal without colours, or after a reset).
struct CellStyle {
    int foreground = -1, background = -1;
    bool bold = false, blink = false, reverse = false;
    bool operator==(const CellStyle&) const = default;
};
CellStyle cellStyle(std::uint8_t attribute, ColourDepth depth);

}  // namespace kal::platform
