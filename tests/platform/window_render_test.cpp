// The window's pure half: the font file, the picture of the text page and
// of the graphics modes, and the page geometry.
#if defined(KAL_HAVE_WINDOW)

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cp437.hpp"
#include "platform/window/font.hpp"
#include "platform/window/render.hpp"

namespace {

using kal::platform::Box;
using kal::platform::Font;
using kal::platform::Frame;
using kal::platform::IndexFrame;
using kal::platform::MouseState;

// Writes the lowest byte first, as PSF2 headers require: 0x864ab572 becomes 72 b5 4a 86. Shifting
// makes this independent of the machine's byte order.
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// 256 glyphs whose first row holds the glyph's number and whose other rows are
// blank, so that a loaded font shows which glyph each byte got.
std::string numberedGlyphs(int height = 16) {
    // One byte per row, as the glyphs are 8 pixels wide, so glyph 0x41 begins with 0x41 and goes
    // on with height - 1 zeros. The count must be given, since zeros would end an ordinary
    // literal.
    std::string glyphs;
    for (int g = 0; g < 256; ++g) {
        glyphs.push_back(static_cast<char>(g));
        glyphs.append(height - 1, '\0');
    }
    return glyphs;
}

// A PSF1 file has a header of four bytes: two magic bytes, a mode whose bit 0x02 announces a
// Unicode table, and the glyph height. With 16 rows and no table the file is 4 + 256 * 16 = 4100
// bytes long.
std::string psf1(bool withTable, int height = 16) {
    std::string b = {0x36, 0x04, static_cast<char>(withTable ? 0x02 : 0x00),
                     static_cast<char>(height)};
    b += numberedGlyphs(height);
    if (!withTable) return b;
    // Glyph g shows the character of byte 255 - g; the first glyph also
    // carries a two-character sequence that must not count.
    for (int g = 0; g < 256; ++g) {
        // The table runs against the glyph order on purpose: byte 0x41 finds its character at
        // glyph 190, so a loader that ignored the table would show 0x41 instead.
        char32_t cp = kal::platform::cp437ToUnicode(static_cast<std::uint8_t>(255 - g));
        b.push_back(static_cast<char>(cp & 0xFF));
        b.push_back(static_cast<char>(cp >> 8));
        // 0xFFFE opens a sequence, here A followed by B. Counted as single characters they would
        // give 'A' to glyph 0 in place of glyph 190. The length is given because of the zero bytes
        // inside.
        if (g == 0) b += std::string("\xfe\xff\x41\x00\x42\x00", 6);
        // 0xFFFF closes the entry of one glyph.
        b += "\xff\xff";
    }
    return b;
}

// A PSF2 header is eight 32-bit numbers: magic, version, header size, flags, glyph count, bytes
// per glyph, height and width. Flag 1 announces the table.
std::string psf2(bool withTable, int width = 8, int height = 16) {
    std::string b;
    put32(b, 0x864ab572);
    put32(b, 0);
    put32(b, 32);
    put32(b, withTable ? 1 : 0);
    put32(b, 256);
    // Rows are padded to whole bytes, so 9 pixels take (9 + 7) / 8 = 2 bytes and 8 pixels take
    // one.
    put32(b, static_cast<std::uint32_t>(height * ((width + 7) / 8)));
    put32(b, static_cast<std::uint32_t>(height));
    put32(b, static_cast<std::uint32_t>(width));
    b += numberedGlyphs(height);
    if (!withTable) return b;
    for (int g = 0; g < 256; ++g) {
        std::string utf8;
        // The same reversed order as in psf1(), but PSF2 writes its table in UTF-8, with 0xFE
        // before a sequence and 0xFF at the end of an entry. Neither byte occurs in UTF-8 text.
        kal::platform::appendUtf8(
            utf8, kal::platform::cp437ToUnicode(static_cast<std::uint8_t>(255 - g)));
        b += utf8;
        // The literal is split because A and B are hexadecimal digits and would otherwise be read
        // as part of the escape.
        if (g == 0)
            b += "\xfe"
                 "AB";
        b += "\xff";
    }
    return b;
}

TEST(WindowFont, ReadsBothFormatsAndFollowsTheUnicodeTable) {
    struct Case {
        const char* what;
        std::string bytes;
        bool reordered;
    };
    const Case cases[] = {
        {"PSF1", psf1(false), false},
        {"PSF1 with table", psf1(true), true},
        {"PSF2", psf2(false), false},
        {"PSF2 with table", psf2(true), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Font font;
        std::string error;
        ASSERT_TRUE(kal::platform::parsePsfFont(c.bytes, font, error)) << error;
        // Samples from the low, ASCII, accented and graphic parts of the code page and its last
        // byte; for bytes outside ASCII the Unicode value differs from the byte, so the table has
        // to be translated.
        for (int b : {0x01, 0x41, 0x81, 0xDB, 0xFF}) {
            // Row 0 holds the glyph's number, so with the reversed table byte 0x41 must show 255 -
            // 65 = 190. The check of row 15 shows that no neighbouring glyph has slipped in.
            int expected = c.reordered ? 255 - b : b;
            EXPECT_EQ(font.row(static_cast<std::uint8_t>(b), 0), expected) << "byte " << b;
            EXPECT_EQ(font.row(static_cast<std::uint8_t>(b), 15), 0);
        }
    }
}

TEST(WindowFont, RefusesWhatIsNoUsableFont) {
    std::string truncated = psf2(false);
    // One byte short of the last glyph, while the header still promises all 256.
    truncated.resize(truncated.size() - 1);
    // The text without magic is longer than a whole PSF1 font, so it has to be refused for its
    // first bytes and not for its length.
    const std::pair<const char*, std::string> cases[] = {
        {"no PSF magic", std::string(4200, 'x')},
        {"8 x 14 glyphs", psf1(false, 14)},
        {"9 pixels wide", psf2(false, 9, 16)},
        {"cut short", truncated},
        {"empty", ""},
    };
    for (const auto& [what, bytes] : cases) {
        Font font;
        std::string error;
        EXPECT_FALSE(kal::platform::parsePsfFont(bytes, font, error)) << what;
        // A refusal has to come with a reason, as the user gets to see it.
        EXPECT_FALSE(error.empty()) << what;
    }
}

// Gives each test an empty directory named after the process, so that programs running side by
// side do not share files.
class WindowFontFile : public ::testing::Test {
  protected:
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kal-font-" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(WindowFontFile, LoadsCompressedAndPlainFiles) {
    auto packed = (dir / "f.psf.gz").string();
    gzFile out = gzopen(packed.c_str(), "wb");
    std::string bytes = psf1(true);
    gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size()));
    // Closing writes out what zlib still holds back; loading before that would find an incomplete
    // file.
    gzclose(out);
    auto plain = (dir / "f.psf").string();
    // The temporary stream is closed at the end of the statement, so the file is complete when it
    // is loaded.
    std::ofstream(plain, std::ios::binary) << psf2(false);

