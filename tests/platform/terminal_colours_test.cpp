// The attribute byte as terminal colours at every colour depth.
#include <curses.h>
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "platform/terminal/colours.hpp"

namespace kal::platform {
namespace {

// PC numbers keep blue in bit 0 and red in bit 2, curses the other way round, so 1 and 4 trade
// places, as do 3 and 6. Bit 3, the bright half, is carried over.
TEST(TerminalColours, PcColourNumbersBecomeTheTerminalsOwn) {
    // The last eight entries stay 0 and are not read, because the index is masked with 7: PC
    // colour 12 gives COLOR_RED + 8.
    const int expected[16] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                              COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    for (int pc = 0; pc < 16; ++pc)
        EXPECT_EQ(terminalColour(pc), expected[pc & 7] + (pc & 8)) << "PC colour " << pc;
}

// The xterm-256 palette beyond the first 16: a 6 x 6 x 6 cube and 24 greys.
void xtermRgb(int index, int rgb[3]) {
    static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
    // Greys rise in steps of 10 from 8 at index 232 to 238 at 255, so they hold neither pure black
    // nor pure white; those come from the cube.
    if (index >= 232) {
        rgb[0] = rgb[1] = rgb[2] = 8 + 10 * (index - 232);
        return;
    }
    // Red counts in 36s, green in 6s and blue in ones: index 124 is 108 in the cube, which gives
    // levels 3, 0, 0 and so 175, 0, 0.
    int cube = index - 16;
    rgb[0] = kLevels[cube / 36];
    rgb[1] = kLevels[cube / 6 % 6];
    rgb[2] = kLevels[cube % 6];
}

TEST(TerminalColours, With256ColoursEachPcColourIsItsNearestFixedColour) {
    static constexpr int kPc[16][3] = {
        {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
        {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
        {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
        {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
    };
    std::set<int> used;
    for (int pc = 0; pc < 16; ++pc) {
        int nearest = 0, best = INT_MAX;
        // The search leaves out the first 16 entries because users and themes can redefine them.
        // PC colour 8, at 85 in each channel, lands on grey 240, whose value is 88.
        for (int index = 16; index < 256; ++index) {
            int rgb[3];
            xtermRgb(index, rgb);
            int d = 0;
            for (int k = 0; k < 3; ++k) d += (rgb[k] - kPc[pc][k]) * (rgb[k] - kPc[pc][k]);
            if (d < best) {
                best = d;
                nearest = index;
            }
        }
        EXPECT_EQ(xterm256Colour(pc), nearest) << "PC colour " << pc;
        used.insert(xterm256Colour(pc));
    }
    EXPECT_EQ(used.size(), 16u);
}

// Both counts limit the depth: 256 colours with just 64 pairs drop to Eight, which needs 8
// foregrounds times 8 backgrounds, and 32 pairs are too few even for that.
TEST(TerminalColours, DepthFollowsColoursAndPairs) {
    struct Case {
        int colours, pairs;
        ColourDepth depth;
    };
    const Case cases[] = {
        {256, 65536, ColourDepth::Full}, {256, 32767, ColourDepth::Full},
        {256, 64, ColourDepth::Eight},   {88, 7744, ColourDepth::Sixteen},
        {16, 256, ColourDepth::Sixteen}, {8, 64, ColourDepth::Eight},
        {8, 32, ColourDepth::None},      {-1, -1, ColourDepth::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colourDepthFor(c.colours, c.pairs), c.depth) << c.colours << "/" << c.pairs;
}

struct DepthCase {
    ColourDepth depth;
    bool brightBold;  // bright foregrounds shown as bold
};

class EveryAttribute : public ::testing::TestWithParam<DepthCase> {};

// Every attribute gets exactly its own colours, at the depth's palette.
TEST_P(EveryAttribute, GetsItsColours) {
    const auto& param = GetParam();
    for (int attribute = 0; attribute < 256; ++attribute) {
        // The low four bits are the foreground, the next three the background and the top bit
        // blink: 9Eh is 14 on 1, blinking.
        int fg = attribute & 15, bg = (attribute >> 4) & 7;
        CellStyle style = cellStyle(static_cast<std::uint8_t>(attribute), param.depth);
        // With eight colours the bright bit moves into bold, so 0Eh is expected as colour 6 with
        // bold set.
        int shownFg = param.brightBold ? fg & 7 : fg;
        int expectFg =
            param.depth == ColourDepth::Full ? xterm256Colour(shownFg) : terminalColour(shownFg);
        int expectBg = param.depth == ColourDepth::Full ? xterm256Colour(bg) : terminalColour(bg);
        EXPECT_EQ(style.foreground, expectFg) << "attribute " << attribute;
        EXPECT_EQ(style.background, expectBg) << "attribute " << attribute;
        EXPECT_EQ(style.bold, param.brightBold && fg >= 8) << "attribute " << attribute;
        EXPECT_EQ(style.blink, (attribute & 0x80) != 0) << "attribute " << attribute;
        EXPECT_FALSE(style.reverse);
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, EveryAttribute,
                         ::testing::Values(DepthCase{ColourDepth::Eight, true},
                                           DepthCase{ColourDepth::Sixteen, false},
                                           DepthCase{ColourDepth::Full, false}));

// The background decides about reverse here: 70h and 71h, both on grey, get it, while 17h, grey on
// blue, does not. The colours stay at -1 throughout.
TEST(TerminalColours, WithoutColoursDarkOnLightIsReverseAndBrightIsBold) {
    struct Case {
        int attribute;
        bool reverse, bold, blink;
    };
    const Case cases[] = {
        {0x07, false, false, false},  // grey on black
        {0x70, true, false, false},   // black on grey
        {0x0F, false, true, false},   // white on black
        {0x87, false, false, true},   // blinking grey on black
        {0x71, true, false, false},   // blue on grey: the colour scheme's body text
        {0x17, false, false, false},  // grey on blue: its title bar
        {0x00, false, false, false},
    };
    for (const auto& c : cases) {
        CellStyle style = cellStyle(static_cast<std::uint8_t>(c.attribute), ColourDepth::None);
        EXPECT_EQ(style.foreground, -1);
        EXPECT_EQ(style.background, -1);
        EXPECT_EQ(style.reverse, c.reverse) << std::hex << c.attribute;
        EXPECT_EQ(style.bold, c.bold) << std::hex << c.attribute;
        EXPECT_EQ(style.blink, c.blink) << std::hex << c.attribute;
    }
}

}  // namespace
}  // namespace kal::platform
