// Frames as the 80 x 25 terminal cells that show them: text in both widths,
// graphics in braille, the page's place in a larger terminal, the notice for a
// small window.
#include <gtest/gtest.h>

#include <random>

#include <array>
#include <string>

#include "platform/cp437.hpp"
#include "platform/terminal/page.hpp"
#include "support/test_video.hpp"

namespace kal::platform {
namespace {

using Video = test::TestVideo;

TEST(TextPage, EightyColumnCellsComeFromTheirVideoBytes) {
    Video v(80);
    v.put(1, 1, 0xC9, 0x71);
    v.put(25, 80, 'x', 0x9E);
    v.put(13, 41, 0x10, 0x5F);
    v.frame.cursorRow = 15;
    v.frame.cursorCol = 41;
    v.frame.cursorVisible = true;
    Page page = composePage(v.frame);
    EXPECT_EQ(page.at(1, 1), (PageCell{U'╔', 0x71}));
    EXPECT_EQ(page.at(25, 80), (PageCell{U'x', 0x9E}));
    EXPECT_EQ(page.at(13, 41), (PageCell{U'►', 0x5F}));
    EXPECT_EQ(page.at(2, 1), (PageCell{U' ', 0x07}));
    EXPECT_EQ(page.cursorRow, 15);
    EXPECT_EQ(page.cursorColumn, 41);
    EXPECT_TRUE(page.cursorVisible);
}

// Column c of 40 covers page columns 2c - 1 and 2c, so column 40 lands on 79 and 80 and the cursor
// on 79. The right half keeps the attribute, which carries the background on, and holds a blank
// after a letter but more line after ─.
TEST(TextPage, FortyColumnRowsAreEightyBytesAndEachCellTakesTwoColumns) {
    Video v(40);
    v.put(2, 40, 'Q', 0x1E);
    v.put(1, 1, 0xC4, 0x17);
    v.frame.cursorRow = 2;
    v.frame.cursorCol = 40;
    Page page = composePage(v.frame);
    EXPECT_EQ(page.at(2, 79), (PageCell{U'Q', 0x1E}));
    EXPECT_EQ(page.at(2, 80), (PageCell{U' ', 0x1E}));
    EXPECT_EQ(page.at(1, 1), (PageCell{U'─', 0x17}));
    EXPECT_EQ(page.at(1, 2), (PageCell{U'─', 0x17}));
    EXPECT_EQ(page.cursorColumn, 79);
    EXPECT_FALSE(page.cursorVisible);
}

TEST(TextPage, NoByteGivesAControlCodeInEitherWidth) {
    for (int width : {80, 40}) {
        Video v(width);
        // Dividing by 16 lays the bytes out as a 16 x 16 block, which fits in both widths. At 40
        // columns the loop below also sees the right halves.
        for (int b = 0; b < 256; ++b)
            v.put(1 + b / 16, 1 + b % 16, static_cast<std::uint8_t>(b), 0x07);
        Page page = composePage(v.frame);
        for (const auto& cell : page.cells) {
            EXPECT_GE(cell.glyph, U' ') << "width " << width;
            EXPECT_NE(cell.glyph, U'\x7f') << "width " << width;
        }
    }
}

TEST(DoubledGlyph, LinesRunOnIntoTheRightHalfBlocksFillBothOthersGetABlank) {
    // Glyphs whose strokes reach the right edge of the cell, single and double.
    const std::u32string singleRight = U"└┴┬├─┼╟╨╥╙╓╫┌";
    const std::u32string doubleRight = U"╞╚╔╩╦╠═╬╧╤╘╒╪";
    const std::u32string repeated = U"░▒▓█▄▀";
    for (int b = 0; b < 256; ++b) {
        char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(b));
        auto [left, right] = doubledGlyph(static_cast<std::uint8_t>(b));
        SCOPED_TRACE(testing::Message() << "byte " << b);
        // A half block doubled in width fills exactly one of the two cells, so its left cell is
        // not the glyph itself and the general check below would fail.
        if (glyph == U'▌') {
            EXPECT_EQ(left, U'█');
            EXPECT_EQ(right, U' ');
            continue;
        }
        if (glyph == U'▐') {
            EXPECT_EQ(left, U' ');
            EXPECT_EQ(right, U'█');
            continue;
        }
        EXPECT_EQ(left, glyph);
        char32_t expected = U' ';
        // No glyph is in two of the sets, so the order of these checks does not matter. ╫ has
        // single strokes to the side and goes on as ─, ╪ has double ones and goes on as ═.
        if (singleRight.find(glyph) != std::u32string::npos) expected = U'─';
        if (doubleRight.find(glyph) != std::u32string::npos) expected = U'═';
        if (repeated.find(glyph) != std::u32string::npos) expected = glyph;
        EXPECT_EQ(right, expected);
    }
}

struct Graphics {
    std::vector<std::uint8_t> pixels;
    Frame frame;
    // frame.pixels points into this same object, so a copy would still show the pixels of the
    // original.
    Graphics(int mode, int width, int height)
        : pixels(static_cast<std::size_t>(width) * height, 0) {
        frame.graphicsMode = mode;
        frame.pixels = &pixels;
        frame.pixelWidth = width;
        frame.pixelHeight = height;
        frame.cursorVisible = true;
    }
    void set(int x, int y, int colour) {
        pixels[static_cast<std::size_t>(y) * frame.pixelWidth + x] = colour;
    }
};

// The page has 160 x 100 dots, 2 x 4 in a cell, so at 320 x 200 a dot is 2 x 2 pixels and a cell 4
// x 8. Pixels (4,0), (5,2) and (6,6) are in cell 2 at dots 01h, 02h and 80h; the commonest colour
// wins the whole cell, since a cell has one foreground. A cell without dots is a plain blank, not
// an empty braille pattern.
TEST(GraphicsPage, PixelsBecomeBrailleDotsScaledToThePage) {
    Graphics g(1, 320, 200);
    g.set(0, 0, 1);      // top-left dot of the first cell
    g.set(319, 199, 3);  // bottom-right dot of the last
    g.set(4, 0, 2);      // cell 2: two pixels of colour 2 against one of colour 1
    g.set(5, 2, 2);
    g.set(6, 6, 1);
    Page page = composePage(g.frame);
    EXPECT_EQ(page.at(1, 1), (PageCell{U'\u2801', 0x0B}));
    EXPECT_EQ(page.at(25, 80), (PageCell{U'\u2880', 0x0F}));
    EXPECT_EQ(page.at(1, 2), (PageCell{static_cast<char32_t>(0x2800 | 0x01 | 0x02 | 0x80), 0x0D}));
    EXPECT_EQ(page.at(13, 40), (PageCell{U' ', 0x00}));
    EXPECT_FALSE(page.cursorVisible);
}

TEST(GraphicsPage, MonochromeModesReachTheLastCellToo) {
    // Neither size divides evenly into 160 x 100 dots: 720 / 160 is 4.5 and 350 / 100 is 3.5. The
    // last pixel must still land on the last dot, as 719 * 160 / 720 does at 159.
    for (auto [mode, width, height] : {std::tuple{3, 720, 348}, {10, 640, 350}}) {
        Graphics g(mode, width, height);
        g.set(width - 1, height - 1, 1);
        g.set(0, 0, 1);
        Page page = composePage(g.frame);
        EXPECT_EQ(page.at(25, 80), (PageCell{U'\u2880', 0x0F})) << "mode " << mode;
        EXPECT_EQ(page.at(1, 1), (PageCell{U'\u2801', 0x0F})) << "mode " << mode;
    }
}

// Spare space is halved and rounded down: 30 rows leave 5, so the top is 2. A terminal smaller
// than the page gets 0, not a negative origin.
TEST(PageGeometry, ThePageIsCentredAndMouseCellsOutsideItAreNone) {
    EXPECT_EQ(pageOrigin(25, 80).top, 0);
    EXPECT_EQ(pageOrigin(25, 80).left, 0);
    EXPECT_EQ(pageOrigin(30, 100).top, 2);
    EXPECT_EQ(pageOrigin(31, 101).left, 10);
    EXPECT_EQ(pageOrigin(20, 60).left, 0);

    // Mouse cells count from 1 and a page cell is 8 x 8 pixels: column 90 less 10 less 1 is 79,
    // times 8 is 632. Columns 10 and 91 and rows 2 and 28 lie just outside.
    PageOrigin origin{2, 10};
    struct Case {
        int column, row;
        bool inside;
        int x, y;
    };
    const Case cases[] = {
        {11, 3, true, 0, 0},  {90, 27, true, 632, 192}, {15, 5, true, 32, 16}, {10, 3, false, 0, 0},
        {91, 3, false, 0, 0}, {11, 2, false, 0, 0},     {11, 28, false, 0, 0},
    };
    for (const auto& c : cases) {
        MouseReport report;
        report.column = c.column;
        report.row = c.row;
        auto pixels = mousePixels(report, origin);
        ASSERT_EQ(pixels.has_value(), c.inside) << c.column << "," << c.row;
        if (c.inside) {
            EXPECT_EQ(*pixels, (std::pair{c.x, c.y}));
        }
    }
}

TEST(SmallWindowNotice, FitsTheWindowAndNamesBothSizes) {
    for (auto [rows, columns] : {std::pair{20, 60}, {24, 80}, {10, 20}, {3, 12}}) {
        auto lines = smallWindowNotice(rows, columns);
        std::u32string all;
        for (const auto& line : lines) {
            EXPECT_LE(static_cast<int>(line.size()), columns);
            // Joining with blanks lets a phrase be found even where the notice breaks it over two
            // lines.
            all += line + U" ";
        }
        if (columns < 20) continue;  // words are cut to fit very narrow windows
        EXPECT_NE(all.find(U"zu klein"), std::u32string::npos);
        EXPECT_NE(all.find(U"80 x 25"), std::u32string::npos);
        std::string digits = std::to_string(columns);
        std::u32string now = U"(jetzt " + std::u32string(digits.begin(), digits.end());
        EXPECT_NE(all.find(now), std::u32string::npos);
    }
    auto wide = smallWindowNotice(24, 200);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0],
              U"Das Fenster ist zu klein: KALVIREN braucht 80 x 25 Zeichen (jetzt 200 x 24). "
              U"Bitte das Fenster vergrößern.");
}