    Font font;
    std::string error;
    ASSERT_TRUE(kal::platform::loadPsfFont(packed, font, error)) << error;
    EXPECT_EQ(font.row(0x41, 0), 255 - 0x41);
    // Loads into the font used before. The first file has the reversed table and the second has
    // none, so the same byte changes from 190 to 65, which also shows that the earlier glyphs were
    // replaced.
    ASSERT_TRUE(kal::platform::loadPsfFont(plain, font, error)) << error;
    EXPECT_EQ(font.row(0x41, 0), 0x41);
}

TEST_F(WindowFontFile, NamesTheFileThatIsMissingOrBroken) {
    Font font;
    std::string error;
    auto missing = (dir / "default8x16.psf.gz").string();
    EXPECT_FALSE(kal::platform::loadPsfFont(missing, font, error));
    // A missing file and an unusable one have different messages: only the former names the
    // package to install.
    EXPECT_EQ(error, "Die Schriftdatei " + missing + " fehlt (Paket console-data).");

    auto broken = (dir / "broken.psf").string();
    std::ofstream(broken, std::ios::binary) << "not a font";
    EXPECT_FALSE(kal::platform::loadPsfFont(broken, font, error));
    // Searching backwards from position 0 tests for a prefix. The reason after the colon is left
    // open.
    EXPECT_EQ(error.rfind("Die Schriftdatei " + broken + " ist nicht verwendbar: ", 0), 0u)
        << error;
}

