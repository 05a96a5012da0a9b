// The screen toolkit: primitives, frames, row buffers, notice box, line
// editor, string helpers, display detection.
#include <gtest/gtest.h>

#include "platform/cp437.hpp"
#include "platform/keys.hpp"
#include "screen/fields.hpp"
#include "screen/frames.hpp"
#include "screen/globals.hpp"
#include "screen/video.hpp"
#include "support/scenario.hpp"

namespace kal {
namespace {

using namespace kal::literals;
using test::Scenario;

// One frame style with the seven cells expected in its top, middle and bottom rows, as UTF-8. The
// outer blanks in each string are part of the expectation.
struct FrameCase {
    int style;
    const char* top;
    const char* middle;
    const char* bottom;
};

class FrameStyles : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameStyles, DrawsTheBorderCharactersWithMargins) {
    Scenario s;
    setWidth(80);
    auto c = GetParam();
    // The width of 5 counts the border but not the margins: from left column 10 the border takes
    // columns 11 to 15, and columns 10 and 16 stay blank. That is why seven cells are read.
    drawFrame(5, 10, 5, 3, c.style, palette().palBlue, palette().palGrey);
    EXPECT_EQ(s.text(5, 10, 7), c.top);
    EXPECT_EQ(s.text(6, 10, 7), c.middle);
    EXPECT_EQ(s.text(7, 10, 7), c.bottom);
    // Column 11 holds the corner and column 10 the margin, so this pair also proves that the
    // margin is painted in the background colour.
    EXPECT_EQ(s.fg(5, 11), palette().palBlue);
    EXPECT_EQ(s.bg(5, 10), palette().palGrey);
}

INSTANTIATE_TEST_SUITE_P(AllEight, FrameStyles,
                         ::testing::Values(FrameCase{1, " ┌───┐ ", " │   │ ", " └───┘ "},
                                           FrameCase{2, " ╔═══╗ ", " ║   ║ ", " ╚═══╝ "},
                                           FrameCase{3, " ╓───╖ ", " ║   ║ ", " ╙───╜ "},
                                           FrameCase{4, " ╒═══╕ ", " │   │ ", " ╘═══╛ "},
                                           FrameCase{5, " ╔═══╕ ", " ║   │ ", " ╙───┘ "},
                                           FrameCase{6, " ┌───╖ ", " │   ║ ", " ╘═══╝ "},
                                           FrameCase{7, " ┌───▄ ", " │   █ ", " └▄▄▄█ "},
                                           FrameCase{8, " ▄▄▄▄▄ ", " █   █ ", " ▀▀▀▀▀ "}));

TEST(Frames, InvalidStyleDrawsNothingAndKeepsColours) {
    Scenario s;
    setColours(3, 5);
    // 0 and 9 lie just outside the valid styles 1 to 8. The colours passed here differ from those
    // set above, so a style that was refused too late would show in the attribute.
    for (int style : {0, 9}) drawFrame(5, 10, 5, 3, style, palette().palBlue, palette().palGrey);
    EXPECT_EQ(s.text(5, 10, 7), "       ");
    // An attribute is the foreground plus 16 times the background, here 3 + 80 = 83.
    EXPECT_EQ(currentAttribute(), 3 + 16 * 5);
}

TEST(Frames, LeftZeroCentresOnEightyColumns) {
    Scenario s;
    // A left column of 0 asks for centring: (80 - 30) / 2 = 25 is the left margin, the border runs
    // from 26 to 55, and the right margin is 56.
    drawFrame(3, 0, 30, 3, 1, palette().palBlue, palette().palGrey);
    EXPECT_EQ(s.text(3, 25, 2), " ┌");
    EXPECT_EQ(s.text(3, 55, 2), "┐ ");
    EXPECT_EQ(s.text(3, 57, 1), " ") << "the frame ends at column 56";
    EXPECT_EQ(s.bg(3, 56), palette().palGrey);
}

TEST(RowBuffers, FortyColumnPageComesBackWhole) {
    Scenario s;
    setWidth(40);
    // Each row gets its own letter, from b in row 1 to z in row 25, and a foreground that differs
    // from its neighbours, so a row put back in the wrong place changes the bytes.
    for (int row = 1; row <= 25; ++row)
        writeAt(row, 1, std::string(40, 'a' + row % 26), row % 16, 1);
    std::string before = readScreenBytes(0, 2000);
    RowBuffer saved;
    saveRows(saved, 1, 25);
    // Saved lines are 160 bytes long whatever the width, so 25 of them make 4000 bytes. The
    // 40-column page fills 25 * 80 = 2000 bytes, which is the part compared.
    EXPECT_EQ(saved.size(), 4000u);
    setColours(0, 7);
    clearScreen();
    restoreRows(saved, 1);
    EXPECT_EQ(readScreenBytes(0, 2000), before);
}

TEST(RowBuffers, LineNumbersCountHundredSixtyBytes) {
    Scenario s;
    setWidth(40);
    writeAt(17, 1, "Zeile 17", 1, 7);
    RowBuffer saved;
    saveRows(saved, 9, 9);  // rows 17 and 18 of the 40-column page
    clearArea(17, 18, 1, 40);
    EXPECT_EQ(s.text(17, 1, 8), "        ");
    restoreRows(saved, 9);
    EXPECT_EQ(s.text(17, 1, 8), "Zeile 17");
}

TEST(ClearArea, BlanksOnGreyAndKeepsTheForeground) {
    Scenario s;
    setWidth(80);
    writeAt(5, 1, std::string(80, 'x'), 4, 1);
    setColours(5, 2);
    // The arguments are first and last row, then first and last column, both ends included.
    // Columns 3 to 6 go blank; the foreground 5 stays, but the background becomes grey instead of
    // the 2 set above.
    clearArea(5, 5, 3, 6);
    EXPECT_EQ(s.text(5, 1, 8), "xx    xx");
    EXPECT_EQ(s.bg(5, 3), palette().palGrey);
    EXPECT_EQ(s.fg(5, 3), 5);
    writeAt(6, 1, "ab");
    EXPECT_EQ(s.text(6, 1, 2), "ab") << "the whole screen is the window again";
}

TEST(Notice, SixtyCharactersFitColumnsFiveToSixtyFour) {
    Scenario s;
    writeAt(20, 1, std::string(80, '#'), 1, 7);
    std::string text(60, 'N');
    // The check is queued ahead of the click and the key, so it looks at the box while it is still
    // open.
    s.check([&] {
        EXPECT_EQ(s.text(19, 3, 2), " ┌");
        EXPECT_EQ(s.text(19, 6, 9), " Hinweis ");
        EXPECT_EQ(s.text(20, 5, 60), text);
        EXPECT_EQ(s.text(20, 65, 2), "║ ");
        EXPECT_EQ(s.fg(20, 5), palette().palWhite);
        EXPECT_EQ(s.bg(20, 5), palette().palRed);
    });
    s.click(20, 10).type("x");  // clicks are not looked at
    EXPECT_TRUE(s.run([&] { showNotice(text, palette().palWhite, palette().palRed); }));
    // Closing the box must bring back the row it covered, and the bell must have rung exactly
    // once.
    EXPECT_EQ(s.text(20, 1, 80), std::string(80, '#'));
    EXPECT_EQ(s.backend().bells(), 1);
}

TEST(Notice, OnTheFortyColumnScreenTheTextIsWrappedAndTheRowsComeBack) {
    Scenario s;
    setWidth(40);
    screenState().screenWidth = 40;
    for (int row = 1; row <= 25; ++row) writeAt(row, 1, std::string(40, '.'), 1, 7);
    std::string before = readScreenBytes(0, 2000);
    std::string text = " Es ist nicht genug Speicherplatz vorhanden   -- Taste drücken -- "_cp;
    s.check([&] {
        std::string shown;
        // The rows are joined into one string, so the test does not depend on which row a phrase
        // lands on after wrapping.
        for (int row = 17; row <= 23; ++row) shown += s.text(row, 4, 34);
        EXPECT_NE(shown.find("Speicherplatz"), std::string::npos) << shown;
        EXPECT_NE(shown.find("Taste drücken"), std::string::npos) << shown;
    });
    s.type("x");
    EXPECT_TRUE(s.run([&] { showNotice(text, palette().palWhite, palette().palRed); }));
    EXPECT_EQ(readScreenBytes(0, 2000), before);
}

// Keys to type, with special keys in angle brackets, the field's row, length and permitted
// characters, and the text editField must return. The row matters because it changes how a comma
// is treated.
struct FieldCase {
    const char* keys;
    int row, maxLength;
    const char* allowed;
    const char* result;
};

class EditFieldKeys : public ::testing::TestWithParam<FieldCase> {};

TEST_P(EditFieldKeys, ReturnsTheEditedText) {
    Scenario s;
    auto c = GetParam();
    std::string result;
    s.type(c.keys);
    EXPECT_TRUE(s.run([&] { result = editField("", c.row, 10, c.maxLength, c.allowed); }))
        << c.keys;
    EXPECT_EQ(result, c.result) << c.keys;
}

// Enter on an empty field does not end the input, surplus and forbidden characters are dropped,
// Del empties the field and Esc returns the word Esc. On row 19 a comma turns into a point and a
// second separator is dropped, so 3.,5 gives 3.5; on row 15 the comma stays.
INSTANTIATE_TEST_SUITE_P(Rules, EditFieldKeys,
                         ::testing::Values(FieldCase{"Tom<Enter>", 15, 19, "Tom", "Tom"},
                                           FieldCase{"<Enter>Tom<Enter>", 15, 19, "Tom", "Tom"},
                                           FieldCase{"abcd<Enter>", 15, 3, "abcd", "abc"},
                                           FieldCase{"abcd<BS>x<Enter>", 15, 3, "abcdx", "abx"},
                                           FieldCase{"ab<Del>c<Enter>", 15, 5, "abc", "c"},
                                           FieldCase{"ab<Esc>", 15, 5, "abc", "Esc"},
                                           FieldCase{"a!b<Enter>", 15, 5, "ab", "ab"},
                                           FieldCase{"3,5<Enter>", 19, 5, "0123456789.,", "3.5"},
                                           FieldCase{"3.,5<Enter>", 19, 5, "0123456789.,", "3.5"},
                                           FieldCase{"3. 5<Enter>", 19, 5, "0123456789. ", "3. 5"},
                                           FieldCase{"3,5<Enter>", 15, 5, "0123456789.,", "3,5"},
                                           FieldCase{"ab<Alt+X>c<Enter>", 15, 5, "abc", "abc"}));

TEST(EditField, AltXEndsTheProgramOnlyWhenArmed) {
    Scenario s;
    // Without this flag Alt+X is passed over, as the last case of the table above shows with
    // ab<Alt+X>c giving abc.
    inputContext().exitKeyArmed = 1;
    s.type("ab<Alt+X>");
    EXPECT_TRUE(s.runUntilExit([] { editField("", 15, 41, 19, "ab"); }));
    EXPECT_EQ(currentAttribute(), 0x07);
}

TEST(EditField, AClickThatGivesASingleKeyReturnsItAtOnce) {
    Scenario s;
    inputContext().clickContext = "stufenwahl";
    // In this click context column 33 of row 20 stands for the key 2. The editor returns it
    // without waiting for Enter, and the flag that allows this must be back at 0 afterwards.
    s.click(20, 33);
    std::string result;
    EXPECT_TRUE(s.run([&] { result = editField("", 17, 64, 1, "123"); }));
    EXPECT_EQ(result, "2");
    EXPECT_EQ(inputContext().acceptSingleKey, 0);
}

TEST(EditField, ShowsTheInitialTextPaddedAndTheCursorAfterIt) {
    Scenario s;
    writeAt(15, 41, std::string(25, '#'));
    s.check([&] {
        // A field of 19 cells holds the 4 letters and 15 blanks in columns 41 to 59, and the # in
        // column 60 must survive. The cursor stands at 41 + 4 = 45.
        EXPECT_EQ(s.text(15, 41, 20), "Anna" + std::string(15, ' ') + "#");
        EXPECT_EQ(cursorColumn(), 45);
        EXPECT_TRUE(cursorVisible());
    });
    // No key is queued, so the editor is still waiting when the script ends, and run() is expected
    // to say so with false.
    EXPECT_FALSE(s.run([] { editField("Anna", 15, 41, 19, "ab"); }));
}

TEST(StringHelpers, DecimalPlacesAndFindLastBefore) {
    EXPECT_EQ(decimalPlaces("12.50"), 2);
    EXPECT_EQ(decimalPlaces("7."), 0);
    EXPECT_EQ(decimalPlaces("12"), 0);
    // Positions count from 1, 0 means not found, and the character at the given position is itself
    // excluded: the plus at 3 is found before 4 but not before 3. A position past the end of the
    // text is allowed.
    EXPECT_EQ(findLastBefore(4, "12+3", '+'), 3);
    EXPECT_EQ(findLastBefore(3, "12+3", '+'), 0);
    EXPECT_EQ(findLastBefore(5, "1+2+3", '+'), 4);
    EXPECT_EQ(findLastBefore(4, "12+", '+'), 3);
    EXPECT_EQ(findLastBefore(9, "123", '+'), 0);
}

TEST(Keys, UpperCaseFollowsCp437) {
    EXPECT_EQ(keys::upperKey("e"), "E");
    EXPECT_EQ(keys::upperKey("ä"_cp), "Ä"_cp);
    EXPECT_EQ(keys::upperKey("ü"_cp), "Ü"_cp);
    // The sharp s has no capital in CP437 and comes back as it is, like the function key below.
    EXPECT_EQ(keys::upperKey("ß"_cp), "ß"_cp);
    EXPECT_EQ(keys::upperKey(keys::kF1), keys::kF1);
    EXPECT_EQ(keys::lowerCp437('\x99'), '\x94');
}

struct DetectionCase {
    std::uint16_t port, height;
    std::uint8_t switches;
    const char* adapter;
    const char* monitor;
    int blue;  // palBlue after detectPalette
};

class Detection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(Detection, ReadsTheBiosValues) {
    Scenario s;
    auto c = GetParam();
    s.backend().setBios({c.port, c.height, c.switches});
    EXPECT_EQ(detectAdapter(), c.adapter);
    EXPECT_EQ(describeMonitor(), c.monitor);
    detectPalette();
    EXPECT_EQ(palette().palBlue, c.blue);
}

// The first two rows differ only in the switches, 9 and 3, and only the monitor text changes.
// Monitor texts beginning with F go with a palBlue of 1, those beginning with S with 0.
INSTANTIATE_TEST_SUITE_P(
    Displays, Detection,
    ::testing::Values(DetectionCase{0x3D4, 16, 9, "VGA/MCGA", "F-Mutisysnc Monitor", 1},
                      DetectionCase{0x3D4, 16, 3, "VGA/MCGA", "F-VGA - Monitor", 1},
                      DetectionCase{0x3D4, 14, 0xF9, "EGA", "F-EGA - Farbmonitor", 1},
                      DetectionCase{0x3D4, 8, 0xF8, "-CGA", "F-CGA - Farbmonitor", 1},
                      DetectionCase{0x3D4, 8, 3, "-CGA", "S/W-Typ 3", 0},
                      DetectionCase{0x3D4, 0, 0, "unbekannt", "S/W-Typ 0", 0},
                      DetectionCase{0x3B4, 14, 0, "-HGA/MDA", "S/W-Hercules-Monochrom-Monitor", 0},
                      DetectionCase{0x3C0, 16, 0, "", "S/W-Typ 0", 0}));

TEST(Palette, SchemesAssignTheSevenEntries) {
    setPalette('F');
    EXPECT_EQ((std::vector<int>{palette().palBlack, palette().palBlue, palette().palRed,
                                palette().palMagenta, palette().palGrey, palette().palWhite,
                                palette().palCyan}),
              (std::vector<int>{0, 1, 4, 5, 7, 15, 3}));
    // On the monochrome scheme blue, red and magenta collapse to 0 and cyan to 7, so colours that
    // were distinct under F may now be equal.
    setPalette('M');
    EXPECT_EQ((std::vector<int>{palette().palBlack, palette().palBlue, palette().palRed,
                                palette().palMagenta, palette().palGrey, palette().palWhite,
                                palette().palCyan}),
              (std::vector<int>{0, 0, 0, 0, 7, 15, 7}));
    EXPECT_EQ(screenSegmentFor("-HGA/MDA"), 0xB000u);
    // An adapter that was not recognised has an empty name and gets the colour segment.
    EXPECT_EQ(screenSegmentFor(""), 0xB800u);
}

TEST(Video, AttributesTextWrapAndWidth) {
    Scenario s;
    // 30 is 16 + 14: the 16 becomes the blink bit 0x80 and 14 stays the foreground. The background
    // 9 modulo 8 is 1, which gives 0x10, and together 0x9E.
    setColours(16 + 14, 9);  // blinking yellow; background taken modulo 8
    writeAt(1, 1, "x");
    EXPECT_EQ(s.attr(1, 1), 0x80 | 0x10 | 14);
    setColours(1, 7);
    writeAt(1, 79, "abcd");
    EXPECT_EQ(s.text(1, 79, 2), "ab");
    EXPECT_EQ(s.text(2, 1, 2), "cd");
    setWidth(40);
    EXPECT_EQ(textColumns(), 40);
    // Changing the width also clears the page, so the x written at the start is gone.
    EXPECT_EQ(s.text(1, 1, 40), std::string(40, ' '));
    writeAt(2, 40, "yz");
    EXPECT_EQ(s.text(3, 1, 1), "z");
    // Row 2 begins at byte 80 and column 40 lies 2 * 39 = 78 bytes further, at 158.
    EXPECT_EQ(readScreenBytes(80 + 2 * 39, 1), "y") << "40-column rows are 80 bytes";
}

TEST(Video, ControlBytesAreStoredAsTheyAre) {
    Scenario s;
    // The length 7 is given because the last byte is 0, which would otherwise end the string
    // early. It reads back as a blank.
    writeAt(3, 1, std::string("\x10\x11\x15\x18\x19\x7f\x00", 7));
    EXPECT_EQ(s.text(3, 1, 7), "►◄§↑↓⌂ ");
}

}  // namespace
}  // namespace kal