// Frame after frame, composing only the changed rows gives the page composing
// everything gives, across widths and a graphics frame between.
TEST(PageComposer, GivesThePageOfEveryFrame) {
    std::vector<std::uint8_t> video(16384, 0);
    std::mt19937 random(3);
    PageComposer composer;
    std::vector<std::uint8_t> pixels(320 * 200, 1);
    for (int step = 0; step < 40; ++step) {
        Frame frame;
        frame.video = video.data();
        // The width changes at steps 7, 13, 20, 26 and 33, so the graphics frame also falls on a
        // change from 80 to 40.
        frame.width = step % 13 < 7 ? 80 : 40;
        frame.cursorRow = 1 + step % 25;
        frame.cursorCol = 1 + step % 40;
        frame.cursorVisible = step % 2 == 0;
        if (step == 20) {
            frame.graphicsMode = 4;
            frame.pixels = &pixels;
            frame.pixelWidth = 320;
            frame.pixelHeight = 200;
        }
        // One to five bytes change within the 4000 of an 80-column page. They change in place, so
        // the buffer's address tells the composer nothing. At 40 columns the page shows just the
        // first 2000.
        for (int k = 0; k < 1 + step % 5; ++k)
            video[random() % 4000] = static_cast<std::uint8_t>(random());
        composer.compose(frame);
        Page whole = composePage(frame);
        // Stops at the first step that differs, as one stale row could make later steps fail as
        // well.
        ASSERT_EQ(composer.page().cells, whole.cells) << "step " << step;
        EXPECT_EQ(composer.page().cursorRow, whole.cursorRow);
        EXPECT_EQ(composer.page().cursorColumn, whole.cursorColumn);
        EXPECT_EQ(composer.page().cursorVisible, whole.cursorVisible);
    }
}

}  // namespace
}  // namespace kal::platform