TEST(WindowFont, ConsoleFontHasTheCp437Glyphs) {
    Font font;
    std::string error;
    // The font belongs to the system and not to the program, so a machine without it skips the
    // test and does not fail.
    if (!kal::platform::loadPsfFont(kal::platform::kDefaultFontPath, font, error))
        GTEST_SKIP() << error;
    for (int r = 0; r < 16; ++r) {
        EXPECT_EQ(font.row(0xDB, r), 0xFF) << "full block, row " << r;  // █
        EXPECT_EQ(font.row(0x20, r), 0x00) << "blank, row " << r;
        // The horizontal rule is one line in row 7 over the full width of the cell, so that
        // neighbouring cells join without a gap.
        EXPECT_EQ(font.row(0xC4, r), r == 7 ? 0xFF : 0x00) << "rule, row " << r;  // ─
    }
    EXPECT_NE(font.row(0x81, 2), 0) << "the dots of ü";
}

// A test font: 'H' is a diagonal (row r lights pixel r mod 8), 0xDB is
// solid, everything else blank.
Font diagonalFont() {
    // The highest bit is the leftmost pixel, so row 0 lights x = 0 and row 9 lights x = 1. The
    // diagonal shows mirrored, shifted and swapped rows alike, and the solid block shows where a
    // cell begins and ends.
    Font font;
    for (int r = 0; r < 16; ++r) {
        font.rows['H' * 16 + r] = static_cast<std::uint8_t>(0x80 >> (r % 8));
        font.rows[0xDB * 16 + r] = 0xFF;
    }
    return font;
}

// Page memory together with a frame that points into it. The pointer refers to this object's own
// vector, so the frame is good only as long as the Screen lives.
struct Screen {
    std::vector<std::uint8_t> video = std::vector<std::uint8_t>(16384, 0);
    Frame frame;
    explicit Screen(int width) {
        frame.video = video.data();
        frame.width = width;
    }
    void cell(int row, int col, std::uint8_t ch, std::uint8_t attr) {
        // Rows and columns count from 1, and a cell takes two bytes, character before attribute.
        // In 80 columns row 25, column 80 is at (24 * 80 + 79) * 2 = 3998, the last cell of the
        // page.
        std::size_t at = ((row - 1) * frame.width + (col - 1)) * 2;
        video[at] = ch;
        video[at + 1] = attr;
    }
    void cursorAt(int row, int col) {
        frame.cursorRow = row;
        frame.cursorCol = col;
        frame.cursorVisible = true;
    }
};

