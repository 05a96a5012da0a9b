#pragma once
// How the attribute byte becomes terminal colours and video attributes at each
// colour depth a terminal can have. The numbers are colour and pair numbers as
// curses takes them; curses itself is not needed here.
#include <cstdint>
#include <vector>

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

struct CellStyle {
    int pair = 0;
    bool bold = false, blink = false, reverse = false;
};
CellStyle cellStyle(std::uint8_t attribute, ColourDepth depth);

struct ColourPair {
    int pair, foreground, background;
};
// Every pair cellStyle hands out, with its terminal colours. With eight colours
// there are only 64 pairs, so pair 0 (black on black) is one of them and has to
// be set as the terminal's assumed default colours.
std::vector<ColourPair> colourPairs(ColourDepth depth);

}  // namespace kal::platform