TEST(WindowRender, CellsBecomeGlyphPixelsInTheirColours) {
    struct Case {
        const char* what;
        int width, row, col;
        std::uint8_t ch, attr;
        bool blinkOn;
        int x, y;
        // A palette index from 0 to 15 and not an RGB value; the colours come in only when the
        // page goes to the window.
        int expected;
    };
    // Attribute 0x1E is colour 14 on colour 1. Bit 0x80 means blinking, so 0x9E has the same
    // colours and shows its background alone in the off phase, and 0xFC has background 7, not 15.
    // The last cell of 80 columns starts at x = 79 * 8 = 632, y = 24 * 16 = 384; 'H' lights pixel
    // 7 in its row 15, which is (639, 399). In 40 columns pixels are doubled across only, so the
    // last cell starts at 39 * 16 = 624.
    const Case cases[] = {
        {"80: lit pixel in the foreground", 80, 1, 1, 'H', 0x1E, true, 0, 0, 14},
        {"80: dark pixel in the background", 80, 1, 1, 'H', 0x1E, true, 1, 0, 1},
        {"80: second scan line", 80, 1, 1, 'H', 0x1E, true, 1, 1, 14},
        {"80: last cell, last lit pixel", 80, 25, 80, 'H', 0x4F, true, 639, 399, 15},
        {"80: next cell untouched", 80, 3, 10, 0xDB, 0x02, true, 80, 32, 0},
        {"80: cell start", 80, 3, 10, 0xDB, 0x02, true, 72, 32, 2},
        {"40: pixels doubled", 40, 1, 1, 'H', 0x1E, true, 1, 0, 14},
        {"40: third pixel dark", 40, 1, 1, 'H', 0x1E, true, 2, 0, 1},
        {"40: doubled on line 1", 40, 1, 1, 'H', 0x1E, true, 3, 1, 14},
        {"40: last cell spans to 639", 40, 25, 40, 0xDB, 0x0C, true, 639, 399, 12},
        {"40: last cell starts at 624", 40, 25, 40, 0xDB, 0x0C, true, 624, 384, 12},
        {"40: left of last cell", 40, 25, 40, 0xDB, 0x0C, true, 623, 384, 0},
        {"blink on: foreground shows", 80, 5, 5, 0xDB, 0x9E, true, 32, 64, 14},
        {"blink off: background only", 80, 5, 5, 0xDB, 0x9E, false, 32, 64, 1},
        {"blink bit is no bright background", 80, 5, 5, 'H', 0xFC, true, 33, 64, 7},
        {"blink off, bright bits dropped", 80, 5, 5, 0xDB, 0xFC, false, 32, 64, 7},
        {"no blink bit: off phase changes nothing", 80, 5, 5, 0xDB, 0x1E, false, 32, 64, 14},
    };
    Font font = diagonalFont();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Screen s(c.width);
        s.cell(c.row, c.col, c.ch, c.attr);
        IndexFrame out;
        kal::platform::renderFrame(s.frame, font, c.blinkOn, out);
        ASSERT_EQ(out.width, 640);
        ASSERT_EQ(out.height, 400);
        EXPECT_EQ(out.at(c.x, c.y), c.expected);
    }
}

TEST(WindowRender, FortyColumnRowsAreEightyBytesLong) {
    Screen s(40);
    // Writes to the memory directly and not through cell(), whose own use of the width could hide
    // the same mistake in the renderer. With rows of 160 bytes this cell would appear in the
    // middle of the first row.
    s.video[80] = 0xDB;  // row 2, column 1
    s.video[81] = 0x0A;
    IndexFrame out;
    kal::platform::renderFrame(s.frame, diagonalFont(), true, out);
    EXPECT_EQ(out.at(0, 16), 10);
    EXPECT_EQ(out.at(0, 0), 0);
}

TEST(WindowRender, CursorIsABlinkingUnderlineInTheCellsForeground) {
    struct Case {
        const char* what;
        int width;
        bool visible, blinkOn;
        int x, y;
        int expected;
    };
    // Cursor on row 2, column 3 over a blank cell, grey on blue.
    const Case cases[] = {
        {"80: line 14 lit", 80, true, true, 16, 30, 7},
        {"80: line 15 lit", 80, true, true, 23, 31, 7},
        {"80: line 13 stays background", 80, true, true, 16, 29, 1},
        {"80: next cell not underlined", 80, true, true, 24, 31, 0},
        {"80: off phase", 80, true, false, 16, 31, 1},
        {"80: hidden cursor", 80, false, true, 16, 31, 1},
        {"40: underline is 16 pixels wide", 40, true, true, 32, 31, 7},
        {"40: last pixel of the cell", 40, true, true, 47, 31, 7},
        {"40: next cell not underlined", 40, true, true, 48, 31, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Screen s(c.width);
        s.cell(2, 3, ' ', 0x17);
        s.cursorAt(2, 3);
        // Set after cursorAt(), which switches the cursor on.
        s.frame.cursorVisible = c.visible;
        IndexFrame out;
        kal::platform::renderFrame(s.frame, diagonalFont(), c.blinkOn, out);
        EXPECT_EQ(out.at(c.x, c.y), c.expected);
    }
}

TEST(WindowRender, GraphicsModesShowTheirPixels) {
    struct Case {
        int mode, width, height;
        int px, py, value;
        int outWidth, outHeight;
        int expected;
    };
    // Mode 1 is doubled in both directions to the size of the text page, so pixel (160, 100)
    // covers (320, 200) to (321, 201). The other modes keep their own size and show value 1 in
    // colour 7.
    const Case cases[] = {
        {1, 320, 200, 0, 0, 1, 640, 400, 11},      // bright cyan
        {1, 320, 200, 160, 100, 2, 640, 400, 13},  // bright magenta
        {1, 320, 200, 319, 199, 3, 640, 400, 15},  // white
        {3, 720, 348, 719, 347, 1, 720, 348, 7},  {10, 640, 350, 0, 349, 1, 640, 350, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.width) * c.height, 0);
        pixels[static_cast<std::size_t>(c.py) * c.width + c.px] =
            static_cast<std::uint8_t>(c.value);
        Screen s(80);
        s.cell(1, 1, 0xDB, 0x0F);  // text memory must not show through
        s.frame.graphicsMode = c.mode;
        s.frame.pixels = &pixels;
        s.frame.pixelWidth = c.width;
        s.frame.pixelHeight = c.height;
        IndexFrame out;
        kal::platform::renderFrame(s.frame, diagonalFont(), true, out);
        ASSERT_EQ(out.width, c.outWidth);
        ASSERT_EQ(out.height, c.outHeight);
        int scale = c.mode == 1 ? 2 : 1;
        // Looks at all the output pixels that one graphics pixel covers, four in mode 1 and one
        // otherwise.
        for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx)
                EXPECT_EQ(out.at(c.px * scale + dx, c.py * scale + dy), c.expected);
        // A pixel in the same row that must stay dark: column 0, or the one beside it when column
        // 0 is the lit one.
        int otherX = c.px == 0 ? scale : 0;
        EXPECT_EQ(out.at(otherX, c.py * scale), 0);
    }
}

TEST(WindowRender, KnowsWhenThePictureBlinks) {
    struct Case {
        const char* what;
        int width;
        int row, col;
        std::uint8_t attr;
        bool cursor;
        int mode;
        bool expected;
    };
    // Either a visible cursor or a cell with attribute bit 0x80 makes a text page blink, and the
    // search has to reach the last cell. The graphics case has both and still does not blink, as
    // text memory and cursor are not shown there.
    const Case cases[] = {
        {"still page", 80, 1, 1, 0x17, false, 0, false},
        {"visible cursor", 80, 1, 1, 0x17, true, 0, true},
        {"blinking cell on the last row", 80, 25, 80, 0x97, false, 0, true},
        {"blinking cell in 40 columns", 40, 25, 40, 0x97, false, 0, true},
        {"graphics mode", 80, 1, 1, 0x97, true, 1, false},
    };
    for (const auto& c : cases) {
        Screen s(c.width);
        s.cell(c.row, c.col, 'H', c.attr);
        if (c.cursor) s.cursorAt(3, 3);
        s.frame.graphicsMode = c.mode;
        EXPECT_EQ(kal::platform::frameBlinks(s.frame), c.expected) << c.what;
    }
    Screen beyond(40);
    // The attribute of the first cell behind the page, at byte 2001. A search over 80 columns
    // would find it and redraw a still page for nothing.
    beyond.video[2 * 40 * 25 + 1] = 0x97;  // memory past the 40-column page
    EXPECT_FALSE(kal::platform::frameBlinks(beyond.frame));
}

TEST(WindowGeometry, PageGrowsByWholeFactorsInTheMiddle) {
    struct Case {
        const char* what;
        int w, h, pageW, pageH;
        Box expected;
    };
    // The factor is the smaller of the two ratios, rounded down: 1366 x 768 gives 2.1 and 1.9, so
    // 1, with margins (1366 - 640) / 2 = 363 and (768 - 400) / 2 = 184. An odd remainder is
    // rounded down, as 639 / 2 = 319 shows. Below factor 1 the page shrinks in proportion, and a
    // window without size gives an empty box.
    const Case cases[] = {
        {"exactly the page", 640, 400, 640, 400, {0, 0, 640, 400}},
        {"twice the page", 1280, 800, 640, 400, {0, 0, 1280, 800}},
        {"one pixel short of twice", 1279, 800, 640, 400, {319, 200, 640, 400}},
        {"full HD", 1920, 1080, 640, 400, {320, 140, 1280, 800}},
        {"laptop", 1366, 768, 640, 400, {363, 184, 640, 400}},
        {"tall window", 700, 1300, 640, 400, {30, 450, 640, 400}},
        {"Hercules graphics", 1440, 800, 720, 348, {0, 52, 1440, 696}},
        {"smaller than the page: shrunk, same shape", 320, 300, 640, 400, {0, 50, 320, 200}},
        {"no window", 0, 0, 640, 400, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kal::platform::fitPage(c.w, c.h, c.pageW, c.pageH), c.expected) << c.what;
}

TEST(WindowGeometry, OpeningSizeIsTheLargestWholeMultipleThatFits) {
    struct Case {
        const char* what;
        int usableW, usableH, bordersW, bordersH, scale;
    };
    // The borders come off before dividing: 820 - 37 = 783 is less than 2 * 400, so the factor
    // drops to 1, while 1050 - 37 = 1013 leaves room for 2. A desktop too small for the page still
    // gets factor 1, not 0.
    const Case cases[] = {
        {"1366 x 768 with a panel", 1366, 740, 0, 30, 1},
        {"full HD with a panel", 1920, 1050, 2, 37, 2},
        {"borders make the difference", 1920, 820, 0, 37, 1},
        {"1440p", 2560, 1410, 0, 30, 3},
        {"4K", 3840, 2130, 0, 30, 5},
        {"a desktop smaller than the page", 600, 380, 0, 30, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kal::platform::openingScale(c.usableW, c.usableH, c.bordersW, c.bordersH),
                  c.scale)
            << c.what;
}

TEST(WindowGeometry, WindowPointsBecomeMouseCells) {
    // The two directions are scaled differently on purpose, so that mixing up width and height
    // shows.
    const Box page{100, 50, 800, 600};  // 1.25 window pixels per page pixel across, 3 down
    struct Case {
        const char* what;
        int x, y;
        bool inside;
        int mouseX, mouseY;
    };
    // A point is scaled to 640 x 200 and rounded down to a multiple of 8: the offset 799 across
    // gives 639 and then 632, and 599 down gives 199 and then 192. The right and lower edges no
    // longer belong to the page, so y = 650 = 50 + 600 is outside. In 40 columns a character is 16
    // wide, so its halves report different positions, 144 and 152.
    const Case cases[] = {
        {"top-left corner", 100, 50, true, 0, 0},
        {"bottom-right corner", 899, 649, true, 632, 192},
        {"80 columns: row 9, column 10, middle of the cell", 100 + 76 * 800 / 640, 50 + 68 * 3,
         true, 72, 64},
        {"40 columns: text column 10, left half", 100 + 146 * 800 / 640, 50, true, 144, 0},
        {"40 columns: text column 10, right half", 100 + 156 * 800 / 640, 50, true, 152, 0},
        {"left of the page", 99, 300, false, 0, 0},
        {"below the page", 500, 650, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MouseState m;
        ASSERT_EQ(kal::platform::pageToMouse(page, c.x, c.y, m), c.inside);
        // For a point beside the page only the refusal counts; what the mouse state then holds is
        // not checked.
        if (!c.inside) continue;
        EXPECT_EQ(m.x, c.mouseX);
        EXPECT_EQ(m.y, c.mouseY);
    }
}

}  // namespace

#endif
